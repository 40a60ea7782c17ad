#pragma once

#include <array>

#include "Effects/BuiltinEffect.h"
#include "Effects/SideHighPass.h"

// Pseudo-stereo from any input: a delayed, high-passed copy of the mono sum is added to
// the left channel and taken from the right, so the mono sum of the output is the input.
// The delay is counted in frames (up to 4,095), whatever the sample rate.

inline constexpr long kQuasiStereo_Params = 3;

class QuasiStereoPlugin final : public BuiltinEffectPlugin<kQuasiStereo_Params> {
 public:
  static constexpr int kBufferLength = 4096;

  explicit QuasiStereoPlugin(const class QuasiStereoPluginClass* pluginClass);
  void ProcessFramesAdd(long n) override;

 private:
  std::array<float, kBufferLength> fBuffer{};
  int fWriteIndex = 0;
  float fDelay = 10.0f;
  float fDepth = 0.5f;
  SideHighPass fFilter;
};

class QuasiStereoPluginClass final
    : public BuiltinEffectClass<QuasiStereoPluginClass, QuasiStereoPlugin, kQuasiStereo_Params> {
 public:
  QuasiStereoPluginClass();
};
