#pragma once

#include <array>
#include <cstdint>

// An additive lagged-Fibonacci generator (x[i] = x[i-31] + x[i-3], 32-bit, answering
// x[i] >> 1) seeded by a Park-Miller sequence and run in 310 draws, as the C library's
// random() is. A default-made one gives the same values, 0 to 2^31 - 1, as random() in a
// process that never seeds it; each owner has its own, so no two users share a sequence
// and no thread touches another's state.
class AdditiveRandom {
 public:
  AdditiveRandom() { Seed(1); }

  void Seed(uint32_t seed);

  int32_t Next() {
    const uint32_t value = fState[fFront] += fState[fRear];
    fFront = fFront + 1 == kDegree ? 0 : fFront + 1;
    fRear = fRear + 1 == kDegree ? 0 : fRear + 1;
    return static_cast<int32_t>(value >> 1);
  }

 private:
  static constexpr int kDegree = 31;
  static constexpr int kSeparation = 3;

  std::array<uint32_t, kDegree> fState{};
  int fFront = kSeparation;
  int fRear = 0;
};
