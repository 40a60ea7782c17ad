#pragma once

#include <atomic>
#include <cstdint>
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
  // The core's latency at the oversampling factor the next block will use.
  long LatencyNbFrames() const override;

  const DSPMExciter& Core() const { return *fCore; }

 private:
  void SetCore(const std::array<float, kExciter_Params>& p);

  std::unique_ptr<DSPMExciter> fCore;
  // The core's oversampling factor after the last block (0 before any), for LatencyNbFrames
  // on the interface thread.
  std::atomic<int32_t> fFactorInUse{0};
};

class ExciterPluginClass final
    : public BuiltinEffectClass<ExciterPluginClass, ExciterPlugin, kExciter_Params> {
 public:
  ExciterPluginClass() : BuiltinEffectClass(kExciterDescription) {}
};
