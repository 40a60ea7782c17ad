// Sees every allocation of the test program, for the tests that count allocations or
// measure the heap in use.
//
// A plain build replaces the global operator new and delete: include this header in one
// file of the executable, with STROVANE_WATCH_ALLOCATIONS defined before it, and define
//   void WatchAllocation(void* p, std::size_t size);
//   void WatchRelease(void* p, std::size_t size);
// in that file (outside any namespace). A sanitizer build keeps the sanitizer's own
// allocation functions (ThreadSanitizer's cannot be replaced beside it) and calls the same
// two functions from the sanitizer's allocation hooks, which see malloc as well as new.
#pragma once

#include <cstddef>

void WatchAllocation(void* p, std::size_t size);
void WatchRelease(void* p, std::size_t size);

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define STROVANE_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define STROVANE_SANITIZER_ALLOCATOR 1
#endif
#endif

#if defined(STROVANE_WATCH_ALLOCATIONS)

#if defined(STROVANE_SANITIZER_ALLOCATOR)

extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                              void (*free_hook)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* p);
}

namespace strovane_allocation_watch {
inline void OnMalloc(const volatile void* p, std::size_t size) {
  WatchAllocation(const_cast<void*>(p), size);
}
// Called before the block is given back, so its size is still known.
inline void OnFree(const volatile void* p) {
  if (p != nullptr)
    WatchRelease(const_cast<void*>(p), __sanitizer_get_allocated_size(p));
}
static const int kInstalled = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
}  // namespace strovane_allocation_watch

#else

#include <cstdlib>
#include <malloc.h>
#include <new>

// Every replaceable form goes to malloc and free, so that no block is taken from one
// allocator and given back to another.
namespace strovane_allocation_watch {
inline void* Allocate(std::size_t size, std::size_t alignment) noexcept {
  size = size == 0 ? 1 : size;
  void* p = alignment <= alignof(std::max_align_t)
                ? std::malloc(size)
                : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  if (p != nullptr)
    WatchAllocation(p, malloc_usable_size(p));
  return p;
}
inline void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
  if (void* p = Allocate(size, alignment))
    return p;
  throw std::bad_alloc();
}
inline void Release(void* p) noexcept {
  if (p == nullptr)
    return;
  WatchRelease(p, malloc_usable_size(p));
  std::free(p);
}
}  // namespace strovane_allocation_watch

// The replacements pair malloc with free on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) { return strovane_allocation_watch::AllocateOrThrow(size, 0); }
void* operator new[](std::size_t size) { return strovane_allocation_watch::AllocateOrThrow(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) {
  return strovane_allocation_watch::AllocateOrThrow(size, std::size_t(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return strovane_allocation_watch::AllocateOrThrow(size, std::size_t(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return strovane_allocation_watch::Allocate(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return strovane_allocation_watch::Allocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return strovane_allocation_watch::Allocate(size, std::size_t(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return strovane_allocation_watch::Allocate(size, std::size_t(a));
}
void operator delete(void* p) noexcept { strovane_allocation_watch::Release(p); }
void operator delete[](void* p) noexcept { strovane_allocation_watch::Release(p); }
void operator delete(void* p, std::size_t) noexcept { strovane_allocation_watch::Release(p); }
void operator delete[](void* p, std::size_t) noexcept { strovane_allocation_watch::Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { strovane_allocation_watch::Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { strovane_allocation_watch::Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { strovane_allocation_watch::Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { strovane_allocation_watch::Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { strovane_allocation_watch::Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { strovane_allocation_watch::Release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  strovane_allocation_watch::Release(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  strovane_allocation_watch::Release(p);
}
#pragma GCC diagnostic pop

#endif
#endif
