/*
 * Keeps observers in one list, in the order they were added, and calls the matching ones directly
 * from post. Tokens count up from 1 and are not reused, so a token still names the same entry
 * after observers have changed the list.
 */
#include "Source/MI/Model/MINotificationCenter.h"

#include <algorithm>

MINotificationCenter& MINotificationCenter::Default() {
  static MINotificationCenter center;
  return center;
}

uint64_t MINotificationCenter::addObserver(const std::string& name, Observer observer) {
  const uint64_t token = fNextToken++;
  fEntries.push_back({token, name, std::move(observer)});
  return token;
}

void MINotificationCenter::removeObserver(uint64_t token) {
  std::erase_if(fEntries, [token](const Entry& e) { return e.token == token; });
}

void MINotificationCenter::post(const std::string& name, const void* object) {
  // A copy, so that observers may change the list while it is walked.
  const std::vector<Entry> entries = fEntries;
  for (const Entry& e : entries) {
    if (!e.name.empty() && e.name != name)
      continue;
    // The copy still holds observers that an earlier one has just removed; they must not be
    // called.
    const bool stillObserving =
        std::any_of(fEntries.begin(), fEntries.end(), [&](const Entry& x) { return x.token == e.token; });
    if (stillObserving)
      e.observer(name, object);
  }
}
