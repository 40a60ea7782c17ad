#pragma once

#include <atomic>

// One band-reject section: zeros on the unit circle at the centre frequency, poles just
// inside it, (1 − c·z⁻¹ + z⁻²) / (1 − r·c·z⁻¹ + r²·z⁻²). Coefficients are derived at the
// start of every Process call, so the setters are single stores that the interface thread
// may make while the audio thread processes.
class DSPMFilterNotch {
public:
  explicit DSPMFilterNotch(float sampleRate);

  void setFrequency(float hz) { fFrequency.store(hz, std::memory_order_relaxed); }
  void setWidth(float hz) { fWidth.store(hz, std::memory_order_relaxed); }
  float getFrequency() const { return fFrequency.load(std::memory_order_relaxed); }
  float getWidth() const { return fWidth.load(std::memory_order_relaxed); }

  void Reset();

  // Interleaved frames of one or two channels from in to out (may be the same buffer).
  // Any other channel count leaves out untouched.
  void Process(const float* in, float* out, short nbChannels, long nbFrames);

private:
  float fSampleRate;
  std::atomic<float> fWidth{3.0f};
  std::atomic<float> fFrequency{60.0f};
  double fLeftState1 = 0.0;
  double fRightState1 = 0.0;
  double fLeftState2 = 0.0;
  double fRightState2 = 0.0;
};
