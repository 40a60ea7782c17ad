/*
 * Holds a key and its value at the same index of two arrays, so additions and removals must be
 * made to both.
 */
#include "Zz/ZzSlowMap.h"

void ZzSlowMap::SetValueForKey(void* key, void* value) {
  const long index = fKeys.IndexOf(key);
  if (index >= 0) {
    fValues[index] = value;
    return;
  }
  fKeys.AddItem(key);
  fValues.AddItem(value);
}

void* ZzSlowMap::GetValueForKey(void* key) const {
  const long index = fKeys.IndexOf(key);
  // A stored null value reads the same as an absent key.
  return index >= 0 ? fValues[index] : nullptr;
}

void ZzSlowMap::DeletePairForKey(void* key) {
  const long index = fKeys.IndexOf(key);
  if (index < 0)
    return;
  fKeys.RemoveItem(index);
  fValues.RemoveItem(index);
}
