/*
 * Spreads one seed over the generator's whole state, then discards draws before a caller sees any.
 */
#include "Effects/AdditiveRandom.h"

void AdditiveRandom::Seed(uint32_t seed) {
  // A zero seed would make every state word, and so every draw, zero.
  int32_t word = static_cast<int32_t>(seed == 0 ? 1 : seed);
  fState[0] = static_cast<uint32_t>(word);
  for (int i = 1; i < kDegree; ++i) {
    // 16807 * word mod (2^31 - 1) without overflow (Schrage's method).
    const int32_t hi = word / 127773;
    const int32_t lo = word % 127773;
    word = 16807 * lo - 2836 * hi;
    if (word < 0) {
      word += 2147483647;
    }
    fState[i] = static_cast<uint32_t>(word);
  }
  fFront = kSeparation;
  fRear = 0;
  for (int i = 0; i < 10 * kDegree; ++i) {
    Next();
  }
}
