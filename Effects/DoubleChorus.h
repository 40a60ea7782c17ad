#pragma once

#include "Effects/BuiltinEffect.h"
#include "Effects/StereoDelayLine.h"

// "Double Chorus": two modulated voices per channel. Two sine oscillators sweep four delay
// taps, the cosine taps on the left and the sine taps on the right, so the sides move in
// quadrature; two width controls spread the voices apart in depth and in rate.

constexpr long kDoubleChorus_Params = 5;

extern const BuiltinEffectDescription<kDoubleChorus_Params> kDoubleChorusDescription;

class DoubleChorusPlugin final : public BuiltinEffectPlugin<kDoubleChorus_Params> {
 public:
  enum Param : long { kFrequency, kDepth, kDelayWidth, kPitchWidth, kMix };

  // The deepest sweep in frames; a tap reaches twice this plus two frames back.
  static constexpr float kMaxDepth = 32768.0f;

  explicit DoubleChorusPlugin(const VQUEXPluginClass* pluginClass);

  void ProcessFramesAdd(long n) override;

  double SmoothedDepth(int voice) const { return fDepth[voice]; }
  double VoiceGain() const { return fGain; }

 private:
  // A unit phasor and its rotation per frame.
  struct Oscillator {
    float c = 1.0f;
    float s = 0.0f;
    float stepCos = 1.0f;
    float stepSin = 0.0f;
  };

  template <class IO>
  void Run(long n, const double targetDepth[2], double targetGain);

  StereoDelayLine fLine;
  Oscillator fOsc[2];
  // Glides of 1/10000 per frame: in single precision they would stall short of their
  // targets (a full mix would keep a dry trace, a deep sweep would stop ten frames short).
  double fDepth[2] = {1.0, 1.0};
  double fGain = 0.0;
};

class DoubleChorusPluginClass final
    : public BuiltinEffectClass<DoubleChorusPluginClass, DoubleChorusPlugin, kDoubleChorus_Params> {
 public:
  DoubleChorusPluginClass() : BuiltinEffectClass(kDoubleChorusDescription) {}
};
