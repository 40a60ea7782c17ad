#pragma once
// The owners of one clip data in the order they took it: clips, and empty entries for
// references held by no clip (the creator's). Removing the first entry of an owner moves the
// later ones down, as in a plain list, but costs the same whatever the list's length: a
// removed entry stays behind as a hole until holes outnumber the owners, and each owner's
// first entry is found through a table. Closing a document of many clips sharing one data,
// or reading one, stays linear.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class MEAudioClip;

class MEAudioClipOwnerList {
 public:
  void Append(MEAudioClip* clip);
  // Removes the first entry equal to `clip`; false when there is none.
  bool RemoveFirst(MEAudioClip* clip);
  bool Contains(const MEAudioClip* clip) const { return fPlaces.contains(clip); }
  long Size() const { return static_cast<long>(fEntries.size() - fHoles); }
  // The owner at `index` (0 <= index < Size()), counting owners only.
  MEAudioClip* At(long index) const;
  // Every entry in order, empty ones included.
  std::vector<MEAudioClip*> Entries() const;

 private:
  struct Entry {
    MEAudioClip* clip = nullptr;
    bool removed = false;
  };
  struct Place {
    size_t first = 0;  // the index in fEntries of the owner's first entry
    uint32_t count = 0;
  };
  void CloseHoles();

  std::vector<Entry> fEntries;
  std::unordered_map<const MEAudioClip*, Place> fPlaces;
  size_t fHoles = 0;
};
