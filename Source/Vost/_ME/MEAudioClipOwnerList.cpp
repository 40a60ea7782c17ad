/*
 * Keeps the owners of a clip data in arrival order, as an entry vector beside a hash table giving
 * each owner's first live entry and its entry count. Removal marks a hole and updates the table;
 * once holes pass half the vector, it is compacted and the indices rebuilt. Both structures must
 * change together, since a removal trusts the stored index.
 */
#include "Source/Vost/_ME/MEAudioClipOwnerList.h"

void MEAudioClipOwnerList::Append(MEAudioClip* clip) {
  Place& place = fPlaces[clip];
  if (place.count == 0) place.first = fEntries.size();
  ++place.count;
  fEntries.push_back({clip, false});
}

bool MEAudioClipOwnerList::RemoveFirst(MEAudioClip* clip) {
  const auto found = fPlaces.find(clip);
  if (found == fPlaces.end()) return false;
  Place& place = found->second;
  fEntries[place.first].removed = true;
  ++fHoles;
  // With entries A, null, A, removing A leaves a hole at 0, count 1 and first index 2; the
  // remaining count guarantees that the forward search ends.
  if (--place.count == 0) {
    fPlaces.erase(found);
  } else {
    // An owner entered more than once (empty entries may be): its next entry lies further on.
    size_t next = place.first + 1;
    while (fEntries[next].removed || fEntries[next].clip != clip) ++next;
    place.first = next;
  }
  if (fHoles > fEntries.size() / 2) CloseHoles();
  return true;
}

MEAudioClip* MEAudioClipOwnerList::At(long index) const {
  // Without holes, positions equal indices and no scan is needed.
  if (fHoles == 0) return fEntries[static_cast<size_t>(index)].clip;
  long seen = 0;
  for (const Entry& entry : fEntries) {
    if (entry.removed) continue;
    if (seen++ == index) return entry.clip;
  }
  return nullptr;
}

std::vector<MEAudioClip*> MEAudioClipOwnerList::Entries() const {
  std::vector<MEAudioClip*> entries;
  entries.reserve(fEntries.size() - fHoles);
  for (const Entry& entry : fEntries)
    if (!entry.removed) entries.push_back(entry.clip);
  return entries;
}

void MEAudioClipOwnerList::CloseHoles() {
  std::vector<Entry> kept;
  kept.reserve(fEntries.size() - fHoles);
  for (const Entry& entry : fEntries)
    if (!entry.removed) kept.push_back(entry);
  fEntries = std::move(kept);
  fHoles = 0;
  // Each owner's first entry moved down by the holes before it.
  for (auto& [clip, place] : fPlaces) place.count = 0;
  for (size_t i = 0; i < fEntries.size(); ++i) {
    Place& place = fPlaces[fEntries[i].clip];
    if (place.count++ == 0) place.first = i;
  }
}
