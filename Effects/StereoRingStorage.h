#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

// The storage the stereo delay lines share: 2^bits floats, each frame a pair with the left
// sample at an even index and the right one just after it. Indexes are masked with the
// pair mask on every use, so a running index may wrap at 2^32 freely. How a line writes and
// where and how it reads is the line's own business.
struct StereoRingStorage {
  explicit StereoRingStorage(int32_t bits) { Allocate(bits); }

  // Replaces the buffer with 2^bits floats, all 0 (bits >= 1). Allocates: never called
  // while processing.
  void Allocate(int32_t bits) {
    fBuffer = std::make_unique<float[]>(size_t{1} << bits);
    fBits = bits;
    fMask = (uint32_t{1} << bits) - 1;
    fPairMask = fMask - 1;
  }

  void Clear() { std::fill_n(fBuffer.get(), size_t{fMask} + 1, 0.0f); }

  // The frame at `index` (masked): [0] left, [1] right.
  float* FrameAt(uint32_t index) { return fBuffer.get() + (index & fPairMask); }
  const float* FrameAt(uint32_t index) const { return fBuffer.get() + (index & fPairMask); }

  // Channel c of the frame at `index` blended with the frame before it:
  // (1 − f) × [index] + f × [index − 2].
  float Blend(uint32_t index, float f, uint32_t c) const {
    return (1.0f - f) * FrameAt(index)[c] + f * FrameAt(index - 2)[c];
  }

  int32_t fBits = 0;
  uint32_t fMask = 0;
  uint32_t fPairMask = 0;
  std::unique_ptr<float[]> fBuffer;
};
