#pragma once

#include <cstdint>

#include "Effects/BuiltinEffectIO.h"
#include "Effects/StereoRingStorage.h"

// An interleaved stereo delay line whose size is a power of two: left samples at even
// slots, right samples at the odd slot after. The position counter advances by 2 per frame
// and is masked on every use, so it may wrap at 2^32 freely.
class DelayRing {
 public:
  // Holds at least capacityFloats floats (the next power of two), all 0.
  explicit DelayRing(uint32_t capacityFloats);

  // k such that 2^k floats hold capacityFloats: 1 plus the number of right shifts that
  // bring (capacityFloats - 1) >> 1 to zero.
  static uint32_t BitsFor(uint64_t capacityFloats);

  // Grows the ring (cleared) so that every read at a delay up to maxDelayFrames lies inside
  // it without wrapping; never shrinks it. Allocates: called outside processing only.
  void EnsureReach(double maxDelayFrames);

  void Write(float left, float right) {
    fPosition += 2;
    float* frame = fRing.FrameAt(fPosition);
    frame[0] = left;
    frame[1] = right;
  }

  // The frame written `back` frames before the most recent one (0 = the most recent).
  BuiltinStereoFrame FrameBack(uint32_t back) const {
    const float* frame = fRing.FrameAt(fPosition - 2 * back);
    return {frame[0], frame[1]};
  }

  // Linear interpolation between the frames floor(delay) and floor(delay) + 1 back. A
  // delay is held to [0, Reach()] first (NaN reads at 0), so that the conversion to an
  // index is always defined and a read never wraps onto newer material.
  BuiltinStereoFrame Read(float delay) const {
    delay = delay >= 0.0f ? (delay <= fReach ? delay : fReach) : 0.0f;
    const uint32_t whole = static_cast<uint32_t>(delay);
    const float fraction = delay - static_cast<float>(whole);
    const BuiltinStereoFrame a = FrameBack(whole);
    const BuiltinStereoFrame b = FrameBack(whole + 1);
    return {(1.0f - fraction) * a.left + fraction * b.left,
            (1.0f - fraction) * a.right + fraction * b.right};
  }

  // Sets every float to 0; the position stays.
  void Clear();

  uint32_t Bits() const { return static_cast<uint32_t>(fRing.fBits); }
  uint32_t SizeInFloats() const { return fRing.fMask + 1; }
  // The largest delay, in frames, that Read honours.
  float Reach() const { return fReach; }

 private:
  void Allocate(uint32_t bits);
  // Sets fReach from the ring's size.
  void UpdateReach();

  uint32_t fPosition = 0;
  float fReach = 0.0f;
  StereoRingStorage fRing;
};
