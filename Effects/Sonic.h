#pragma once

#include <cstdint>

#include "Effects/BuiltinEffect.h"

// Lowers the resolution of the signal in time (sample and hold at a chosen rate) and in
// amplitude (re-quantised to a bit depth; a fractional depth blends the two neighbouring
// whole depths). Fully wet.

inline constexpr long kSonic_Params = 2;

class SonicPlugin final : public BuiltinEffectPlugin<kSonic_Params> {
 public:
  explicit SonicPlugin(const class SonicPluginClass* pluginClass);
  void ProcessFramesAdd(long n) override;

  // A sample to a signed 16-bit value: x × 32768 truncated, saturated to the 16-bit range
  // (NaN gives 0).
  static int32_t ToSixteenBits(float x);
  // v kept to `bits` bits (0 to 16) plus the fraction towards bits + 1, in 16-bit units:
  // rounded to the nearest step of that depth, symmetrically about zero (0 stays 0, and -v
  // gives the negated result of v). One bit gives -32768, 0 or
  // +32768.
  static float Quantise(int32_t v, int bits, float fraction);

 private:
  float fPhase = 0.0f;
  float fHeldLeft = 0.0f;
  float fHeldRight = 0.0f;
};

class SonicPluginClass final
    : public BuiltinEffectClass<SonicPluginClass, SonicPlugin, kSonic_Params> {
 public:
  SonicPluginClass();
};
