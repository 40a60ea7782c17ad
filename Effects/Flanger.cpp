/*
 * Mixes the input with a copy of itself, read from a stereo delay line at a distance that an
 * oscillator keeps moving. For each frame the callback reads the delayed pair, writes input plus
 * feedback into the line, advances the oscillator and returns the mix. Feedback, depth and mix
 * creep towards targets taken once per call, and their values, like the oscillator and the line,
 * carry over to the next call.
 */
#include "Effects/Flanger.h"

#include <algorithm>

#include "DSP/DSPM/DSPMDenormal.h"
#include "Effects/BuiltinEffectIO.h"

namespace {

using S = QUEXRuroVudoriParamState;

constexpr QUEXParamInfo kFlangerParams[kFlanger_Params] = {
    {"Rate (Hz)", kUnitHertz, 0.0f, 20.0f, 0.0f, 20.0f, 0.2f, 0, nullptr},
    {"Feedback (%)", kUnitPercent, -100.0f, 100.0f, -100.0f, 100.0f, 62.0f, 0, nullptr},
    {"Depth (ms)", kUnitMillisecond, 0.0f, 50.0f, 0.0f, 20.0f, 3.0f, 0, nullptr},
    {"Mix (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 100.0f, 0, nullptr},
};

constexpr BuiltinFactoryPreset<kFlanger_Params> kFlangerPresets[] = {
    {"Classic",
     {S{0.075f, 0.05f, 0.5f, 2}, S{50.0f, 0.0f, 90.0f, 0}, S{4.0f, 2.0f, 5.0f, 1},
      S{50.0f, 0.0f, 100.0f, 0}},
     0.681579f, 0.199301f, 1.0f},
    {"Pipe",
     {S{0.05f, 0.05f, 0.5f, 2}, S{-78.64865f, -90.0f, 0.0f, 0}, S{2.0f, 2.0f, 6.0f, 1},
      S{50.0f, 0.0f, 100.0f, 0}},
     0.0f, 0.0f, 1.0f},
    {"Sputter",
     {S{5.0f, 2.0f, 20.0f, 2}, S{60.0f, 0.0f, 90.0f, 0}, S{25.0f, 2.0f, 50.0f, 1},
      S{50.0f, 0.0f, 100.0f, 0}},
     0.460526f, 0.346154f, 1.0f},
    {"Oooh scary",
     {S{7.0f, 2.0f, 20.0f, 0}, S{0.0f, -20.0f, 20.0f, 0}, S{5.0f, 2.0f, 10.0f, 1},
      S{70.0f, 0.0f, 100.0f, 2}},
     0.384211f, 0.716783f, 1.0f},
    {"Feedback detune",
     {S{0.25f, 0.125f, 2.0f, 0}, S{30.209795f, -90.0f, 90.0f, 2}, S{22.0f, 0.25f, 30.0f, 1},
      S{55.855858f, 0.0f, 100.0f, 0}},
     0.736842f, 0.667832f, 1.0f},
    {"Watery loop",
     {S{14.0f, 10.0f, 20.0f, 1}, S{-80.0f, -90.0f, -60.0f, 0}, S{0.275f, 0.125f, 1.0f, 2},
      S{50.0f, 0.0f, 100.0f, 0}},
     0.492105f, 0.195804f, 1.0f},
    {"Jump around",
     {S{0.125f, 0.0f, 2.0f, 1}, S{65.0f, -95.0f, 95.0f, 2}, S{25.0f, 0.0f, 50.0f, 0},
      S{100.0f, 0.0f, 100.0f, 0}},
     0.5f, 0.84965f, 1.0f},
};

constexpr BuiltinEffectDescription<kFlanger_Params> kFlangerDescription{
    "Flanger", "kFlanger_Params", kFlangerParams, kFlangerPresets};

// Depth in milliseconds times the sample rate times this is the sweep as a fraction of its
// longest (the single-precision value nearest to 1 / 2048000).
constexpr float kDepthScale = 4.882813e-07f;

// Feedback is held just inside unity: at unity the loop integrates whatever DC the input
// carries and the line grows without end.
constexpr float kMaxFeedback = 0.99f;

// The two weights add up to 1, so a value settles on its target without overshoot. It closes 1% of
// the gap per frame, about 63% after 100 frames.
constexpr float kFlangerSmoothing = 0.01f;
constexpr float kFlangerKeep = 0.99f;

}  // namespace

FlangerPlugin::FlangerPlugin(const VQUEXPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, kFlangerDescription) {
  SyncParam(-1);
}

void FlangerPlugin::ProcessFramesAdd(long n) {
  const auto p = SafeParams();
  const float feedbackTarget = std::clamp(p[1] / 100.0f, -kMaxFeedback, kMaxFeedback);
  // For 3 ms at 44100 Hz this is 3 * 44100 / 2048000 = 0.065 of the sweep, or about 132 frames.
  // The clamp keeps the read inside the line; at that rate it takes hold from about 46.4 ms.
  const float depthTarget =
      std::clamp(p[2] * fSampleRate * kDepthScale, 0.0f, 1.0f) * kMaxSweepFrames;
  const float mixTarget = std::clamp(p[3] / 100.0f, 0.0f, 1.0f);
  const float step = BuiltinRateStep(p[0], fSampleRate);
  if (n <= 0) {
    return;
  }
  // Local copies: stores into the output buffer then cannot force reloads of the state.
  BuiltinOscillator oscillator = fOscillator;
  float feedback = fFeedback;
  float depth = fDepth;
  float mix = fMix;
  BuiltinAddStereoFrames(*this, n, [&](float left, float right) {
    // The oscillator's -1 to 1 is mapped to 0 to 1, so the delay runs from 3 to depth + 3 frames.
    // The whole part picks a frame and the fraction blends it with its older neighbour.
    const float d = depth * (0.5f * oscillator.c + 0.5f) + 3.0f;
    const uint32_t i = static_cast<uint32_t>(d);
    const float f = d - static_cast<float>(i);
    // Distances count from the frame about to be written, two floats after the newest. At the
    // longest delay, 2,047 frames, the older neighbour is that very slot, so both taps must be
    // read before Write replaces it.
    const uint32_t next = fLine.WriteIndex() + 2;
    const float yLeft = fLine.Tap(next, i, f, 0);
    const float yRight = fLine.Tap(next, i, f, 1);
    fLine.Write(DSPMFlushTiny(left + feedback * yLeft), DSPMFlushTiny(right + feedback * yRight));
    oscillator.Advance(step);
    const BuiltinStereoFrame out{(1.0f - mix) * left + mix * yLeft,
                                 (1.0f - mix) * right + mix * yRight};
    feedback = kFlangerSmoothing * feedbackTarget + kFlangerKeep * feedback;
    depth = kFlangerSmoothing * depthTarget + kFlangerKeep * depth;
    mix = kFlangerSmoothing * mixTarget + kFlangerKeep * mix;
    return out;
  });
  // Without storing the copies back, the next call would repeat the sweep and the smoothing from
  // the old state.
  fOscillator = oscillator;
  fFeedback = feedback;
  fDepth = depth;
  fMix = mix;
}

FlangerPluginClass::FlangerPluginClass() : BuiltinEffectClass(kFlangerDescription) {}
