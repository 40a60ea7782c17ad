/*
 * Implements two stereo phasers that send the signal through a chain of all-pass sections with
 * moving frequencies and mix the result with the direct signal, so that frequencies cancel where
 * the chain inverts them. The first sweeps four first-order stages geometrically up and down and
 * feeds back the chain's last output. The second sweeps resonant second-order sections with an
 * oscillator and feeds back its mixed signal through a short delay line. Both derive their
 * coefficients once per block, and keep filter memories and sweep position between blocks.
 */
#include "Effects/Phasers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "DSP/DSPM/DSPMDenormal.h"
#include "Effects/BuiltinEffectIO.h"

namespace {

using S = QUEXRuroVudoriParamState;
constexpr float kPi = std::numbers::pi_v<float>;

constexpr QUEXParamInfo kPhaserParams[kPhaser_Params] = {
    {"LFO Frequency (Hz)", kUnitHertz, 0.0f, 1000.0f, 0.0f, 20.0f, 10.0f, 0, nullptr},
    {"Feedback (%)", kUnitPercent, -100.0f, 100.0f, -100.0f, 100.0f, 0.0f, 0, nullptr},
    {"Depth (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 1.0f, 0, nullptr},
    {"Base Frequency (Hz)", kUnitHertz, 0.0f, 10000.0f, 0.0f, 10000.0f, 500.0f, 0, nullptr},
    {"Mix (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 50.0f, 0, nullptr},
};

constexpr BuiltinFactoryPreset<kPhaser_Params> kPhaserPresets[] = {
    {"Slow and Easy",
     {S{0.133224f, 0.0f, 4.0f, 1}, S{-38.461536f, -50.0f, 50.0f, 2}, S{100.0f, 0.0f, 100.0f, 0},
      S{300.0f, 0.0f, 10000.0f, 0}, S{50.0f, 0.0f, 100.0f, 0}},
     0.968421f, 0.115385f, 1.0f},
    {"Talking Drum",
     {S{1.0f, 0.0f, 4.0f, 1}, S{50.0f, -50.0f, 50.0f, 2}, S{20.0f, 0.0f, 100.0f, 0},
      S{700.0f, 0.0f, 10000.0f, 0}, S{50.0f, 0.0f, 100.0f, 0}},
     0.968421f, 0.115385f, 1.0f},
    {"Underwater",
     {S{2.0f, 2.0f, 20.0f, 1}, S{0.0f, -50.0f, 0.0f, 2}, S{10.0f, 0.0f, 10.0f, 0},
      S{979.46967f, 100.0f, 10000.0f, 0}, S{50.0f, 0.0f, 100.0f, 0}},
     0.0f, 1.0f, 1.0f},
    {"Cheesy 70's phaser",
     {S{0.5f, 0.1f, 2.0f, 1}, S{0.0f, 0.0f, 50.0f, 0}, S{100.0f, 0.0f, 100.0f, 0},
      S{250.0f, 100.0f, 3000.0f, 2}, S{50.0f, 0.0f, 100.0f, 0}},
     0.536842f, 0.272727f, 1.0f},
    {"Phase Ringer",
     {S{1000.0f, 100.0f, 1000.0f, 1}, S{0.0f, 0.0f, 50.0f, 0}, S{12.612613f, 0.0f, 100.0f, 0},
      S{200.0f, 1.0f, 10000.0f, 2}, S{50.0f, 0.0f, 100.0f, 0}},
     1.0f, 0.576923f, 1.0f},
};

constexpr BuiltinEffectDescription<kPhaser_Params> kPhaserDescription{
    "Phaser", "kPhaser_Params", kPhaserParams, kPhaserPresets};

// The order differs from the table above: here index 0 is the base frequency and index 1 the rate,
// and the processing code reads them by position.
constexpr QUEXParamInfo kZarpPhaserParams[kZarpPhaser_Params] = {
    {"Base Frequency (Hz)", kUnitHertz, 0.0f, 10000.0f, 0.0f, 1000.0f, 500.0f, 0, nullptr},
    {"Sweep Rate (Hz)", kUnitHertz, 0.0f, 20.0f, 0.0f, 20.0f, 1.0f, 0, nullptr},
    {"Peak Depth (%)", kUnitPercent, -200.0f, 200.0f, -200.0f, 200.0f, 50.0f, 0, nullptr},
    {"Peak Width (Hz)", kUnitHertz, 0.0f, 1000.0f, 0.0f, 1000.0f, 50.0f, 0, nullptr},
    {"Feedback (%)", kUnitPercent, -100.0f, 100.0f, -100.0f, 100.0f, 0.0f, 0, nullptr},
    {"Mix (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 100.0f, 0, nullptr},
};

constexpr BuiltinFactoryPreset<kZarpPhaser_Params> kZarpPhaserPresets[] = {
    {"Drone",
     {S{50.0f, 50.0f, 1000.0f, 0}, S{0.0008f, 0.0f, 8.0f, 1}, S{71.32867f, -200.0f, 200.0f, 2},
      S{100.0f, 0.0f, 1000.0f, 0}, S{50.0f, 0.0f, 100.0f, 0}, S{100.0f, 0.0f, 100.0f, 0}},
     0.0f, 0.678322f, 1.0f},
    {"High Sweep",
     {S{5000.0f, 50.0f, 10000.0f, 0}, S{8.0f, 0.0f, 8.0f, 1}, S{-200.0f, -200.0f, 0.0f, 2},
      S{400.0f, 0.0f, 1000.0f, 0}, S{30.0f, 0.0f, 100.0f, 0}, S{100.0f, 0.0f, 100.0f, 0}},
     1.0f, 0.0f, 1.0f},
    {"Slow Sweep",
     {S{667.0911f, 50.0f, 1000.0f, 0}, S{0.5f, 0.5f, 2.0f, 1}, S{-200.0f, -200.0f, 200.0f, 2},
      S{70.28244f, 0.0f, 1000.0f, 0}, S{-30.0f, -100.0f, 100.0f, 0}, S{100.0f, 0.0f, 100.0f, 0}},
     0.0f, 0.0f, 1.0f},
    {"Feedback Sweep",
     {S{2736.9175f, 2000.0f, 5000.0f, 0}, S{0.5f, 0.1f, 2.0f, 0}, S{-150.0f, -150.0f, 0.0f, 2},
      S{500.0f, 500.0f, 1000.0f, 0}, S{-60.0f, -60.0f, 0.0f, 1}, S{100.0f, 0.0f, 100.0f, 0}},
     0.0f, 0.0f, 1.0f},
};

constexpr BuiltinEffectDescription<kZarpPhaser_Params> kZarpPhaserDescription{
    "ZarpPhaser", "kZarpPhaser_Params", kZarpPhaserParams, kZarpPhaserPresets, true};

// The "Phaser" feedback loop has unit gain at 0 Hz (and at half the sample rate), so at
// +-100 % it integrates any DC of the input without end; it is held just inside.
constexpr float kPhaserMaxFeedback = 0.99f;

// π × 10000 Hz: the top of the "Phaser" sweep, divided by the sample rate.
constexpr double kPhaserTopTimesRate = 31415.926535897932;

// The "ZarpPhaser" sections sit at these multiples of the centre: unison, a fifth, a major
// seventh, an octave and a major third, an octave and a fifth, an octave.
constexpr float kIntervals[ZarpPhaserPlugin::kSections] = {1.0f,    1.4983f, 1.8877f,
                                                          2.5198f, 2.9966f, 2.0f};

// The all-pass chain has unit gain at 0 Hz, so the loop gain is 0.5 |fb| (1 + |p|); the
// feedback is held so that it stays at 0.99 at most.
float ZarpLoopSafeFeedback(float feedback, float peak) {
  // At a peak of 0.5 the limit is 1.32, so feedback up to 100 % passes unchanged; at a peak of 2
  // it is 0.66, so 100 % is held to 66 %. The sign of the feedback is kept.
  const float limit = 0.99f * 2.0f / (1.0f + std::fabs(peak));
  return std::copysign(std::min(std::fabs(feedback), limit), feedback);
}

}  // namespace

PhaserPlugin::PhaserPlugin(const VQUEXPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, kPhaserDescription) {
  SetParamValue(0, 1.0f);
}

// Four first-order all-passes in series. m[k] holds the last output of stage k, which is also the
// last input of stage k + 1, so five memories serve four stages. Each stage reads m[k] and m[k -
// 1] before m[k - 1] is overwritten; storing earlier would lose the previous sample. m[4] ends as
// the chain's output, which the caller feeds back on the next frame.
float PhaserPlugin::Stages(Memories& m, float x, float a) const {
  float u = x;
  for (long k = 1; k <= 4; ++k) {
    const float y = a * (u + m[k]) - m[k - 1];
    m[k - 1] = u;
    u = y;
  }
  m[4] = u;
  return u;
}

void PhaserPlugin::ProcessFramesAdd(long n) {
  const auto p = SafeParams();
  // The floor of 10 Hz keeps wB above zero, since the sweep ratio divides by it.
  const float base = std::clamp(p[3], 10.0f, 10000.0f);
  const float wB = base * kPi / fSampleRate;
  const float mix = std::clamp(p[4], 0.0f, 100.0f) / 100.0f;
  const float fb =
      std::clamp(p[1] / 100.0f, -kPhaserMaxFeedback, kPhaserMaxFeedback);
  const float d = std::clamp(p[2], 0.0f, 100.0f) / 100.0f;
  const float rate = std::clamp(p[0], 0.0f, 200.0f);
  const float wMax = static_cast<float>(kPhaserTopTimesRate / fSampleRate);
  const float ratio = wMax / wB;
  // The sweep is symmetric around the base in octaves. For a base of 500 Hz the ratio is 20, so it
  // runs from 25 Hz to 10000 Hz.
  const float wLow = wB / ratio;
  // At full depth q is ratio^(4 · rate / sample rate). Going from bottom to top multiplies by
  // ratio², and back again by as much, so a full cycle takes one period of the rate. A smaller
  // depth gives smaller steps between the same turning points, hence a slower cycle; at depth 0 q
  // is 1 and the sweep stands still.
  const float q = std::pow(1.0f + d * (ratio - 1.0f), 4.0f * rate / fSampleRate);
  const float qInverse = 1.0f / q;
  // The previous factor supplies only the direction, so a changed rate or depth takes effect
  // without reversing the sweep; a factor of exactly 1 counts as falling.
  float f = fFactor > 1.0f ? q : qInverse;
  fFactor = f;
  if (n <= 0) {
    return;
  }
  BuiltinAddStereoFrames(*this, n, [&](float left, float right) {
    // Depth blends the swept frequency with the fixed base; at 0 the stages stay at the base.
    const float v = d * fSweep + (1.0f - d) * wB;
    const float a = (1.0f - v) / (1.0f + v);
    const float xLeft = left + fb * fLeft[4];
    const float xRight = right + fb * fRight[4];
    const float yLeft = Stages(fLeft, xLeft, a);
    const float yRight = Stages(fRight, xRight, a);
    // The turn is decided before the step, so the sweep reverses instead of passing its limit.
    // When a new base leaves the sweep outside the range, it walks back in step by step rather
    // than jumping.
    if (fSweep * f > wMax && f > 1.0f) {
      f = qInverse;
    }
    if (fSweep * f < wLow && f < 1.0f) {
      f = q;
    }
    fSweep *= f;
    // The direct part here is the input with feedback already added, so feedback is heard even at
    // a mix of 0.
    return BuiltinStereoFrame{(1.0f - mix) * xLeft + mix * yLeft,
                              (1.0f - mix) * xRight + mix * yRight};
  });
  fFactor = f;
  for (long k = 0; k < 5; ++k) {
    fLeft[k] = DSPMFlushTiny(fLeft[k]);
    fRight[k] = DSPMFlushTiny(fRight[k]);
  }
}

PhaserPluginClass::PhaserPluginClass() : BuiltinEffectClass(kPhaserDescription) {}

ZarpPhaserPlugin::ZarpPhaserPlugin(const VQUEXPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, kZarpPhaserDescription) {
  // With all parameters at zero the mix is 0, so a new plug-in passes its input through until
  // values are set.
  for (long i = 0; i < kZarpPhaser_Params; ++i) {
    SetParamValue(i, 0.0f);
  }
}

// Second-order all-passes in series, each with poles of radius r at its interval times the centre.
// h[0] holds the last two inputs and h[k] the last two outputs of section k.
float ZarpPhaserPlugin::Chain(History& h, float x, float centre, float r, float r2) {
  std::array<float, 2> before = h[0];
  h[0] = {x, before[0]};
  float u = x;
  for (long k = 1; k <= kSections; ++k) {
    const float b = -2.0f * r * std::cos(kIntervals[k - 1] * centre);
    const std::array<float, 2> own = h[k];
    const float y = r2 * (u - own[1]) + b * (before[0] - own[0]) + before[1];
    h[k] = {y, own[0]};
    // The next section needs this section's outputs from before the update, which h[k] no longer
    // holds.
    before = own;
    u = y;
  }
  return u;
}

void ZarpPhaserPlugin::ProcessFramesAdd(long n) {
  const auto p = SafeParams();
  const float wB = std::clamp(p[0], 10.0f, 10000.0f) * kPi / fSampleRate;
  const float mix = std::clamp(p[5], 0.0f, 100.0f) / 100.0f;
  const float peak = std::clamp(p[2], -200.0f, 200.0f) / 100.0f;
  const float fb = ZarpLoopSafeFeedback(std::clamp(p[4], -100.0f, 100.0f) / 100.0f, peak);
  const float width = std::clamp(p[3], 0.0f, 1000.0f);
  // A wider peak pulls the poles inward: 100 Hz at a sample rate of 44100 gives r of about 0.993.
  const float r = std::exp(-width * kPi / fSampleRate);
  const float r2 = r * r;
  const float step = std::clamp(p[1], 0.0f, 200.0f) * 2.0f * kPi / fSampleRate;
  if (n <= 0) {
    return;
  }
  BuiltinAddStereoFrames(*this, n, [&](float left, float right) {
    // The slot read here is overwritten below in the same frame, so the feedback arrives
    // kLineFrames frames late. Left and right are interleaved, hence the factor 2.
    float* line = &fLine[2 * fLinePosition];
    const float xLeft = left + fb * line[0];
    const float xRight = right + fb * line[1];
    const float wLeft = wB * (1.0f + 0.2f * fOscillator.s);
    const float wRight = wB * (1.0f + 0.2f * fOscillator.c);
    // At a peak of 1 the sum vanishes where the chain inverts the signal; at -1 it vanishes where
    // the chain returns it in phase.
    const float zLeft = 0.5f * (xLeft + peak * Chain(fLeft, xLeft, wLeft, r, r2));
    const float zRight = 0.5f * (xRight + peak * Chain(fRight, xRight, wRight, r, r2));
    // The line stores the signal before the mix, so the mix setting does not alter the feedback.
    line[0] = DSPMFlushTiny(zLeft);
    line[1] = DSPMFlushTiny(zRight);
    fOscillator.Advance(step);
    fLinePosition = fLinePosition + 1 == kLineFrames ? 0 : fLinePosition + 1;
    // Unlike the first phaser, the direct part is the plain input without feedback.
    return BuiltinStereoFrame{mix * zLeft + (1.0f - mix) * left,
                              mix * zRight + (1.0f - mix) * right};
  });
  for (History* h : {&fLeft, &fRight}) {
    for (auto& pair : *h) {
      pair = {DSPMFlushTiny(pair[0]), DSPMFlushTiny(pair[1])};
    }
  }
}

ZarpPhaserPluginClass::ZarpPhaserPluginClass() : BuiltinEffectClass(kZarpPhaserDescription) {}
