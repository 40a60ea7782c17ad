#pragma once
// The interface object mirroring each workspace object of a tree, found in constant time.
// A pass that meets many workspace objects (the transition pass, selection routing, undo of
// a structural change) builds one index over the top-level container instead of searching
// the interface tree once per object. The index is a snapshot of the tree it was built
// from: after the tree changes it is built again.

#include <cstddef>
#include <cstdint>
#include <vector>

class MIObject;
class TVostWSObj;

class MIObjectIndex {
public:
  MIObjectIndex() = default;
  explicit MIObjectIndex(MIObject* root) { rebuild(root); }

  // Indexes the root and every object below it (children in order, depth first); objects
  // without a workspace object are left out. Where two objects mirror one workspace object
  // the first met wins, as in MIObject::findObjectRecursively.
  void rebuild(MIObject* root);
  // The interface object of the workspace object, or null.
  MIObject* find(const TVostWSObj* object) const;
  size_t size() const { return fCount; }

private:
  struct Slot {
    const TVostWSObj* key = nullptr;
    MIObject* value = nullptr;
  };
  size_t SlotOf(const TVostWSObj* key) const;
  void Insert(const TVostWSObj* key, MIObject* value);

  // Open addressing with linear probing; a power-of-two size at most half full.
  std::vector<Slot> fSlots;
  unsigned fShift = 64;
  size_t fCount = 0;
};
