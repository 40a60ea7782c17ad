#pragma once
// Finding workspace objects by name and kind in one timeline view: depth first (an object
// before its children, its children before its next sibling), among the objects that have
// a representation in the view. Find starts from the first match, Find Again goes on after
// the last one and wraps once past the end, Select All adds every match to the view's
// selection. Main thread only.

#include <cstdint>
#include <functional>
#include <string>

#include "Source/MI/Model/MIWeakRef.h"

class MIObject;
class MIRepPort;
class MITimelinePort;

// The kinds the find dialog offers, by the tag of their check box.
enum MIFindKind : int {
  kMIFindAudioClips = 0,
  kMIFindVideoClips = 1,
  kMIFindTextClips = 2,
  kMIFindAudioProcessors = 3,
  kMIFindVideoEffects = 4,  // video effects and transitions
  kMIFindContainers = 5,
  kMIFindKindCount = 6,
};

// The check-box tag of a workspace type code, -1 for a type that never matches (the
// top-level container among them).
int MIFindKindOfType(int32_t type);

struct MIFindCriteria {
  std::string text;  // empty: every name matches
  bool ignoreCase = false;
  uint32_t kinds = (1u << kMIFindKindCount) - 1;  // bit n: the kind tagged n may match

  void setKind(int tag, bool on) {
    if (tag < 0 || tag >= kMIFindKindCount) return;
    if (on)
      kinds |= 1u << tag;
    else
      kinds &= ~(1u << tag);
  }
  bool matchesName(const std::string& title) const;
  bool matches(const MIObject& object) const;
};

class MIFind {
public:
  // Beeps: nothing could be found. Empty: silent.
  explicit MIFind(std::function<void()> beep = {}) : fBeep(std::move(beep)) {}

  // The view searched (its represented object is the top-level container); null: none.
  void setView(MITimelinePort* view, MIObject* topLevelContainer);
  MITimelinePort* view() const { return fView; }

  MIFindCriteria& criteria() { return fCriteria; }
  const MIFindCriteria& criteria() const { return fCriteria; }

  // Find: from the first match. Returns the match's representation, selected alone, or
  // null (after a beep).
  MIRepPort* find();
  // Find Again: the next match after the last one, the first again after the end.
  MIRepPort* findAgain();
  // Adds every match to the view's selection (which is not cleared first) and forgets the
  // last match. Returns how many were added.
  int selectAll();

  MIObject* lastResult() const { return fLastResult.get(); }
  void forgetLastResult() { fLastResult.reset(); }

private:
  struct Walk {
    bool passed = false;
    MIObject* found = nullptr;
    int added = 0;
    bool selectAll = false;
  };
  bool searchChildren(const MIObject& parent, Walk& walk) const;
  void beep() const {
    if (fBeep) fBeep();
  }

  std::function<void()> fBeep;
  MITimelinePort* fView = nullptr;
  MIWeakRef<MIObject> fRoot;
  MIWeakRef<MIObject> fLastResult;
  MIFindCriteria fCriteria;
};
