/*
 * Finds the interface object for an engine object through a hash table keyed by address. A rebuild
 * flattens the tree, sets table size and shift together and inserts each pair; a lookup then walks
 * the same probe sequence as the insertion. Pointers are only borrowed, so the tree must outlive
 * the index.
 */
#include "Source/MI/Model/MIObjectIndex.h"

#include <algorithm>
#include <bit>

#include "Source/MI/Model/MIObject.h"

size_t MIObjectIndex::SlotOf(const TVostWSObj* key) const {
  // Fibonacci hashing: the high bits of the product spread addresses that differ only in
  // their low bits (neighbouring allocations) over the whole table.
  const uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull;
  return static_cast<size_t>(h >> fShift);
}

void MIObjectIndex::Insert(const TVostWSObj* key, MIObject* value) {
  const size_t mask = fSlots.size() - 1;
  for (size_t i = SlotOf(key);; i = (i + 1) & mask) {
    Slot& slot = fSlots[i];
    if (slot.key == key)
      return;
    // An empty slot always turns up, since the table is at most half full.
    if (slot.key == nullptr) {
      slot = {key, value};
      ++fCount;
      return;
    }
  }
}

void MIObjectIndex::rebuild(MIObject* root) {
  std::vector<MIObject*> all;
  if (root != nullptr)
    root->putAllFamilyInFlatArrayIncludingSelf(&all);
  // For 20 objects, 40 rounds up to 64 slots, and the shift becomes 58, leaving 6 bits of slot
  // number.
  const size_t capacity = std::bit_ceil(std::max<size_t>(2 * all.size(), 16));
  fSlots.assign(capacity, Slot{});
  fShift = 64 - static_cast<unsigned>(std::countr_zero(capacity));
  fCount = 0;
  for (MIObject* object : all)
    if (object->WSObject() != nullptr)
      Insert(object->WSObject(), object);
}

MIObject* MIObjectIndex::find(const TVostWSObj* object) const {
  if (object == nullptr || fSlots.empty())
    return nullptr;
  const size_t mask = fSlots.size() - 1;
  for (size_t i = SlotOf(object);; i = (i + 1) & mask) {
    const Slot& slot = fSlots[i];
    if (slot.key == object)
      return slot.value;
    if (slot.key == nullptr)
      return nullptr;
  }
}
