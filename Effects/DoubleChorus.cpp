/*
 * Adds two modulated voices to the dry signal, both read from one stereo delay line by their own
 * rotating oscillator, cosine for left and sine for right. Each call derives the oscillator steps
 * and the target depths and gain once, then hands the frame loop to Run in the variant matching
 * the channel layout. Depths and gain glide inside the loop, while a new rate applies at once
 * without a phase jump, since only the rotation step changes. The oscillators are rescaled after
 * the loop.
 */
#include "Effects/DoubleChorus.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "DSP/DSPM/DSPMDenormal.h"
#include "Effects/BuiltinEffectIO.h"

namespace {

constexpr QUEXParamInfo kDoubleChorusParams[kDoubleChorus_Params] = {
    {"Frequency (Hz)", kUnitHertz, 0.0f, 10.0f, 0.0f, 10.0f, 2.0f, 0, nullptr},
    {"Depth (ms)", kUnitMillisecond, 0.0f, 40.0f, 0.0f, 40.0f, 20.0f, 0, nullptr},
    {"Delay Width (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 0.0f, 0, nullptr},
    {"Pitch Width (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 0.0f, 0, nullptr},
    {"Mix (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 50.0f, 0, nullptr},
};

constexpr BuiltinFactoryPreset<kDoubleChorus_Params> kDoubleChorusPresets[] = {
    {"Classic",
     {{{2.0f, 1.0f, 2.0f, 0}, {5.0f, 0.0f, 10.0f, 1}, {50.0f, 0.0f, 100.0f, 2}, {0.0f, 0.0f, 10.0f, 0},
       {50.0f, 50.0f, 100.0f, 0}}},
     0.5f, 0.496504f, 1.0f},
    {"Pitch Modulation",
     {{{0.1f, 0.01f, 1.0f, 1}, {10.0f, 0.0f, 10.0f, 0}, {0.0f, 0.0f, 10.0f, 0}, {25.0f, 0.0f, 50.0f, 2},
       {50.0f, 50.0f, 100.0f, 0}}},
     0.507895f, 0.506993f, 1.0f},
    {"Delay Modulation",
     {{{0.2f, 0.01f, 5.0f, 1}, {5.0f, 0.0f, 10.0f, 0}, {40.0f, 20.0f, 70.0f, 2}, {0.0f, 0.0f, 10.0f, 0},
       {50.0f, 50.0f, 100.0f, 0}}},
     0.489474f, 0.384615f, 1.0f},
    {"Pitch Delay Chorus",
     {{{0.01f, 0.01f, 5.0f, 1}, {0.0f, 0.0f, 10.0f, 2}, {100.0f, 20.0f, 100.0f, 0},
       {100.0f, 0.0f, 100.0f, 0}, {100.0f, 50.0f, 100.0f, 0}}},
     0.0f, 0.0f, 1.0f},
    {"Chipmunk Chaos",
     {{{0.063774f, 0.01f, 0.3f, 1}, {9.276223f, 1.0f, 10.0f, 2}, {20.0f, 20.0f, 100.0f, 0},
       {100.0f, 0.0f, 100.0f, 0}, {100.0f, 50.0f, 100.0f, 0}}},
     0.544737f, 0.91958f, 1.0f},
};

// Twice the deepest sweep plus the interpolated frame, rounded up to a power of two.
constexpr uint32_t kLineFrames = 2 * 65536;

// Share of the remaining distance covered per frame: about 63% after 10000 frames, or 0.21 s at 48
// kHz. With steps this small the gliding values need double precision, or rounding would stop them
// short of the target.
constexpr float kSmoothing = 0.0001f;

}  // namespace

constexpr BuiltinEffectDescription<kDoubleChorus_Params> kDoubleChorusDescription{
    "Double Chorus", "kDoubleChorus_Params", kDoubleChorusParams, kDoubleChorusPresets};

DoubleChorusPlugin::DoubleChorusPlugin(const VQUEXPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, kDoubleChorusDescription), fLine(kLineFrames) {}

void DoubleChorusPlugin::ProcessFramesAdd(long n) {
  if (n <= 0) {
    return;
  }
  const auto p = Params();
  const float sr = fSampleRate;
  // Milliseconds to frames: 20 ms at 48 kHz is 960.
  const float depth = BuiltinClamp(p[kDepth], 0.0f, 40.0f) * sr / 1000.0f;
  const float w = BuiltinClamp(p[kFrequency], 0.0f, 10.0f) * 2.0f * std::numbers::pi_v<float> / sr;
  // Each width maps 0 to 100% onto a factor of 1 to 10. Pitch swing follows rate times depth:
  // voice one gets (w * b / a) * (depth * a * b) = w * depth * b * b, voice two w * depth / (b *
  // b). Unless a limit applies, a therefore spreads the delays while leaving the pitch swing
  // alone, and b spreads the swing.
  const float a = std::pow(10.0f, BuiltinClamp(p[kDelayWidth], 0.0f, 100.0f) / 100.0f);
  const float b = std::pow(10.0f, BuiltinClamp(p[kPitchWidth], 0.0f, 100.0f) / 100.0f);
  // Held within half a turn per frame, which also keeps an unset sample rate from turning
  // the oscillators into NaN.
  const float rate[2] = {BuiltinClamp(w * b / a, 0.0f, std::numbers::pi_v<float>),
                         BuiltinClamp(w * a / b, 0.0f, std::numbers::pi_v<float>)};
  for (int v = 0; v < 2; ++v) {
    fOsc[v].stepCos = std::cos(rate[v]);
    fOsc[v].stepSin = std::sin(rate[v]);
  }
  // A negated comparison also holds a NaN depth (an unset sample rate) at the limit.
  const double targetDepth[2] = {BuiltinClamp(depth * a * b, 0.0f, kMaxDepth),
                                 BuiltinClamp(depth / (a * b), 0.0f, kMaxDepth)};
  // Gain of one voice, half the mix because two voices are summed. A mix of 50% gives 0.25 each,
  // and the dry factor 1 - 2 * g is 0.5, so the three weights add up to 1.
  const double targetGain = BuiltinClamp(p[kMix], 0.0f, 100.0f) / 100.0 * 0.5;
  BuiltinWithFrameIO(*this, [&](auto io) { Run<decltype(io)>(n, targetDepth, targetGain); });
  for (Oscillator& o : fOsc) {
    // Rounding in the repeated rotation slowly changes the oscillator's length. Above 1, 1 + c
    // could turn negative and, at large depths, push a tap delay below zero, which has no valid
    // unsigned index.
    const float scale = 1.0f / std::sqrt(o.c * o.c + o.s * o.s);
    o.c *= scale;
    o.s *= scale;
  }
}

template <class IO>
void DoubleChorusPlugin::Run(long n, const double targetDepth[2], double targetGain) {
  const float* in = fInBufferPtr[0];
  float* out = fOutBufferPtr[0];
  // The loop works on local copies of the state; whatever it advances must be written back at the
  // end, or the next call would repeat this one's sweep.
  Oscillator o1 = fOsc[0], o2 = fOsc[1];
  double d1 = fDepth[0], d2 = fDepth[1], g = fGain;
  uint32_t w = fLine.fWriteIndex;
  const auto tap = [&](double delay, uint32_t c) {
    const uint32_t i = static_cast<uint32_t>(delay);
    return fLine.Tap(w, i, static_cast<float>(delay - i), c);
  };
  for (long k = 0; k < n; ++k) {
    const float inL = IO::In(in, k, 0);
    const float inR = IO::In(in, k, 1);
    // Two slots per frame. Moving w before storing makes it name the current frame when the taps
    // are read.
    w += 2;
    fLine.Store(w, inL, inR);
    // With the oscillator between -1 and 1 the delay sweeps from 1 to 2 * d1 + 1 frames, 1 to 1921
    // at a depth of 960.
    const float left1 = tap((1.0 + o1.c) * d1 + 1.0, 0);
    const float right1 = tap((1.0 + o1.s) * d1 + 1.0, 1);
    const float left2 = tap((1.0 + o2.c) * d2 + 1.0, 0);
    const float right2 = tap((1.0 + o2.s) * d2 + 1.0, 1);
    const float voice = static_cast<float>(g);
    const float dry = static_cast<float>(1.0 - 2.0 * g);
    IO::Add(out, k, 0, IO::kWetScale * (voice * left2 + dry * inL + voice * left1));
    IO::Add(out, k, 1, IO::kWetScale * (voice * right2 + dry * inR + voice * right1));
    for (Oscillator* o : {&o1, &o2}) {
      // Held in a temporary because the sine update still needs the old cosine.
      const float c = o->c * o->stepCos - o->s * o->stepSin;
      o->s = o->c * o->stepSin + o->s * o->stepCos;
      o->c = c;
    }
    d1 += kSmoothing * (targetDepth[0] - d1);
    d2 += kSmoothing * (targetDepth[1] - d2);
    g += kSmoothing * (targetGain - g);
  }
  // Store was given w directly, so the line's own index has to catch up here for the next call to
  // continue after the last frame.
  fLine.fWriteIndex = w;
  fOsc[0] = o1;
  fOsc[1] = o2;
  fDepth[0] = d1;
  fDepth[1] = d2;
  // At a mix of 0 the gain decays towards 0 without arriving, so tiny remainders are cut off.
  fGain = DSPMFlushTiny(g);
}
