/*
 * Works out ring sizes and enlarges the ring when a request needs more.
 */
#include "Effects/StereoDelayLine.h"

#include <algorithm>
#include <cmath>

// Counts the bits of capacity − 1, plus one for the two channels: 1000 frames give 10 + 1 = 11
// bits, or 2048 floats. Requests of 0 and 1 give a single frame.
int32_t StereoDelayLine::BitCountFor(uint32_t capacityFrames) {
  int32_t bits = 1;
  for (uint32_t rest = capacityFrames > 0 ? capacityFrames - 1 : 0; rest > 0; rest >>= 1) {
    ++bits;
  }
  return bits;
}

uint32_t StereoDelayLine::CapacityFor(float maxMs, float sampleRate, uint32_t minimum) {
  const double rate = sampleRate > 0.0f && std::isfinite(sampleRate) ? sampleRate : 0.0;
  const double frames = std::min(maxMs * rate / 1000.0 + 3.0, 1073741824.0);
  return frames > minimum ? static_cast<uint32_t>(std::ceil(frames)) : minimum;
}

StereoDelayLine::StereoDelayLine(uint32_t capacityFrames)
    : StereoRingStorage(BitCountFor(capacityFrames)) {}

void StereoDelayLine::Reserve(uint32_t capacityFrames) {
  const int32_t bits = BitCountFor(capacityFrames);
  if (bits > fBits) {
    Allocate(bits);
  }
}
