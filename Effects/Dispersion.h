#pragma once

#include <memory>

#include "DSP/DSPM/DSPMDispersion.h"
#include "Effects/BuiltinEffect.h"

// Delays each frequency by its own amount, from a high-frequency to a low-frequency delay,
// with feedback and a wet/dry mix: the spectral dispersion core fed in blocks of at most
// 512 frames.
inline constexpr long kDispersion_Params = 4;

class DispersionPlugin final : public BuiltinEffectPlugin<kDispersion_Params> {
 public:
  static constexpr long kBlock = 512;
  // The spectral feedback is held inside this magnitude: at 1 or more the delay line's
  // content would grow without end.
  static constexpr float kMaxFeedback = 0.99f;

  explicit DispersionPlugin(const class DispersionPluginClass* pluginClass);

  bool FormatChange() override;
  void Reset() override;
  void ProcessFramesAdd(long n) override;

  void SyncSubModulesFromParamCache();

 private:
  void FillInput(long first, long len, int channels);
  void AddOutput(long first, long len, int channels);

  std::unique_ptr<DSPMDispersion> fCore;
  // Two stereo blocks: the input of the next block and the core's result.
  float fWork[2][2 * kBlock] = {};
  int32_t fCurrent = 0;
};

class DispersionPluginClass final
    : public BuiltinEffectClass<DispersionPluginClass, DispersionPlugin, kDispersion_Params> {
 public:
  DispersionPluginClass();
};
