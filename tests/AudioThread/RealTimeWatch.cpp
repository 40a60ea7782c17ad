/*
 * Defines the allocation functions and a set of blocking calls in place of the C library's, so
 * that calls from the whole program pass through here. A Scope raises a thread-local flag, and the
 * Note helpers count only while it is up. The counts are process-wide atomics that add up over
 * scopes and threads until Reset; the byte figures are per thread and start afresh with each
 * Scope. Every replacement takes its notes and then hands the call on, so behaviour is the same
 * watched or not.
 */
#include "RealTimeWatch.h"

#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>

extern "C" {
// The allocator is reached through glibc's own entry points and not through dlsym, which may
// allocate itself and would then come back into these functions.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

// These variables all have constant initial values, so they are usable from the first malloc of
// the program, before any constructor has run.
thread_local bool tWatching = false;
std::atomic<uint64_t> gAllocations{0};
std::atomic<uint64_t> gBlocking{0};

thread_local uint64_t tLargestBlock = 0;
// Signed, because freeing a block older than the scope takes it below zero: free 100 bytes, then
// allocate 60, and it stands at -40 with the peak still 0.
thread_local int64_t tInUse = 0;
thread_local int64_t tPeakInUse = 0;

void NoteAllocation() {
  if (tWatching)
    gAllocations.fetch_add(1, std::memory_order_relaxed);
}

// Sizes are what malloc_usable_size reports, which may exceed the request. NoteRelease uses the
// same measure, so a block made and freed within a scope cancels out.
void* NoteBlock(void* block) {
  if (tWatching && block != nullptr) {
    const size_t size = malloc_usable_size(block);
    if (size > tLargestBlock)
      tLargestBlock = size;
    tInUse += int64_t(size);
    if (tInUse > tPeakInUse)
      tPeakInUse = tInUse;
  }
  return block;
}

// Must be called while the block is still allocated, as its size is read from the allocator.
void NoteRelease(void* block) {
  if (tWatching && block != nullptr)
    tInUse -= int64_t(malloc_usable_size(block));
}

void NoteBlocking() {
  if (tWatching)
    gBlocking.fetch_add(1, std::memory_order_relaxed);
}

// RTLD_NEXT looks past this program's own definition to the following one, so a replacement does
// not find and call itself.
template <class Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

namespace rt_watch {

// The flag goes up last, after the byte figures are cleared. The process-wide counts are left
// alone.
Scope::Scope() {
  tLargestBlock = 0;
  tInUse = 0;
  tPeakInUse = 0;
  tWatching = true;
}
// Lowers the flag without restoring an earlier state, so the end of an inner scope also ends the
// watch of an outer one. The byte figures stay readable until the thread's next scope.
Scope::~Scope() { tWatching = false; }

Counts Total() {
  return {gAllocations.load(), gBlocking.load()};
}

Bytes ThisThreadBytes() {
  return {tLargestBlock, tPeakInUse};
}

void Reset() {
  gAllocations = 0;
  gBlocking = 0;
}

}  // namespace rt_watch

extern "C" {

void* malloc(size_t size) {
  NoteAllocation();
  return NoteBlock(__libc_malloc(size));
}

void* calloc(size_t count, size_t size) {
  NoteAllocation();
  return NoteBlock(__libc_calloc(count, size));
}

// One call counts once, whether or not the block moves. The old size is noted first because the
// block may be gone afterwards.
void* realloc(void* block, size_t size) {
  NoteAllocation();
  NoteRelease(block);
  void* moved = __libc_realloc(block, size);
  // With size 0 a null result is no failure: glibc has freed the block, so its release stands.
  if (moved == nullptr && size != 0) {
    NoteBlock(block);  // a failed realloc keeps the old block
    return nullptr;
  }
  return NoteBlock(moved);
}

void* memalign(size_t alignment, size_t size) {
  NoteAllocation();
  return NoteBlock(__libc_memalign(alignment, size));
}

void* aligned_alloc(size_t alignment, size_t size) {
  NoteAllocation();
  return NoteBlock(__libc_memalign(alignment, size));
}

// Failure is told by the return value alone, and the caller's pointer is then left as it was.
int posix_memalign(void** out, size_t alignment, size_t size) {
  NoteAllocation();
  void* block = NoteBlock(__libc_memalign(alignment, size));
  if (block == nullptr)
    return 12;
  *out = block;
  return 0;
}

// Frees go into the same count as allocations, so a malloc and its free make 2. Freeing null does
// nothing and is not counted.
void free(void* block) {
  if (block != nullptr)
    NoteAllocation();
  NoteRelease(block);
  __libc_free(block);
}

// Counts each call, contended or not. The try-lock is not replaced, so it goes uncounted. As in
// the functions below, the real one is looked up once, on the first call.
int pthread_mutex_lock(pthread_mutex_t* mutex) {
  static auto next = Next<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
  NoteBlocking();
  return next(mutex);
}

int pthread_cond_wait(pthread_cond_t* cond, pthread_mutex_t* mutex) {
  static auto next = Next<int (*)(pthread_cond_t*, pthread_mutex_t*)>("pthread_cond_wait");
  NoteBlocking();
  return next(cond, mutex);
}

int pthread_cond_timedwait(pthread_cond_t* cond, pthread_mutex_t* mutex, const timespec* until) {
  static auto next =
      Next<int (*)(pthread_cond_t*, pthread_mutex_t*, const timespec*)>("pthread_cond_timedwait");
  NoteBlocking();
  return next(cond, mutex, until);
}

// The C++ library may use this one for condition waits against the steady clock, so the timed wait
// above would not catch them all.
int pthread_cond_clockwait(pthread_cond_t* cond, pthread_mutex_t* mutex, clockid_t clock,
                           const timespec* until) {
  static auto next = Next<int (*)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*)>(
      "pthread_cond_clockwait");
  NoteBlocking();
  return next(cond, mutex, clock, until);
}

int sem_wait(sem_t* sem) {
  static auto next = Next<int (*)(sem_t*)>("sem_wait");
  NoteBlocking();
  return next(sem);
}

int sem_timedwait(sem_t* sem, const timespec* until) {
  static auto next = Next<int (*)(sem_t*, const timespec*)>("sem_timedwait");
  NoteBlocking();
  return next(sem, until);
}

int nanosleep(const timespec* duration, timespec* left) {
  static auto next = Next<int (*)(const timespec*, timespec*)>("nanosleep");
  NoteBlocking();
  return next(duration, left);
}

int clock_nanosleep(clockid_t clock, int flags, const timespec* duration, timespec* left) {
  static auto next = Next<int (*)(clockid_t, int, const timespec*, timespec*)>("clock_nanosleep");
  NoteBlocking();
  return next(clock, flags, duration, left);
}

int usleep(useconds_t micros) {
  static auto next = Next<int (*)(useconds_t)>("usleep");
  NoteBlocking();
  return next(micros);
}

}  // extern "C"
