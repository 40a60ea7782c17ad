#pragma once
// Single-word values of the mixing model that the interface thread and the output
// callback share: read and written whole, without a lock, through relaxed atomic access.
#include <atomic>

template <class T>
inline T MELoad(const T& value) {
  return std::atomic_ref<T>(const_cast<T&>(value)).load(std::memory_order_relaxed);
}

template <class T>
inline void MEStore(T& value, T newValue) {
  std::atomic_ref<T>(value).store(newValue, std::memory_order_relaxed);
}
