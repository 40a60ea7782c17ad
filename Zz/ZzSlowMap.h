#pragma once
// A small map from untyped pointers (compared by identity) to untyped pointers, searched
// linearly. Keys and values live in two parallel arrays that grow by 32 slots.

#include "Zz/ZzArray.h"

class ZzSlowMap {
public:
  // Replaces the value of the first pair with this key, or appends a new pair.
  void SetValueForKey(void* key, void* value);
  // The value of the first pair with this key, or null.
  void* GetValueForKey(void* key) const;
  // Removes the first pair with this key; later pairs move down. An absent key changes
  // nothing.
  void DeletePairForKey(void* key);

  long GetNbPairs() const { return fKeys.CountItems(); }
  void* GetKey(long i) const { return fKeys[i]; }
  void* GetValue(long i) const { return fValues[i]; }

private:
  ZzArray<void*> fKeys;
  ZzArray<void*> fValues;
};
