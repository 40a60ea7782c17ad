#pragma once

#include <array>

#include "DSP/DSPM/DSPMOverlapAddFrames.h"
#include "Effects/BuiltinEffect.h"

// "Noise reduction (testing)": a small spectral noise gate on the first channel. Each
// overlap-add frame's bins are compared with a noise power spectrum shaped by three
// thresholds (low, mid, high); bins near or below it are attenuated, with attack and decay
// smoothing per bin. Not offered to the user: the effect set does not list it.

constexpr long kDummy_Params = 6;

extern const BuiltinEffectDescription<kDummy_Params> kDummyDescription;

class DummyPlugin final : public BuiltinEffectPlugin<kDummy_Params> {
 public:
  enum Param : long { kThresholdLow, kThresholdMid, kThresholdHigh, kAttenuation, kAttack, kDecay };

  static constexpr int kOrder = 10;
  static constexpr int kN = 1 << kOrder;
  static constexpr int kBins = kN / 2 - 1;
  // One hop in ms, taken at 44100 Hz whatever the rate, and negated.
  static constexpr float kNegativeHopMs = -512.0f * 1000.0f / 44100.0f;

  explicit DummyPlugin(const VQUEXPluginClass* pluginClass);

  // Adds n processed frames into the first output channel; the output lags by N frames.
  void ProcessFramesAdd(long n) override;

  // Fills the noise power of bins 1..511 and its scaled inverse for thresholds in bels.
  void CookNoisePowerSpectrum(float low, float mid, float high);

  float NoisePower(int bin) const { return fNoisePower[bin - 1]; }
  float SmoothedGain(int bin) const { return fGain[bin - 1]; }

 private:
  void ProcessFrame(float* frame);

  DSPMSpectralFraming fFraming;
  std::array<float, kBins> fGain;
  std::array<float, kBins> fBaseShape;
  std::array<float, kBins> fNoisePower;
  std::array<float, kBins> fInverse;
  float fAttack = 1.0f;
  float fDecay = 0.01f;
  float fFloor = 1.0f;
  float fCooked[3] = {0.0f, 0.0f, 0.0f};
  float fCookedRate = 0.0f;
};

class DummyPluginClass final : public BuiltinEffectClass<DummyPluginClass, DummyPlugin, kDummy_Params> {
 public:
  DummyPluginClass() : BuiltinEffectClass(kDummyDescription) {}
};
