/*
 * Produces a stereo echo in which the delay itself moves a little on each frame, so a changed
 * setting bends the pitch of the repeats. ProcessFramesAdd derives targets and a glide factor from
 * the settings, and Run steps delay, feedback and mix towards them while it reads and refills the
 * line. All three are saved at the end of a block, so a glide can span many blocks. The line has a
 * fixed size, and the delay is limited to fit it.
 */
#include "Effects/EchoTranz.h"

#include <cmath>

#include "DSP/DSPM/DSPMDenormal.h"
#include "Effects/BuiltinEffectIO.h"

namespace {

constexpr QUEXParamInfo kEchoTranzParams[kEchoTranz_Params] = {
    {"Delay (ms)", kUnitMillisecond, 0.0f, 3000.0f, 0.0f, 3000.0f, 1000.0f, 0, nullptr},
    {"Feedback (%)", kUnitPercent, -100.0f, 100.0f, -100.0f, 100.0f, 62.0f, 0, nullptr},
    {"Smoothness (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 0.5f, 0, nullptr},
    {"Mix (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 50.0f, 0, nullptr},
};

constexpr BuiltinFactoryPreset<kEchoTranz_Params> kEchoTranzPresets[] = {
    {"Subtle Detune",
     {{{1000.0f, 1000.0f, 3000.0f, 2}, {50.0f, -50.0f, 50.0f, 0}, {80.0f, 80.0f, 100.0f, 1},
       {50.0f, 0.0f, 100.0f, 0}}},
     0.0f, 0.0f, 1.0f},
    {"Heavy Detune",
     {{{1000.0f, 1000.0f, 3000.0f, 2}, {50.0f, -50.0f, 50.0f, 0}, {80.0f, 60.0f, 80.0f, 1},
       {52.25225f, 0.0f, 100.0f, 0}}},
     1.0f, 0.0f, 1.0f},
    {"Glitch Delay",
     {{{3000.0f, 1000.0f, 3000.0f, 2}, {50.0f, -50.0f, 50.0f, 0}, {60.0f, 30.0f, 60.0f, 1},
       {50.0f, 0.0f, 100.0f, 0}}},
     1.0f, 1.0f, 1.0f},
    {"Jagged Comb",
     {{{1.0f, 1.0f, 20.0f, 2}, {70.0f, -90.0f, 90.0f, 0}, {60.0f, 20.0f, 80.0f, 1},
       {50.0f, 0.0f, 100.0f, 0}}},
     0.665789f, 0.0f, 1.0f},
    {"Zipper",
     {{{50.0f, 5.0f, 50.0f, 2}, {70.0f, -90.0f, 90.0f, 0}, {40.0f, 10.0f, 40.0f, 1},
       {50.0f, 0.0f, 100.0f, 0}}},
     1.0f, 1.0f, 1.0f},
};

// This is 2^18 frames at every sample rate, so the class overrides no FormatChange;
// kMaxDelayFrames must stay below this number.
constexpr uint32_t kEchoTranzLineFrames = 262144;

}  // namespace

constexpr BuiltinEffectDescription<kEchoTranz_Params> kEchoTranzDescription{
    "EchoTranz", "kEchoTranz_Params", kEchoTranzParams, kEchoTranzPresets, true};

EchoTranzPlugin::EchoTranzPlugin(const VQUEXPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, kEchoTranzDescription), fLine(kEchoTranzLineFrames) {
  // In ms, like the setting, and in place of the table's 1000: 132.3 frames at 44100 Hz.
  SetParamValue(kDelay, 3.0f);
}

void EchoTranzPlugin::Reset() {
  fLine.Clear();
  fMix = 0.0f;
  VQUEXPlugin::Reset();
}

void EchoTranzPlugin::ProcessFramesAdd(long n) {
  if (n <= 0) {
    return;
  }
  const auto p = Params();
  const float targetFeedback = BuiltinClamp(p[kFeedback] / 100.0f, -1.0f, 1.0f);
  // At 44100 Hz, 3000 ms is 132300 frames and fits; at 96000 Hz it would be 288000 and is cut to
  // 262142.5. At the other end, 0 ms becomes 3 frames.
  const float targetDelay =
      BuiltinClamp(p[kDelay] * fSampleRate * 0.001f, kMinDelayFrames, kMaxDelayFrames);
  const float targetMix = BuiltinClamp(p[kMix] / 100.0f, 0.0f, 1.0f);
  // The scale is logarithmic: 0 % gives 1, so the delay arrives after one frame, 50 % gives 0.001
  // and 100 % gives 0.000001 of the way per frame.
  const float glide = std::pow(10.0f, -6.0f * BuiltinClamp(p[kSmoothness] / 100.0f, 0.0f, 1.0f));
  BuiltinWithFrameIO(*this, [&](auto io) {
    Run<decltype(io)>(n, targetDelay, targetFeedback, targetMix, glide);
  });
}

// Each frame reads at the delay it starts with, then moves the delay, feedback and mix
// one step towards their targets; the output uses the mix the frame started with.
template <class IO>
void EchoTranzPlugin::Run(long n, float targetDelay, float targetFeedback, float targetMix,
                          float glide) {
  const float* in = fInBufferPtr[0];
  float* out = fOutBufferPtr[0];
  const float keep = 1.0f - glide;
  float delay = fDelay;
  float feedback = fFeedback;
  float mix = fMix;
  uint32_t w = fLine.fWriteIndex;
  for (long k = 0; k < n; ++k) {
    const float inL = IO::In(in, k, 0);
    const float inR = IO::In(in, k, 1);
    const uint32_t i = static_cast<uint32_t>(delay);
    const float f = delay - static_cast<float>(i);
    const BuiltinStereoPair d = fLine.TapFrame(w, i, f);
    const float dL = d.left;
    const float dR = d.right;
    delay = keep * delay + glide * targetDelay;
    // The store comes before the step of w, so between frames w marks the next slot to write, and
    // the read above happens before that slot is refilled. Swapping the two lines would shift
    // every delay by a frame.
    fLine.Store(w, DSPMFlushTiny(inL + feedback * dL), DSPMFlushTiny(inR + feedback * dR));
    w += 2;
    feedback = 0.99f * feedback + 0.01f * targetFeedback;
    const float m = mix;
    mix = 0.99f * mix + 0.01f * targetMix;
    IO::Add(out, k, 0, IO::kWetScale * ((1.0f - m) * inL + m * dL));
    IO::Add(out, k, 1, IO::kWetScale * ((1.0f - m) * inR + m * dR));
  }
  fLine.fWriteIndex = w;
  fDelay = delay;
  // A value gliding to 0 by 1 % per frame only shrinks and does not land there, so tiny remainders
  // are cleared once per block.
  fFeedback = DSPMFlushTiny(feedback);
  fMix = DSPMFlushTiny(mix);
}
