#pragma once

#include "Effects/BuiltinEffect.h"
#include "Effects/BuiltinModulation.h"
#include "Effects/FrameDelayLine.h"

// "Flanger": a short stereo delay line whose length a sine sweeps, with feedback from the
// delayed signal into the line and a dry/wet mix.

inline constexpr long kFlanger_Params = 4;

class FlangerPlugin final : public BuiltinEffectPlugin<kFlanger_Params> {
 public:
  static constexpr long kLineFrames = 2048;
  // The longest sweep, in frames: with the 3 frames of the shortest delay the read then
  // reaches the frame about to be overwritten.
  static constexpr float kMaxSweepFrames = 2044.0f;

  explicit FlangerPlugin(const VQUEXPluginClass* pluginClass);

  void ProcessFramesAdd(long n) override;

  // Carries no behaviour; kept as the call the constructor makes.
  bool SyncParam(long) { return true; }

 private:
  FrameDelayLine fLine{12};  // 2^12 floats: kLineFrames frames
  BuiltinOscillator fOscillator;
  float fFeedback = 0.0f;
  float fDepth = 0.0f;
  float fMix = 0.0f;
};

class FlangerPluginClass final
    : public BuiltinEffectClass<FlangerPluginClass, FlangerPlugin, kFlanger_Params> {
 public:
  FlangerPluginClass();
};
