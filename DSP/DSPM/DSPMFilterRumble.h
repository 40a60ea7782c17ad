#pragma once

#include <atomic>

// Rumble removal: a resonant second-order high-pass, k·(1 − z⁻¹)² / (1 − r·c·z⁻¹ + r²·z⁻²),
// scaled for unit gain at the Nyquist frequency. It has no reset: its memory only clears
// when the owner builds a new one.
class DSPMFilterRumble {
public:
  explicit DSPMFilterRumble(float sampleRate);

  void setFrequency(float hz) { fFrequency.store(hz, std::memory_order_relaxed); }
  void setPeak(float dB) { fPeak.store(dB, std::memory_order_relaxed); }
  float getFrequency() const { return fFrequency.load(std::memory_order_relaxed); }
  float getPeak() const { return fPeak.load(std::memory_order_relaxed); }

  // Interleaved frames of one or two channels from in to out (may be the same buffer).
  void Process(const float* in, float* out, short nbChannels, long nbFrames);

private:
  float fSampleRate;
  std::atomic<float> fFrequency{100.0f};
  std::atomic<float> fPeak{3.0f};
  float fLeftState1 = 0.0f;
  float fLeftState2 = 0.0f;
  float fRightState1 = 0.0f;
  float fRightState2 = 0.0f;
};
