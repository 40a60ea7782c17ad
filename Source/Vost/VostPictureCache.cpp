/*
 * Keeps a recency list and an ordered index whose iterators point into it, changed together so
 * that both hold the same keys and the byte total matches the list. A lookup moves its entry to
 * the front, and room is made from the back.
 */
#include "Source/Vost/VostPictureCache.h"

#include <iterator>
#include <limits>

QTImage VostPictureCache::Find(long position, int64_t time) {
  const auto found = fIndex.find({position, time});
  if (found == fIndex.end())
    return {};
  fEntries.splice(fEntries.begin(), fEntries, found->second);
  return found->second->picture;
}

void VostPictureCache::Insert(long position, int64_t time, const QTImage& picture) {
  const Key key{position, time};
  if (const auto found = fIndex.find(key); found != fIndex.end())
    Erase(found->second);
  const size_t bytes = BytesOf(picture);
  if (picture.IsNull() || bytes > fLimit)
    return;
  // The test above keeps this subtraction from wrapping: with a limit of 100 and a picture of 30,
  // the older ones are cut to 70.
  Trim(fLimit - bytes);
  fEntries.push_front(Entry{key, picture, bytes});
  fIndex.emplace(key, fEntries.begin());
  fBytes += bytes;
}

void VostPictureCache::ForgetPosition(long position) {
  auto at = fIndex.lower_bound({position, std::numeric_limits<int64_t>::min()});
  while (at != fIndex.end() && at->first.first == position) {
    const auto entry = at->second;
    // Step on first: Erase removes the index node that at stands on.
    ++at;
    Erase(entry);
  }
}

void VostPictureCache::Clear() {
  fIndex.clear();
  fEntries.clear();
  fBytes = 0;
}

void VostPictureCache::SetLimit(size_t bytes) {
  fLimit = bytes;
  Trim(fLimit);
}

void VostPictureCache::Erase(std::list<Entry>::iterator at) {
  fBytes -= at->bytes;
  fIndex.erase(at->key);
  fEntries.erase(at);
}

void VostPictureCache::Trim(size_t limit) {
  while (fBytes > limit && !fEntries.empty())
    Erase(std::prev(fEntries.end()));
}
