#pragma once

#include "Effects/BuiltinEffect.h"
#include "Effects/DelayRing.h"

// "Multi Delay": the dry signal mixed with three stereo taps of one delay line, A and B at
// their own delays and C at the sum of both, each with its own level; no feedback. Gains
// ramp across each call and taps crossfade to new delays, as in Single Delay.

inline constexpr long kMultiDelay_Params = 6;

class MultiDelayPluginClass;

class MultiDelayPlugin final : public BuiltinEffectPlugin<kMultiDelay_Params> {
 public:
  enum Parameter : long { kMix, kDelayA, kDelayB, kLevelA, kLevelB, kLevelC };

  explicit MultiDelayPlugin(const MultiDelayPluginClass* pluginClass);

  bool FormatChange() override;
  void ProcessFramesAdd(long n) override;
  void Reset() override;

 private:
  DelayRing fRing;
  float fPrevDelayA = 0.0f;
  float fPrevDelayB = 0.0f;
  float fPrevWet = 0.0f;
  float fPrevGainA = 0.0f;
  float fPrevGainB = 0.0f;
  float fPrevGainC = 0.0f;
};

class MultiDelayPluginClass final
    : public BuiltinEffectClass<MultiDelayPluginClass, MultiDelayPlugin, kMultiDelay_Params> {
 public:
  MultiDelayPluginClass();
};
