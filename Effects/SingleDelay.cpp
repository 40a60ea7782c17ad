/*
 * Mixes the input with one delayed stereo tap. FormatChange fits the ring to the sample rate
 * before processing. Each call then moves from the wet gain and delay kept by the last call to the
 * new targets, and stores those targets for the next one. The ring is written once per frame,
 * after it has been read.
 */
#include "Effects/SingleDelay.h"

#include "Effects/BuiltinEffectIO.h"
#include "Effects/DelayMixRamp.h"

namespace {

constexpr float kSingleMaxDelayMs = 4000.0f;

constexpr QUEXParamInfo kSingleDelayParams[kSingleDelay_Params] = {
    {"Mix (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 50.0f, 0, nullptr},
    {"Delay (ms)", kUnitMillisecond, 0.0f, 4000.0f, 0.0f, 4000.0f, 2000.0f, 0, nullptr},
};

constexpr BuiltinFactoryPreset<kSingleDelay_Params> kSingleDelayPresets[] = {
    {"120 BPM 1", {{{50.0f, 0.0f, 100.0f, 2}, {120.0f, 120.0f, 130.0f, 1}}}, 0.0f, 0.5f, 1.0f},
    {"120 BPM 2", {{{50.0f, 0.0f, 100.0f, 2}, {375.0f, 372.0f, 385.0f, 1}}}, 0.0f, 0.5f, 1.0f},
    {"120 BPM 3", {{{50.0f, 0.0f, 100.0f, 2}, {255.0f, 250.0f, 260.0f, 1}}}, 0.0f, 0.5f, 1.0f},
    {"Comb", {{{50.0f, 0.0f, 100.0f, 2}, {1.0f, 1.0f, 20.0f, 1}}}, 0.0f, 0.5f, 1.0f},
    {"Long Delay", {{{50.0f, 0.0f, 100.0f, 2}, {2000.0f, 0.0f, 4000.0f, 1}}}, 0.5f, 0.5f, 1.0f},
};

constexpr BuiltinEffectDescription<kSingleDelay_Params> kSingleDelayDescription{
    "Single Delay", "kSingleDelay_Params", kSingleDelayParams, kSingleDelayPresets};

// 384,000 floats: 2^19, over four seconds of stereo frames at 48 kHz.
constexpr uint32_t kSingleRingFloats = 384000;

}  // namespace

SingleDelayPluginClass::SingleDelayPluginClass() : BuiltinEffectClass(kSingleDelayDescription) {}

SingleDelayPlugin::SingleDelayPlugin(const SingleDelayPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, kSingleDelayDescription), fRing(kSingleRingFloats) {}

bool SingleDelayPlugin::FormatChange() {
  // At 48 kHz this asks for 48 × 4000 + 1 = 192001, the largest delayTarget the processing call
  // can produce there.
  fRing.EnsureReach(fSampleRate / 1000.0 * kSingleMaxDelayMs + 1.0);
  return true;
}

void SingleDelayPlugin::Reset() {
  fRing.Clear();
  // The wet gain restarts from 0 and ramps up over the next call, while fPrevDelay is left as it
  // was.
  fPrevWet = 0.0f;
}

void SingleDelayPlugin::ProcessFramesAdd(long n) {
  if (n <= 0) {
    return;
  }
  const auto p = Params();
  const float wetTarget = BuiltinClamp(p[kMix], 0.0f, 100.0f) * 0.01f;
  const float delayTarget =
      (fSampleRate / 1000.0f) * BuiltinClamp(p[kDelay], 0.0f, kSingleMaxDelayMs) + 1.0f;
  const float delayPrevious = fPrevDelay;
  // pos takes the values 0, 1/n and so on up to (n − 1)/n, so for n = 4 it ends at 0.75 and the
  // next call starts from this call's target. The early return keeps n above 0 for this division.
  const float inv = 1.0f / static_cast<float>(n);
  DelayMixRamp mix(fPrevWet, wetTarget, inv);
  float pos = 0.0f;
  // Both taps are read before the frame is written, so the tap lies delay + 1 frames back.
  // The output factor of a mono output applies to the dry part as well, so Mix 0 passes a
  // mono signal at unity.
  BuiltinAddStereoFrames(*this, n, [&](float left, float right) {
    mix.Advance();
    const BuiltinStereoFrame tap = DelayCrossfadeRead(fRing, delayPrevious, delayTarget, pos);
    fRing.Write(left, right);
    pos += inv;
    return BuiltinStereoFrame{tap.left * mix.wet + left * mix.dry,
                              tap.right * mix.wet + right * mix.dry};
  });
  fPrevWet = wetTarget;
  fPrevDelay = delayTarget;
}
