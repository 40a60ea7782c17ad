#pragma once

#include <cmath>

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

  // The sweep oscillator's length, which every call brings back to 1.
  double OscillatorAmplitude() const { return std::hypot(fX, fY); }

 private:
  BuiltinStereoFrame ProcessFrame(float l, float r, float wetScale);

  // The oscillator and the gliding values are kept in double precision: in single
  // precision a glide of 0.0001 per frame stops short of a delay of thousands of frames,
  // and tap positions that large would lose the fine fractions the interpolation needs.
  const double fMaxDepth = 9600.0;
  const double fMaxDelay = 9600.0;
  double fX = 1.0;
  double fY = 0.0;
  double fStepCos = 0.0;
  double fStepSin = 0.0;
  FrameDelayLine fLine{16};
  OrthoSection fContour;
  double fHalfDepth = 1.0, fHalfDepthTarget = 1.0;
  double fDelay = 1.0, fDelayTarget = 1.0;
  double fMix = 0.0, fMixTarget = 0.0;
};

class ChorusPluginClass final
    : public BuiltinEffectClass<ChorusPluginClass, ChorusPlugin, kChorus_Params> {
 public:
  ChorusPluginClass();
};
