#pragma once

#include <memory>

#include "DSP/DSPM/DSPMExciter.h"
#include "Effects/BuiltinEffect.h"

// "Harmonic Exciter": synthesised harmonics in the upper band. The signal is split at a
// crossover; the high band is levelled by a limiter, waveshaped (optionally two or four
// times oversampled), brought back to its own dynamics and mixed with the low band.

constexpr long kExciter_Params = 6;

extern const BuiltinEffectDescription<kExciter_Params> kExciterDescription;

class ExciterPlugin final : public BuiltinEffectPlugin<kExciter_Params> {
 public:
  enum Param : long { kHarmonics, kDynamics, kCrossover, kSpectralMix, kHarmonicType, kQualityLevel };

  // The lowest crossover kept: at 0 Hz both all-passes of the split would sit on the unit
  // circle and integrate the signal without bound.
  static constexpr float kMinCrossover = 1.0f;
  static constexpr float kInitialSampleRate = 44100.0f;

  explicit ExciterPlugin(const VQUEXPluginClass* pluginClass);

  // Rebuilds every block for the current sample rate.
  bool FormatChange() override;
  void ProcessFramesAdd(long n) override;

  const DSPMExciter& Core() const { return *fCore; }

 private:
  void SetCore(const std::array<float, kExciter_Params>& p);

  std::unique_ptr<DSPMExciter> fCore;
};

class ExciterPluginClass final
    : public BuiltinEffectClass<ExciterPluginClass, ExciterPlugin, kExciter_Params> {
 public:
  ExciterPluginClass() : BuiltinEffectClass(kExciterDescription) {}
};
