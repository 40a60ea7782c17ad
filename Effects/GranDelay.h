#pragma once

#include <cstdint>

#include "Effects/AdditiveRandom.h"
#include "Effects/BuiltinEffect.h"
#include "Effects/DelayRing.h"

// "GranuDelay": a feedback delay whose delay is drawn anew for every grain. During a grain
// the read position crossfades from the previous grain's delay to the new one; Modulation
// spreads the drawn delays from Delay down towards 0.

inline constexpr long kGranDelay_Params = 5;

class GranDelayPluginClass;

class GranDelayPlugin final : public BuiltinEffectPlugin<kGranDelay_Params> {
 public:
  enum Parameter : long { kMix, kDelay, kGrainSize, kModulation, kFeedback };

  explicit GranDelayPlugin(const GranDelayPluginClass* pluginClass);

  bool FormatChange() override;
  void ProcessFramesAdd(long n) override;
  void Reset() override;

 private:
  // Starts the next grain: its length and delay from the cache as it is now.
  void NewGrain(float modulation);

  DelayRing fRing;
  AdditiveRandom fRandom;
  float fCurrentDelay = 10.0f;
  float fPreviousDelay = 10.0f;
  float fPrevWet = 0.0f;
  int32_t fCounter = 0;
  int32_t fLength = 64;
  // Crossfade position inside the grain and its step per frame.
  float fPos = 0.0f;
  float fPosStep = 0.0f;
};

class GranDelayPluginClass final
    : public BuiltinEffectClass<GranDelayPluginClass, GranDelayPlugin, kGranDelay_Params> {
 public:
  GranDelayPluginClass();
};
