#pragma once

#include "Effects/BuiltinEffect.h"
#include "Effects/DelayRing.h"

// "Limiter" and "Noise Gate": a peak follower over both channels, looking 64 frames ahead,
// drives a gain that moves along a half cosine once per sub-block of up to 64 frames and
// is applied to the input delayed by exactly 64 frames. They differ only in the gain law
// and their tables.

inline constexpr long kLimiter_Params = 4;
inline constexpr long kNoisegate_Params = 4;
static_assert(kLimiter_Params == kNoisegate_Params, "the two share one instance shape");

enum class LookAheadGainLaw { kLimit, kGate };

template <LookAheadGainLaw kLaw, class PluginClass>
class LookAheadDynamicsPlugin final : public BuiltinEffectPlugin<kLimiter_Params> {
 public:
  static constexpr long kLookAhead = 64;

  explicit LookAheadDynamicsPlugin(const PluginClass* pluginClass);

  void ProcessFramesAdd(long n) override;
  long LatencyNbFrames() const override { return kLookAhead; }

 private:
  void ProcessSubBlock(long first, long m, float thresholdInv, float level, float attackMs,
                       float releaseMs);
  float Peak(long first, long m) const;

  float fEnvelope = 0.0f;
  float fPrevPeak = 0.0f;
  float fPrevGain = 1.0f;
  DelayRing fRing;
};

class LimiterPluginClass;
class NoisegatePluginClass;

using LimiterPlugin = LookAheadDynamicsPlugin<LookAheadGainLaw::kLimit, LimiterPluginClass>;
using NoisegatePlugin = LookAheadDynamicsPlugin<LookAheadGainLaw::kGate, NoisegatePluginClass>;

class LimiterPluginClass final
    : public BuiltinEffectClass<LimiterPluginClass, LimiterPlugin, kLimiter_Params> {
 public:
  LimiterPluginClass();
};

class NoisegatePluginClass final
    : public BuiltinEffectClass<NoisegatePluginClass, NoisegatePlugin, kNoisegate_Params> {
 public:
  NoisegatePluginClass();
};

extern template class LookAheadDynamicsPlugin<LookAheadGainLaw::kLimit, LimiterPluginClass>;
extern template class LookAheadDynamicsPlugin<LookAheadGainLaw::kGate, NoisegatePluginClass>;
