#pragma once

#include <memory>

#include "DSP/DSPM/DSPMMorvel.h"
#include "Effects/BuiltinEffect.h"

// "Inharmoniques": a comb of spectral notches that drifts up or down the spectrum, with a
// drive that clips each spectral value. The spectral work is the comb core's; this effect
// maps the parameters onto it and adapts the channel layouts.

constexpr long kMorvel_Params = 5;

extern const BuiltinEffectDescription<kMorvel_Params> kMorvelDescription;

class MorvelPlugin final : public BuiltinEffectPlugin<kMorvel_Params> {
 public:
  enum Param : long { kDrive, kSweepRate, kNbNotches, kNotchWidth, kLevel };

  static constexpr int kFFTOrder = 11;
  // Frames handed to the core per call.
  static constexpr long kChunk = 512;

  explicit MorvelPlugin(const VQUEXPluginClass* pluginClass);

  // Builds a new core for the current sample rate, so its overlap state starts silent.
  bool FormatChange() override;
  // Pushes the parameter cache into the core.
  void SyncSubModulesFromParamCache();
  // Before the first FormatChange there is no core and nothing is added.
  void ProcessFramesAdd(long n) override;
  // One transform frame.
  long LatencyNbFrames() const override { return 1L << kFFTOrder; }
  // Clears the core's frames without rebuilding it.
  void Reset() override;

  const DSPMMorvel* Core() const { return fCore.get(); }

 private:
  void RunChunk(const float* in, float* out, long m, int ci, int co);

  std::unique_ptr<DSPMMorvel> fCore;
  // Input and output of the core for one chunk, interleaved stereo at most.
  std::unique_ptr<float[]> fWork[2];
};

class MorvelPluginClass final
    : public BuiltinEffectClass<MorvelPluginClass, MorvelPlugin, kMorvel_Params> {
 public:
  MorvelPluginClass() : BuiltinEffectClass(kMorvelDescription) {}
};
