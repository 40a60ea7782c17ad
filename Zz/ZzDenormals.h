#pragma once
// Flush-to-zero and denormals-are-zero for the scope, on the calling thread: audio threads
// set them on entry so that decaying filters and feedback lines never fall into the slow
// subnormal range. The previous mode comes back at the end of the scope.
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

class ZzDenormalsOff {
 public:
  ZzDenormalsOff() {
#if defined(__x86_64__) || defined(__i386__)
    fSaved = _mm_getcsr();
    _mm_setcsr(fSaved | kFlushToZero | kDenormalsAreZero);
#elif defined(__aarch64__)
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(fSaved));
    const uint64_t flushed = fSaved | kFlushToZero;
    __asm__ __volatile__("msr fpcr, %0" : : "r"(flushed));
#endif
  }
  ~ZzDenormalsOff() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_setcsr(fSaved);
#elif defined(__aarch64__)
    __asm__ __volatile__("msr fpcr, %0" : : "r"(fSaved));
#endif
  }
  ZzDenormalsOff(const ZzDenormalsOff&) = delete;
  ZzDenormalsOff& operator=(const ZzDenormalsOff&) = delete;

 private:
#if defined(__x86_64__) || defined(__i386__)
  static constexpr uint32_t kFlushToZero = 0x8000;
  static constexpr uint32_t kDenormalsAreZero = 0x0040;
  uint32_t fSaved = 0;
#elif defined(__aarch64__)
  static constexpr uint64_t kFlushToZero = uint64_t{1} << 24;
  uint64_t fSaved = 0;
#endif
};
