#pragma once
// Counts what a watched scope of a thread does that a real-time thread must not: heap
// allocations and frees, and blocking calls (mutex lock, condition wait, semaphore wait,
// sleep). The counting replacements of malloc, free and the blocking calls live in
// RealTimeWatch.cpp and forward to the C library.
#include <cstdint>

namespace rt_watch {

struct Counts {
  uint64_t allocations = 0;
  uint64_t blockingCalls = 0;
};

// Watching is per thread: calls on other threads are never counted.
class Scope {
 public:
  Scope();
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
};

Counts Total();
void Reset();

// Heap bytes of this thread's latest scope: the largest single block and the most in use
// at once beyond what was in use when the scope began (blocks freed that were made before
// it count against it, so this is a floor for the scope's own use).
struct Bytes {
  uint64_t largestBlock = 0;
  int64_t peakInUse = 0;
};
Bytes ThisThreadBytes();

}  // namespace rt_watch
