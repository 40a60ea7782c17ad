#pragma once

#include "DSP/DSP_1stOrderFilter.h"
#include "DSP/DSP_Crossover.h"
#include "DSP/DSP_Limiter.h"
#include "DSP/DSP_OverSample.h"
#include "DSP/DSP_WaveShaper.h"

#include <atomic>
#include <cstdint>

// Harmonic exciter of interleaved stereo: each channel is split at a crossover; the high
// band is levelled by a block limiter, driven through a signal-dependent gain curve
// (optionally at 2 or 4 times the rate), its level restored, and added to the low band,
// which is delayed to stay in step.
class DSPMExciter {
public:
  static constexpr int32_t kCurveLength = 2049;
  static constexpr int32_t kBlock = 512;

  explicit DSPMExciter(float sampleRate);
  DSPMExciter(const DSPMExciter&) = delete;
  DSPMExciter& operator=(const DSPMExciter&) = delete;

  // Rewinds both limiters and both oversamplers; crossover, high-pass and smoothing stay.
  void Reset();

  // in and out may be the same buffer.
  void ProcessStereo(const float* in, float* out, int n);

  // The two gain curves, entry i standing for x = i/1023.5 − 1 (the shaped value is x·gain;
  // entry 2048 is 0 and never read). The first is asymmetric, the second exactly even.
  static void FillGainCurves(float* first, float* second);

  // Frames by which the output lags the input at an oversampling factor (1, 2 or 4): the
  // limiter's look-ahead, plus the round trip through the oversampler. Both bands carry it.
  long LatencyFrames(int32_t factor) const
  {
    const DSP_OverSample<float>& os = fOverSample[0];
    return kBlock + (factor == 2 ? os.fDelay2x.fLength : factor == 4 ? os.fDelay4x.fLength : 0);
  }

  const float* FirstCurve() const { return fCurve1; }
  const float* SecondCurve() const { return fCurve2; }
  int32_t OversamplingFactor() const { return fFactor; }

  // Settings, read at the start of each call.
  std::atomic<float> fHarmonics{55.0f};
  std::atomic<float> fDynamics{75.0f};
  std::atomic<float> fCrossover{2000.0f};
  std::atomic<float> fSpectralMix{-2.0f};
  std::atomic<int32_t> fHarmonicType{1};
  std::atomic<int32_t> fQualityLevel{1};
  std::atomic<float> fDriveFloor{0.2f};
  std::atomic<float> fReleaseTime{100.0f};
  std::atomic<float> fThresholdRange{-20.0f};

private:
  // Frames taken through each stage at once.
  static constexpr int kRun = 128;

  void ShapeRun(float* x0, float* x1, int n);
  void SplitRun(const float* in, int n);
  void ShapeRuns(int n);
  void Glide();

  float fWetTarget = 0.0f;
  float fWetCurrent = 0.0f;
  DSP_Crossover<float> fSplitter;
  DSP_WaveShaper<float> fShaper;
  DSP_OverSample<float> fOverSample[2];
  DSP_1stOrderFilter<float> fHighPass;
  DSP_Limiter<float> fLimiter[2];
  float fSmoothedGain[2] = {1.0f, 1.0f};
  float fUpperEndGain = 0.0f;
  float fLowerEndGain = 0.0f;
  float fSmoothing = 0.2f;
  float fA = 0.0f;
  float fOneMinusA = 1.0f;
  double fDriveTarget = 0.0;
  double fDriveCurrent = 0.0;
  int32_t fTypeInUse = 1;
  int32_t fFactor = 0;
  int32_t fCountdown = 0;
  int32_t fCountdownReload = 44;
  double fK = 0.03125;
  double fOneMinusK = 0.96875;
  float fSampleRate;
  float fCurve1[kCurveLength];
  float fCurve2[kCurveLength];

  // Per-frame values of the current run: the driven high band (shaped in place), the
  // delayed low band, the limiter's gain and the wet gain; and the oversampled band.
  float fHigh[2][kRun];
  float fLow[2][kRun];
  float fGain[2][kRun];
  float fWet[kRun];
  float fOver[2][4 * kRun];
};
