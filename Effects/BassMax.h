#pragma once

#include <memory>

#include "DSP/DSPM/DSPMBassMax.h"
#include "Effects/BuiltinEffect.h"

// Splits the signal at a crossover, replaces the low band by a harmonically enriched and
// level-normalised version, mixes it with the high band (delayed to match, 512 frames) and
// removes the lowest frequencies with a resonant high-pass: the bass enhancement core.
inline constexpr long kBassMax_Params = 7;

class BassMaxPlugin final : public BuiltinEffectPlugin<kBassMax_Params> {
 public:
  static constexpr long kBlock = DSPMBassMax::kBlock;

  explicit BassMaxPlugin(const class BassMaxPluginClass* pluginClass);

  bool FormatChange() override;
  void ProcessFramesAdd(long n) override;
  // The normaliser's block: the high band waits for it too.
  long LatencyNbFrames() const override { return kBlock; }

  // The curve used while Odd Harmonics is at least 50: the exactly odd one, whose
  // harmonics are odd only; below 50 the asymmetric one, which adds even harmonics too.
  static constexpr int32_t kOddCurve = 2;
  static constexpr int32_t kAsymmetricCurve = 1;

 private:
  void SyncCore();

  std::unique_ptr<DSPMBassMax> fCore;
  float fCoreRate;
  float fWork[2 * kBlock] = {};
};

class BassMaxPluginClass final
    : public BuiltinEffectClass<BassMaxPluginClass, BassMaxPlugin, kBassMax_Params> {
 public:
  BassMaxPluginClass();
};
