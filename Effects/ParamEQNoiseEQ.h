#pragma once

#include <cstdint>

#include "Effects/BuiltinEffect.h"
#include "Effects/BuiltinOrthoFilter.h"

// "Parametric EQ" boosts or cuts a band around a centre frequency with the peaking form of
// the two-pole filter; "Noise Generator" passes its input through and adds stereo white
// noise shaped by the same peaking filter.

inline constexpr long kParamEQ_Params = 3;
inline constexpr long kNoiseEQ_Params = 4;

class ParamEQPlugin final : public BuiltinEffectPlugin<kParamEQ_Params> {
 public:
  explicit ParamEQPlugin(const VQUEXPluginClass* pluginClass);

  void ProcessFramesAdd(long n) override;

 private:
  BuiltinOrthoFilter fFilter;
};

class ParamEQPluginClass final
    : public BuiltinEffectClass<ParamEQPluginClass, ParamEQPlugin, kParamEQ_Params> {
 public:
  ParamEQPluginClass();
};

// The noise source: a 32-bit linear congruential generator whose low 31 bits, centred,
// give a sample in [-1, 1).
struct NoiseEQGenerator {
  static constexpr uint32_t kFirstSeed = 307;

  uint32_t seed = kFirstSeed;

  float Next() {
    const int32_t centred = static_cast<int32_t>(seed & 0x7fffffffu) - (1 << 30);
    seed = seed * 435898247u + 382842987u;
    return static_cast<float>(centred) * (1.0f / 1073741824.0f);
  }
};

class NoiseEQPlugin final : public BuiltinEffectPlugin<kNoiseEQ_Params> {
 public:
  explicit NoiseEQPlugin(const VQUEXPluginClass* pluginClass);

  void ProcessFramesAdd(long n) override;

 private:
  BuiltinOrthoFilter fFilter;
  NoiseEQGenerator fNoise;
};

class NoiseEQPluginClass final
    : public BuiltinEffectClass<NoiseEQPluginClass, NoiseEQPlugin, kNoiseEQ_Params> {
 public:
  NoiseEQPluginClass();
};
