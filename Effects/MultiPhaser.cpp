#include "Effects/MultiPhaser.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "DSP/DSPM/DSPMDenormal.h"
#include "Effects/BuiltinEffectIO.h"

namespace {

constexpr QUEXParamInfo kMultiPhaserParams[kMultiPhaser_Params] = {
    {"Depth (%)", kUnitPercent, -200.0f, 200.0f, -200.0f, 200.0f, 50.0f, 0, nullptr},
    {"Width (Hz)", kUnitHertz, 1.0f, 5000.0f, 1.0f, 5000.0f, 50.0f, 0, nullptr},
    {"Gain (dB)", kUnitDecibel, -50.0f, 50.0f, -15.0f, 15.0f, 0.0f, 0, nullptr},
    {"LFO 1 Frequency (Hz)", kUnitSignedHertz, -100.0f, 100.0f, -0.1f, 0.1f, 0.1f, 0, nullptr},
    {"LFO 2 Frequency (Hz)", kUnitSignedHertz, -100.0f, 100.0f, -0.2f, 0.2f, 0.11f, 0, nullptr},
    {"LFO 3 Frequency (Hz)", kUnitSignedHertz, -100.0f, 100.0f, -1.0f, 1.0f, 0.13f, 0, nullptr},
    {"LFO 4 Frequency (Hz)", kUnitSignedHertz, -100.0f, 100.0f, -0.0f, 5.0f, 0.15f, 0, nullptr},
    {"LFO 5 Frequency (Hz)", kUnitSignedHertz, -100.0f, 100.0f, -0.0f, 7.0f, 0.17f, 0, nullptr},
    {"LFO 6 Frequency (Hz)", kUnitSignedHertz, -100.0f, 100.0f, -0.0f, 10.0f, 0.19f, 0, nullptr},
    {"LFO 7 Frequency (Hz)", kUnitSignedHertz, -100.0f, 100.0f, -0.0f, 20.0f, 0.23f, 0, nullptr},
    {"LFO 8 Frequency (Hz)", kUnitSignedHertz, -100.0f, 100.0f, -0.0f, 30.0f, 0.27f, 0, nullptr},
};

constexpr BuiltinEffectDescription<kMultiPhaser_Params> kMultiPhaserDescription{
    "MultiPhaser", "kMultiPhaser_Params", kMultiPhaserParams, {}, true};

constexpr float kSmoothing = 0.001f;
constexpr float kKeep = 0.999f;
constexpr long kGain = 2;
constexpr long kFirstLfo = 3;

}  // namespace

MultiPhaserPlugin::MultiPhaserPlugin(const VQUEXPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, kMultiPhaserDescription) {}

float MultiPhaserPlugin::RunChain(Chain& chain, float x, float r, bool sines) const {
  const float r2 = r * r;
  float u = x;
  for (long k = 0; k < kSections; ++k) {
    const float b = -2.0f * r * (sines ? fOscillators[k].s : fOscillators[k].c);
    Section& section = chain[k];
    const float w = u - b * section.w1 - r2 * section.w2;
    u = r2 * w + b * section.w1 + section.w2;
    section.w2 = section.w1;
    section.w1 = w;
  }
  return u;
}

void MultiPhaserPlugin::ProcessFramesAdd(long n) {
  const auto p = SafeParams();
  std::array<float, kSections> stepTargets;
  for (long k = 0; k < kSections; ++k) {
    const float hz = std::clamp(p[kFirstLfo + k], -100.0f, 100.0f);
    stepTargets[k] = hz * 2.0f * std::numbers::pi_v<float> / fSampleRate;
  }
  const float depthTarget = std::clamp(p[0], -200.0f, 200.0f) / 100.0f;
  const float width = std::clamp(p[1], 1.0f, 5000.0f);
  const float radiusTarget = std::exp(-width * std::numbers::pi_v<float> / fSampleRate);
  const float gainTarget = BuiltinDecibelsToGain(p[kGain]);
  if (n <= 0) {
    return;
  }
  BuiltinAddStereoFrames(*this, n, [&](float left, float right) {
    const float xLeft = left + fFeedback * fPreviousLeft;
    const float xRight = right + fFeedback * fPreviousRight;
    const float yLeft = RunChain(fLeft, xLeft, fRadius, false);
    const float yRight = RunChain(fRight, xRight, fRadius, true);
    const BuiltinStereoFrame out{fGain * 0.5f * (xLeft + fDepth * yLeft),
                                 fGain * 0.5f * (xRight + fDepth * yRight)};
    fPreviousLeft = yLeft;
    fPreviousRight = yRight;
    for (long k = 0; k < kSections; ++k) {
      fOscillators[k].Advance(fSteps[k]);
    }
    fGain = kSmoothing * gainTarget + kKeep * fGain;
    fDepth = kSmoothing * depthTarget + kKeep * fDepth;
    fRadius = kSmoothing * radiusTarget + kKeep * fRadius;
    for (long k = 0; k < kSections; ++k) {
      fSteps[k] = kSmoothing * stepTargets[k] + kKeep * fSteps[k];
    }
    fFeedback = kKeep * fFeedback;
    return out;
  });
  for (Chain* chain : {&fLeft, &fRight}) {
    for (Section& section : *chain) {
      section.w1 = DSPMFlushTiny(section.w1);
      section.w2 = DSPMFlushTiny(section.w2);
    }
  }
  fPreviousLeft = DSPMFlushTiny(fPreviousLeft);
  fPreviousRight = DSPMFlushTiny(fPreviousRight);
  fFeedback = DSPMFlushTiny(fFeedback);
}

MultiPhaserPluginClass::MultiPhaserPluginClass() : BuiltinEffectClass(kMultiPhaserDescription) {}
