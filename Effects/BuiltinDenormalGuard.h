#pragma once

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define BUILTIN_DENORMAL_GUARD_SSE 1
#endif

// Flushes subnormal results and operands to zero for the scope of one processing call and
// restores the caller's mode afterwards. Long delay networks (the reverbs) hold thousands
// of values that decay through the subnormal range once the input falls silent, where
// every operation would cost many times more; a per-value flush is not practical there.
class BuiltinDenormalGuard {
 public:
  BuiltinDenormalGuard() {
#ifdef BUILTIN_DENORMAL_GUARD_SSE
    fSaved = _mm_getcsr();
    // Flush-to-zero (bit 15) and denormals-are-zero (bit 6).
    _mm_setcsr(fSaved | 0x8040u);
#endif
  }
  ~BuiltinDenormalGuard() {
#ifdef BUILTIN_DENORMAL_GUARD_SSE
    _mm_setcsr(fSaved);
#endif
  }
  BuiltinDenormalGuard(const BuiltinDenormalGuard&) = delete;
  BuiltinDenormalGuard& operator=(const BuiltinDenormalGuard&) = delete;

 private:
  unsigned fSaved = 0;
};
