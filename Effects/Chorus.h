#pragma once

#include "Effects/BuiltinEffect.h"
#include "Effects/BuiltinEffectIO.h"
#include "Effects/FrameDelayLine.h"
#include "Effects/OrthoSection.h"

// Mixes the input with copies read from a delay line at positions swept in quadrature by
// a sine oscillator (cosine left, sine right), with a little fixed-tap feedback and a
// low-pass contour on the wet signal.
inline constexpr long kChorus_Params = 5;

class ChorusPlugin final : public BuiltinEffectPlugin<kChorus_Params> {
 public:
  explicit ChorusPlugin(const class ChorusPluginClass* pluginClass);

  void ProcessFramesAdd(long n) override;

 private:
  BuiltinStereoFrame ProcessFrame(float l, float r, float wetScale);

  const float fMaxDepth = 9600.0f;
  const float fMaxDelay = 9600.0f;
  float fX = 1.0f;
  float fY = 0.0f;
  float fStepCos = 0.0f;
  float fStepSin = 0.0f;
  FrameDelayLine fLine{16};
  OrthoSection fContour;
  float fHalfDepth = 1.0f, fHalfDepthTarget = 1.0f;
  float fDelay = 1.0f, fDelayTarget = 1.0f;
  float fMix = 0.0f, fMixTarget = 0.0f;
};

class ChorusPluginClass final
    : public BuiltinEffectClass<ChorusPluginClass, ChorusPlugin, kChorus_Params> {
 public:
  ChorusPluginClass();
};
