#pragma once
// Copies frames of a ring of float frames into an interleaved stereo buffer, scaled by a
// gain: the first two channels of each frame, a one-channel frame on both sides; and adds
// such a stereo buffer into a device buffer of any channel count. Shared by the output
// sources that play a ring into the device buffer. Real-time safe.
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

// Adds interleaved stereo frames into the first two channels of device frames of
// `deviceChannels` samples; a one-channel device gets the mean of the two sides, so that a
// one-channel source copied to both sides is heard at its own level.
inline void MEMixStereoIntoDevice(float* device, unsigned long deviceChannels, const float* stereo,
                                  unsigned long frames) {
  if (deviceChannels == 0) return;
  if (deviceChannels == 1) {
    for (unsigned long f = 0; f < frames; ++f)
      device[f] += 0.5f * (stereo[2 * f] + stereo[2 * f + 1]);
    return;
  }
  for (unsigned long f = 0; f < frames; ++f) {
    float* out = device + f * deviceChannels;
    out[0] += stereo[2 * f];
    out[1] += stereo[2 * f + 1];
  }
}
