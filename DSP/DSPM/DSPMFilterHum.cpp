/*
 * Runs a block through the notches one after another, bouncing it between the caller's two buffers
 * so that no extra memory is needed. Frequency, width and reset are passed on to the notches,
 * which hold the signal history.
 */
#include "DSP/DSPM/DSPMFilterHum.h"

#include <utility>

DSPMFilterHum::DSPMFilterHum(float sampleRate) : fSampleRate(sampleRate)
{
  for (auto& notch : fNotches) {
    notch = std::make_unique<DSPMFilterNotch>(fSampleRate);
  }
}

void DSPMFilterHum::setFrequency(float f)
{
  fFrequency.store(f, std::memory_order_relaxed);
  for (int32_t i = 0; i < fNotchCount; ++i) {
    // With f = 60 the centres are 0, 60, 120, 180 and 240 Hz.
    fNotches[static_cast<size_t>(i)]->setFrequency(static_cast<float>(i) * f);
  }
}

void DSPMFilterHum::setWidth(float w)
{
  fWidth.store(w, std::memory_order_relaxed);
  for (auto& notch : fNotches) {
    notch->setWidth(w);
  }
}

void DSPMFilterHum::Reset()
{
  for (auto& notch : fNotches) {
    notch->Reset();
  }
}

void DSPMFilterHum::Process(float* in, float* out, short nbChannels, long nbFrames)
{
  // An odd count is what makes the last notch write into out.
  static_assert(kNotchCount % 2 == 1);
  float* a = in;
  float* b = out;
  for (auto& notch : fNotches) {
    notch->Process(a, b, nbChannels, nbFrames);
    std::swap(a, b);
  }
}
