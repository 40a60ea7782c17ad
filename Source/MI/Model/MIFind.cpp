/*
 * Walks the object tree below a root and selects what meets the name and kind criteria in a
 * timeline view. find is findAgain with the last match forgotten, and both share searchChildren
 * with selectAll; the Walk record tells the recursion which of the two jobs it does and carries
 * the outcome back. The last match is the only search position kept between calls, so each search
 * starts again at the root.
 */
#include "Source/MI/Model/MIFind.h"

#include <algorithm>
#include <cctype>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPorts.h"

int MIFindKindOfType(int32_t type) {
  switch (type) {
    case kMITypeAudioClip: return kMIFindAudioClips;
    case kMITypeVideoClip: return kMIFindVideoClips;
    case kMITypeTextClip: return kMIFindTextClips;
    case kMITypeAudioProcessor: return kMIFindAudioProcessors;
    case kMITypeVideoEffect:
    case kMITypeTransition: return kMIFindVideoEffects;
    case kMITypeGroup: return kMIFindContainers;
    default: return -1;
  }
}

bool MIFindCriteria::matchesName(const std::string& title) const {
  if (text.empty()) return true;
  if (!ignoreCase) return title.find(text) != std::string::npos;
  // Names are UTF-8: only ASCII letters fold, which never splits a character.
  const auto fold = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  return std::search(title.begin(), title.end(), text.begin(), text.end(),
                     [&](char a, char b) { return fold(a) == fold(b); }) != title.end();
}

bool MIFindCriteria::matches(const MIObject& object) const {
  const int kind = MIFindKindOfType(object.getType());
  // The sign test has to come first, since shifting by -1 is undefined.
  if (kind < 0 || (kinds & (1u << kind)) == 0) return false;
  return matchesName(object.title());
}

void MIFind::setView(MITimelinePort* view, MIObject* topLevelContainer) {
  fView = view;
  fRoot = topLevelContainer != nullptr ? topLevelContainer->weak() : MIWeakRef<MIObject>();
}

bool MIFind::searchChildren(const MIObject& parent, Walk& walk) const {
  for (const VostObjCPtr<MIObject>& childPtr : parent.getChildren()) {
    MIObject* child = childPtr.get();
    // The walk stops at the first child the view does not show.
    MIRepPort* rep = child != nullptr ? child->findRepresentationInTLC(fView) : nullptr;
    if (rep == nullptr) return walk.found != nullptr;
    if (fCriteria.matches(*child)) {
      if (walk.selectAll) {
        fView->addObjectToSelection(rep);
        ++walk.added;
      } else if (child == fLastResult.get()) {
        walk.passed = true;
      } else if (walk.passed) {
        walk.found = child;
        return true;
      }
    }
    if (searchChildren(*child, walk)) return true;
  }
  return walk.found != nullptr;
}

MIRepPort* MIFind::find() {
  forgetLastResult();
  return findAgain();
}

MIRepPort* MIFind::findAgain() {
  MIObject* root = fRoot.get();
  if (fView == nullptr || root == nullptr) {
    beep();
    return nullptr;
  }
  // "Passed" is carried through the whole walk, so that a last match deep inside a
  // container still leads on to the matches after it everywhere below.
  Walk walk;
  // Without a last result there is nothing to get past, so the first match counts at once.
  walk.passed = !fLastResult;
  searchChildren(*root, walk);
  // Reached after the last match, or when the old result was not met as a match, for instance
  // because the criteria changed. The result must be forgotten before the second walk: otherwise a
  // sole match would be taken for the one to get past and never be found again.
  if (walk.found == nullptr && fLastResult) {
    forgetLastResult();
    walk = Walk{};
    walk.passed = true;
    searchChildren(*root, walk);
  }
  if (walk.found == nullptr) {
    forgetLastResult();
    beep();
    return nullptr;
  }
  fLastResult = walk.found->weak();
  // Not null: searchChildren records only children that have a representation in this view.
  MIRepPort* rep = walk.found->findRepresentationInTLC(fView);
  fView->clearSelection();
  fView->addObjectToSelection(rep);
  return rep;
}

int MIFind::selectAll() {
  MIObject* root = fRoot.get();
  if (fView == nullptr || root == nullptr) {
    beep();
    return 0;
  }
  Walk walk;
  walk.selectAll = true;
  searchChildren(*root, walk);
  forgetLastResult();
  return walk.added;
}
