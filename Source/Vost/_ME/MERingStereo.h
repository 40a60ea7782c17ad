#pragma once
// Copies frames of a ring of float frames into an interleaved stereo buffer, scaled by a
// gain: the first two channels of each frame, a one-channel frame on both sides. Shared by
// the output sources that play a ring into the device buffer. Real-time safe.
#include <cstdint>

#include "Zz/ZzRingBuffer.h"

inline void MECopyRingFramesToStereo(const ZzRingBuffer& ring, uint64_t position,
                                     unsigned long channels, float gain, float* stereo,
                                     unsigned long frames) {
  for (unsigned long f = 0; f < frames; ++f) {
    const auto* sample = reinterpret_cast<const float*>(ring.GetFrameAddress(position + f));
    stereo[2 * f] = sample[0] * gain;
    stereo[2 * f + 1] = (channels > 1 ? sample[1] : sample[0]) * gain;
  }
}
