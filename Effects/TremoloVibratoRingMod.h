#pragma once

#include "Effects/BuiltinEffect.h"
#include "Effects/BuiltinModulation.h"
#include "Effects/FrameDelayLine.h"

// Three small oscillator effects: "Tremolo" scales the signal by an oscillating gain,
// "Vibrato" reads it through a delay line whose length an oscillator sweeps, and "Ring
// Modulator" multiplies it by a carrier whose frequency a slow oscillator moves.

inline constexpr long kTremolo_Params = 2;
inline constexpr long kVibrato_Params = 2;
inline constexpr long kRingMod_Params = 4;

class TremoloPlugin final : public BuiltinEffectPlugin<kTremolo_Params> {
 public:
  explicit TremoloPlugin(const VQUEXPluginClass* pluginClass);

  void ProcessFramesAdd(long n) override;

 private:
  BuiltinOscillator fOscillator;
  float fStep = 0.0f;
  float fDepth = 0.0f;
};

class TremoloPluginClass final
    : public BuiltinEffectClass<TremoloPluginClass, TremoloPlugin, kTremolo_Params> {
 public:
  TremoloPluginClass();
};

class VibratoPlugin final : public BuiltinEffectPlugin<kVibrato_Params> {
 public:
  static constexpr long kLineFrames = 2048;
  static constexpr float kMaxSweepFrames = 2044.0f;

  explicit VibratoPlugin(const VQUEXPluginClass* pluginClass);

  void ProcessFramesAdd(long n) override;

 private:
  FrameDelayLine fLine{12};  // 2^12 floats: kLineFrames frames
  BuiltinOscillator fOscillator;
  float fDepth = 0.0f;
};

class VibratoPluginClass final
    : public BuiltinEffectClass<VibratoPluginClass, VibratoPlugin, kVibrato_Params> {
 public:
  VibratoPluginClass();
};

class RingModPlugin final : public BuiltinEffectPlugin<kRingMod_Params> {
 public:
  explicit RingModPlugin(const VQUEXPluginClass* pluginClass);

  void ProcessFramesAdd(long n) override;

 private:
  BuiltinOscillator fCarrier;
  BuiltinOscillator fLfo;
};

class RingModPluginClass final
    : public BuiltinEffectClass<RingModPluginClass, RingModPlugin, kRingMod_Params> {
 public:
  RingModPluginClass();
};
