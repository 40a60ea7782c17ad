#pragma once

#include <array>
#include <memory>

#include "DSP/DSPM/DSPMSpecMax.h"
#include "Effects/BuiltinEffect.h"

// Spectral distortion: the spectral-distortion core drives, saturates and tilts every bin
// of 1024-point half-overlapping frames; this effect feeds it in blocks of at most 512
// frames, routes the channels and adds the result to the output.

inline constexpr long kSpecMax_Params = 5;

class SpecMaxPlugin final : public BuiltinEffectPlugin<kSpecMax_Params> {
 public:
  static constexpr long kBlock = 512;
  static constexpr int kFrameOrder = 10;

  explicit SpecMaxPlugin(const class SpecMaxPluginClass* pluginClass);
  bool FormatChange() override;
  void ProcessFramesAdd(long n) override;
  // One analysis frame.
  long LatencyNbFrames() const override { return 1L << kFrameOrder; }
  void Reset() override;

  const DSPMSpecMax* Core() const { return fCore.get(); }

 private:
  void SyncSubModulesFromParamCache();
  void ProcessBlock(const float* in, int inChannels, float* out, int outChannels, long m,
                    bool stereo);

  std::unique_ptr<DSPMSpecMax> fCore;
  // Room for one block of interleaved stereo each: the core reads one and writes the other.
  std::array<float, 2 * kBlock> fBuffers[2]{};
  int fSelected = 0;
};

class SpecMaxPluginClass final
    : public BuiltinEffectClass<SpecMaxPluginClass, SpecMaxPlugin, kSpecMax_Params> {
 public:
  SpecMaxPluginClass();
};
