#pragma once

#include "DSP/DSP_2ndOrderFilter.h"
#include "DSP/DSP_Crossover.h"
#include "DSP/DSP_Delay.h"
#include "DSP/DSP_WaveShaper.h"

#include <atomic>
#include <cstdint>

// Bass enhancement of interleaved stereo: each channel is split at a crossover, the low band
// is driven through a transfer curve that adds harmonics and brought to a steady level by a
// block normaliser, the high band is delayed by the normaliser's 512 frames, the two are
// mixed and a resonant high-pass removes sub-sonic content. Settings glide: every 45 frames
// the current values move 1/32 of the way to their targets.
class DSPMBassMax {
public:
  static constexpr int32_t kCurveLength = 2049;
  static constexpr int32_t kBlock = 512;

  explicit DSPMBassMax(float sampleRate);
  DSPMBassMax(const DSPMBassMax&) = delete;
  DSPMBassMax& operator=(const DSPMBassMax&) = delete;

  // Recomputes both coefficient sets from the settings and clears the audio history; the
  // normaliser's envelopes and gains stay.
  void Reset();

  // in and out may be the same buffer; out lags in by 512 frames.
  void ProcessStereo(const float* in, float* out, int n);

  // The two transfer curves, entry i standing for x = i/1023.5 − 1 (entry 2048 repeats
  // entry 2047). The first is asymmetric (even and odd harmonics), the second exactly odd.
  // Each function fills one contiguous range; together they fill both tables, and the Bass
  // Maximizer effect calls the same eight.
  static void fillTFArray1(float* first, float* second);
  static void fillTFArray2(float* first, float* second);
  static void fillTFArray3(float* first, float* second);
  static void fillTFArray4(float* first, float* second);
  static void fillTFArray5(float* first, float* second);
  static void fillTFArray6(float* first, float* second);
  static void fillTFArray7(float* first, float* second);
  static void fillTFArray8(float* first, float* second);
  static float FirstCurveAt(int32_t i);
  static float SecondCurveAt(int32_t i);

  const float* FirstCurve() const { return fCurve1; }
  const float* SecondCurve() const { return fCurve2; }

  // Settings, read at the start of each call.
  std::atomic<float> fCompression{0.0f};
  std::atomic<float> fHarmonics{100.0f};
  std::atomic<float> fCrossover{100.0f};
  std::atomic<float> fLowCut{5.0f};
  std::atomic<float> fResonance{2.0f};
  std::atomic<float> fMix{50.0f};
  std::atomic<int32_t> fCurveSelect{1};

private:
  struct HighPass {
    double b0, b1, b2, a1, a2;
  };
  HighPass DesignHighPass() const;
  void SetHighPassTargets(const HighPass& h);
  void Glide();
  void Normalise(float shapedL, float shapedR, float& outL, float& outR);
  static void EndBlock(float* block, double& peak, double& envelope, float& gain, double threshold, double r,
                       double keep);

  DSP_Crossover<float> fSplitter;
  DSP_WaveShaper<float> fShaper;
  DSP_2ndOrderFilter<double> fLowCutFilter;
  DSP_Delay<float> fDelayL;
  DSP_Delay<float> fDelayR;
  double fDriveTarget = 0.0, fDriveCurrent = 0.0;
  double fMixTarget = 0.0, fMixCurrent = 0.0;
  float fWetGain = 0.0f, fDryGain = 1.0f;
  int32_t fCountdown = 0;
  int32_t fCountdownReload = 44;
  double fK = 0.03125;
  double fOneMinusK = 0.96875;
  float fWindow[kBlock];
  float fBlockA[2 * kBlock];
  float fBlockB[2 * kBlock];
  int32_t fPosA = 0, fPosB = kBlock / 2;
  double fPeakA = 0.0, fPeakB = 0.0;
  double fEnvA = 0.0, fEnvB = 0.0;
  float fGainA = 0.0f, fGainB = 0.0f;
  double fRelease;
  double fOneMinusRelease;
  double fThreshold = 1.0;
  float fSampleRate;
  float fCurve1[kCurveLength];
  float fCurve2[kCurveLength];
};
