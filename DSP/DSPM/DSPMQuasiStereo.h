#pragma once

#include <atomic>
#include <cstdint>

// Pseudo-stereo widening: the mid signal (L + R)/2 is delayed, high-passed at about 10 Hz
// (at 44.1 kHz), scaled by an amount and added to the left channel while it is subtracted
// from the right, so the mono sum of the output is the input's.
class DSPMQuasiStereo {
public:
  static constexpr int32_t kLineLength = 4096;

  explicit DSPMQuasiStereo(float sampleRate);

  // Zeroes the delay line; write index and filter state stay.
  void Reset();

  // Interleaved stereo; in and out may be the same buffer. Delay and amount are read once
  // per call.
  void ProcessStereo(const float* in, float* out, int nbFrames);

  // Settings: delay in ms (held to 0 … 2048/rate s) and amount in percent (held to 0 … 100).
  std::atomic<float> fDelay{10.0f};
  std::atomic<float> fAmount{50.0f};

private:
  float fLine[kLineLength];
  int32_t fWriteIndex = 0;
  float fOutput1 = 0.0f;
  float fOutput2 = 0.0f;
  float fInput1 = 0.0f;
  float fInput2 = 0.0f;
  float fSampleRate;
};
