#pragma once

#include <cstdint>

#include "Effects/StereoRingStorage.h"

struct BuiltinStereoPair {
  float left;
  float right;
};

// The interleaved stereo ring the built-in delays read and write: a power of two of frames,
// left samples at even indices and right samples just after them. The write index only
// grows and is masked on every use; an effect decides where it reads relative to it.
class StereoDelayLine : public StereoRingStorage {
 public:
  // The ring's size in floats, as a bit count, for a capacity request in frames: the next
  // power of two of frames, two floats each.
  static int32_t BitCountFor(uint32_t capacityFrames);

  // Frames a line needs so that a delay of maxMs at sampleRate, and the frame read after
  // it, stay inside the ring; never less than minimum. Rates that are not positive numbers
  // need only the minimum.
  static uint32_t CapacityFor(float maxMs, float sampleRate, uint32_t minimum);

  // Cleared, holding at least capacityFrames frames.
  explicit StereoDelayLine(uint32_t capacityFrames);

  // Makes room for at least capacityFrames (cleared) when the ring is smaller; otherwise
  // keeps it as it is. Allocates, so never called while processing.
  void Reserve(uint32_t capacityFrames);

  uint32_t Frames() const { return (fMask + 1) / 2; }

  // Channel c of the frame i frames before index w, blended with the frame before it:
  // (1 − f) × [w − 2i] + f × [w − 2i − 2].
  float Tap(uint32_t w, uint32_t i, float f, uint32_t c) const { return Blend(w - 2 * i, f, c); }

  // Both channels of the same tap.
  BuiltinStereoPair TapFrame(uint32_t w, uint32_t i, float f) const {
    const float* a = FrameAt(w - 2 * i);
    const float* b = FrameAt(w - 2 * i - 2);
    return {(1.0f - f) * a[0] + f * b[0], (1.0f - f) * a[1] + f * b[1]};
  }

  void Store(uint32_t w, float left, float right) {
    float* frame = FrameAt(w);
    frame[0] = left;
    frame[1] = right;
  }

  uint32_t fWriteIndex = 0;
};
