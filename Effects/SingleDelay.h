#pragma once

#include "Effects/BuiltinEffect.h"
#include "Effects/DelayRing.h"

// "Single Delay": the dry signal mixed with one stereo tap of a delay line, no feedback.
// Gains ramp across each call; a new delay crossfades from the old tap to the new one
// across the call instead of gliding.

inline constexpr long kSingleDelay_Params = 2;

class SingleDelayPluginClass;

class SingleDelayPlugin final : public BuiltinEffectPlugin<kSingleDelay_Params> {
 public:
  enum Parameter : long { kMix, kDelay };

  explicit SingleDelayPlugin(const SingleDelayPluginClass* pluginClass);

  bool FormatChange() override;
  void ProcessFramesAdd(long n) override;
  void Reset() override;

 private:
  DelayRing fRing;
  float fPrevWet = 0.0f;
  float fPrevDelay = 0.0f;
};

class SingleDelayPluginClass final
    : public BuiltinEffectClass<SingleDelayPluginClass, SingleDelayPlugin, kSingleDelay_Params> {
 public:
  SingleDelayPluginClass();
};
