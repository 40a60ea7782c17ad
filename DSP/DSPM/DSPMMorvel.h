#pragma once

#include "DSP/DSPM/DSPMOverlapAddFrames.h"

#include <atomic>
#include <cstdint>
#include <memory>

// Spectral comb and clip: each bin of every overlap-add frame is weighted by a raised-cosine
// comb whose notches sweep slowly across the spectrum, driven, clipped to ±1 and scaled by
// an output level. The comb comes from a rotating unit oscillator, advanced once per bin.
class DSPMMorvel {
public:
  DSPMMorvel() = default;
  DSPMMorvel(const DSPMMorvel&) = delete;
  DSPMMorvel& operator=(const DSPMMorvel&) = delete;

  // Frames of 2^fftOrder samples (4 … 16); does nothing when both equal the stored values.
  void Init(float sampleRate, int fftOrder);
  bool IsReady() const { return fFraming.Built(); }
  void Reset();

  void CookOscillatorData();
  void AdvanceOscillator();
  float GetCurrentGain() const;

  // out is overwritten, N samples late. Before Init the output is silence.
  void ProcessMono(const float* in, float* out, int n);
  void ProcessStereo(const float* in, float* out, int n);

  int32_t FrameLength() const { return IsReady() ? fFraming.N() : 0; }

  std::atomic<int32_t> fEnabled{1};
  // Drive before the clip and level after it, in dB.
  std::atomic<float> fDrive{0.0f};
  std::atomic<float> fLevel{0.0f};
  std::atomic<int32_t> fNbNotches{0};
  // Notch spacings per second; negative moves the comb down.
  std::atomic<float> fSweepRate{0.0f};
  // Until the owner sets it, a plain raised cosine.
  std::atomic<float> fNotchExponent{1.0f};

private:
  void WalkComb();
  void ApplyComb(float* x) const;
  void ProcessFrame(float* frame, bool enabled);

  DSPMSpectralFraming fFraming;
  float fSampleRate = 0.0f;
  int32_t fFFTOrder = 0;
  float fOscY = 1.0f;
  float fOscX = 0.0f;
  float fRotationCos = 1.0f;
  float fRotationSin = 0.0f;
  float fDriveGain = 1.0f;
  float fLevelGain = 1.0f;
  std::unique_ptr<float[]> fCombGains;
};
