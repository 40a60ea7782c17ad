/*
 * Counts a device's channels, mixes and addresses interleaved float audio, and generates a test
 * sine. The two channel queries share one helper that differs by side, and the two sine fills
 * share one template that differs by sample conversion.
 */
#include "Zz/ZzAudioHelpers.h"

#include <cmath>
#include <numeric>
#include <vector>

#include "Platform/Audio/AudioHardware.h"

namespace {

constexpr double kSin128Step = 2.0 * M_PI / 128.0;

long ChannelsOnSide(unsigned long device, bool input) {
  std::vector<uint32_t> streams;
  if (AudioHardware::GetStreamConfiguration(AudioDeviceID(device), input, streams) !=
      kAudioStatusOK) {
    return 0;
  }
  // The type of the start value is the type of the sum, so 64 bits here keep the 32-bit counts
  // from wrapping.
  return long(std::accumulate(streams.begin(), streams.end(), uint64_t(0)));
}

template <typename Sample, typename Convert>
void FillStereoSin128(Sample* buffer, long frames, long startFrame, Convert convert) {
  // A start frame of 160 leaves 32, a quarter period, so the first sample is 1. Passing startFrame
  // + frames for the next block continues the wave without a jump.
  double phase = double(startFrame % 128) * kSin128Step;
  for (long f = 0; f < frames; ++f) {
    const Sample value = convert(float(std::sin(phase)));
    buffer[2 * f] = value;
    buffer[2 * f + 1] = value;
    phase += kSin128Step;
  }
}

}  // namespace

long ZzAudioCAGetNbAvailableOutputStreamsInDevice(unsigned long device) {
  return ChannelsOnSide(device, false);
}

long ZzAudioCAGetNbAvailableInputStreamsInDevice(unsigned long device) {
  return ChannelsOnSide(device, true);
}

float* ZzAudioMixStereoWithStrides(float* dst, long dstFirst, long dstStride, const float* src,
                                   long srcFirst, long srcStride, long frames) {
  dst += dstFirst;
  src += srcFirst;
  for (long f = 0; f < frames; ++f) {
    dst[0] += src[0];
    dst[1] += src[1];
    dst += dstStride;
    src += srcStride;
  }
  return dst;
}

float* ZzAudioGetRingBufferAddress(float* ring, long log2Frames, long channels,
                                   long long position) {
  // With log2Frames 3 the mask is 7, so position 10 lands on frame 2. Position -1 lands on frame
  // 7.
  const long long mask = (1LL << log2Frames) - 1;
  return ring + (position & mask) * channels;
}

void ZzAudioFillWithStereoFloatSin128(float* buffer, long frames, long startFrame) {
  FillStereoSin128(buffer, frames, startFrame, [](float v) { return v; });
}

void ZzAudioFillWithStereoSInt16Sin128(short* buffer, long frames, long startFrame) {
  FillStereoSin128(buffer, frames, startFrame, [](float v) { return short(v * 32767.0f); });
}
