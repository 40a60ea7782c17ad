#pragma once

#include "DSP/DSPM/DSPMFilterNotch.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

// Mains hum removal: a series of notches at 0 (DC), f, 2f, 3f and 4f sharing one width.
class DSPMFilterHum {
public:
  static constexpr int32_t kNotchCount = 5;

  explicit DSPMFilterHum(float sampleRate);

  // Tunes notch i to i·f.
  void setFrequency(float f);
  void setWidth(float w);
  float getFrequency() const { return fFrequency.load(std::memory_order_relaxed); }
  float getWidth() const { return fWidth.load(std::memory_order_relaxed); }

  void Reset();

  // The notches run in turn, alternating between the two buffers so that the last one
  // writes out; in is used as scratch and afterwards holds the second-to-last result.
  void Process(float* in, float* out, short nbChannels, long nbFrames);

  DSPMFilterNotch& Notch(int i) { return *fNotches[static_cast<size_t>(i)]; }

private:
  float fSampleRate;
  std::atomic<float> fFrequency{60.0f};
  std::atomic<float> fWidth{3.0f};
  int32_t fNotchCount = kNotchCount;
  std::array<std::unique_ptr<DSPMFilterNotch>, kNotchCount> fNotches;
};
