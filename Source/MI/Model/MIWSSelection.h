#pragma once
// What the user selected on a timeline: a set of objects, or a time slice drawn across
// objects. Entries are (object, view id) pairs: the representation an entry stands for is
// the object's representation in that view. Each change of content or bounds posts
// "Selection Changed" with the selection as object. Main thread only.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "Source/MI/Model/MIGeometry.h"
#include "Source/Vost/Archive/VostObjCArchivable.h"

class MIObject;
class MIRepPort;

struct MISelectionEntry {
  VostObjCPtr<MIObject> object;
  int32_t viewId = 0;

  bool operator==(const MISelectionEntry& other) const {
    return object.get() == other.object.get() && viewId == other.viewId;
  }
  MIRepPort* representation() const;
};

class MIWSSelection : public VostObjCArchivable {
public:
  // While one is alive, the selections' changes are not announced one by one: each
  // selection that changed announces it once when the outermost one ends (in the order
  // they first changed). An edit of many objects holds one, so that what follows the
  // selection looks at it once per edit, not once per object.
  class PostsHeld {
  public:
    PostsHeld();
    ~PostsHeld();
    PostsHeld(const PostsHeld&) = delete;
    PostsHeld& operator=(const PostsHeld&) = delete;
  };
  static constexpr int32_t kTimeSliceType = 0;
  static constexpr int32_t kObjectsType = 1;

  // An empty selection of the objects kind with both bounds 0.
  MIWSSelection();
  // The same kind and entries, with the other's bounds in order.
  static VostObjCPtr<MIWSSelection> initWithExistingSelection(const MIWSSelection& other);
  VostObjCPtr<MIWSSelection> copy() const { return initWithExistingSelection(*this); }

  static long LiveCount();

  // The members in the order they were added.
  const std::vector<MISelectionEntry>& objArray() const {
    closeGaps();
    return fObjectArray;
  }
  long count() const { return static_cast<long>(fObjectArray.size() - fGaps); }
  const MISelectionEntry& objectAtIndex(long i) const { return objArray().at(static_cast<size_t>(i)); }
  long indexOfObject(const MISelectionEntry& entry) const;
  bool containsObject(const MISelectionEntry& entry) const { return memberIndex().count(KeyOf(entry)) != 0; }

  void addObject(MIObject* object, int32_t viewId);
  void removeObject(MIObject* object, int32_t viewId);
  void clear();
  void setTimeSliceType();
  void setObjectsType();
  void setStartTime(VostTime t);
  void setEndxTime(VostTime t);
  void adjustSelectionTimesToVideo();
  // The members stay, but what is shown of them changed (their frames after a zoom or a
  // move): announced as a change of the selection, once per holding of the posts.
  void membersChanged() { post(); }

  int32_t type() const { return fType; }
  VostTime startTime() const { return fStartTime < fEndxTime ? fStartTime : fEndxTime; }
  VostTime endxTime() const { return fStartTime < fEndxTime ? fEndxTime : fStartTime; }
  VostTime duration() const;
  // Of an objects selection: from the leftmost start to the rightmost end; 0 when empty.
  VostTime length() const;
  MIObject* getLeftMostObject() const;
  MIObject* getRightMostObject() const;

  bool containsVideo(bool includeHidden, bool transparentTextClip) const;
  bool containsAudio() const;
  bool containsOnlyAudio() const;
  bool containsVideoTransitions() const;
  bool containsOnlyVideoTransitions() const;
  bool containsTextClips() const;
  bool containsOnlyTextClips() const;
  // Throws a ZzGenericException when no member holds audio; callers check first.
  bool audioMembersAreMadeOfNonOverlappingSiblings() const;

  // Filters in place, without notification and without unmarking what they drop.
  MIWSSelection* discardVideoTransitions();
  MIWSSelection* keepOnlyVideoTransitions();
  MIWSSelection* discardTextClips();
  MIWSSelection* discardVideoClips();

  std::vector<MISelectionEntry> putRepsInArrayAndRemoveDescendants() const;
  std::vector<MISelectionEntry> putRepsThatContainAudioInArrayAndRemoveDescendants() const;

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MIWSSelection"; }

protected:
  ~MIWSSelection() override;

private:
  // An entry's identity: the object's address and the view.
  struct Key {
    const MIObject* object;
    int32_t viewId;
    bool operator==(const Key& other) const { return object == other.object && viewId == other.viewId; }
  };
  struct KeyHash {
    size_t operator()(const Key& key) const {
      return std::hash<const void*>()(key.object) ^ (std::hash<int32_t>()(key.viewId) * 0x9e3779b97f4a7c15ULL);
    }
  };
  static Key KeyOf(const MISelectionEntry& entry) { return {entry.object.get(), entry.viewId}; }

  // A removal leaves a gap (an entry without object) so that removing many members one by
  // one stays linear; the gaps are closed, in one pass, before the array is read.
  void closeGaps() const;
  // The index is made again when next asked for: a copy that is only read in order (a
  // command's) never makes one.
  void reindex() const { fSlotsStale = true; }
  std::unordered_map<Key, size_t, KeyHash>& memberIndex() const;
  void post();
  template <class Keep>
  MIWSSelection* Filter(Keep keep);

  int32_t fType = kObjectsType;
  mutable std::vector<MISelectionEntry> fObjectArray;
  // Where each member is in fObjectArray; read through memberIndex().
  mutable std::unordered_map<Key, size_t, KeyHash> fSlots;
  mutable bool fSlotsStale = false;
  mutable size_t fGaps = 0;
  VostTime fStartTime = 0;
  VostTime fEndxTime = 0;
};
