#pragma once

#include <cstdint>

#include "Effects/StereoRingStorage.h"

// An interleaved stereo delay line of a power-of-two number of frames. The write index
// names the left sample of the newest frame; it only grows and is masked with the pair
// mask on every access, so frames stay on even indexes with the right sample next.
class FrameDelayLine {
 public:
  // 2^bits floats, that is 2^(bits − 1) frames, cleared.
  explicit FrameDelayLine(int bits) : fRing(bits) {}

  long Frames() const { return static_cast<long>(fRing.fMask + 1) / 2; }
  uint32_t WriteIndex() const { return fWriteIndex; }

  // Advances to the next frame and stores it there.
  void Write(float left, float right) {
    fWriteIndex += 2;
    float* frame = fRing.FrameAt(fWriteIndex);
    frame[0] = left;
    frame[1] = right;
  }

  // Channel 0 (left) or 1 (right) of the frame at buffer index `index`, masked.
  float At(uint32_t index, int channel) const { return fRing.FrameAt(index)[channel]; }

  // The value `frames` + `fraction` frames before the frame at `from`, interpolated
  // linearly between the two frames around it.
  float Tap(uint32_t from, uint32_t frames, float fraction, int channel) const {
    return fRing.Blend(from - 2 * frames, fraction, static_cast<uint32_t>(channel));
  }

 private:
  StereoRingStorage fRing;
  uint32_t fWriteIndex = 0;
};
