/*
 * Runs each channel through a chain of eight all-pass sections and adds the result to the input,
 * so that notches appear where the two cancel. ProcessFramesAdd turns the parameters into targets
 * once per block and calls Frame for each stereo frame. Frame filters with the current state, then
 * advances the oscillators and glides every setting a little toward its target. All of this lives
 * in one State value that is copied out of the plug-in before the loop and must be copied back
 * after it.
 */
#include "Effects/MultiPhaser.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "DSP/DSPM/DSPMDenormal.h"
#include "Effects/BuiltinEffectIO.h"

namespace {

// Depth, width and gain come first, then the eight oscillators in section order. ProcessFramesAdd
// reads by position, so rows can't be moved without changing its indexes.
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

// The two weights add up to 1, so a setting that has reached its target stays there. After 1000
// frames about 37 % of a change is still to come, since 0.999^1000 is about 0.37.
constexpr float kPhaserSmoothing = 0.001f;
constexpr float kPhaserKeep = 0.999f;
constexpr long kGain = 2;
constexpr long kFirstLfo = 3;

}  // namespace

MultiPhaserPlugin::MultiPhaserPlugin(const VQUEXPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, kMultiPhaserDescription) {
  // Every oscillator starts at angle zero, cosine 1 and sine 0. One of the two parts must be
  // nonzero, because the rotation in Frame would keep a pair of zeros at zero for good.
  fState.c.fill(1.0f);
  fState.gain = 1.0f;
  fState.depth = 0.5f;
  fState.radius = 0.5f;
  fState.feedback = 0.5f;
}

BuiltinStereoFrame MultiPhaserPlugin::Frame(State& st, float left, float right,
                                            const std::array<float, kSections>& stepTargets,
                                            float gainTarget, float depthTarget,
                                            float radiusTarget) {
  const float r = st.radius;
  const float r2 = r * r;
  // The feedback takes the chain's output of the previous frame, as this frame's output does not
  // exist yet.
  const float xLeft = left + st.feedback * st.previousLeft;
  const float xRight = right + st.feedback * st.previousRight;
  // The two chains run side by side: left on the cosine parts, right on the sine parts.
  float uLeft = xLeft;
  float uRight = xRight;
  for (long k = 0; k < kSections; ++k) {
    // With b = -2rc the section's poles lie at radius r and at the angle whose cosine is c. The
    // output line below uses the same coefficients in mirrored order (r2, b, 1 against 1, b, r2),
    // which is what makes the section pass all frequencies at equal level and change only their
    // phase.
    const float bLeft = -2.0f * r * st.c[k];
    const float bRight = -2.0f * r * st.s[k];
    const float wLeft = uLeft - bLeft * st.leftW1[k] - r2 * st.leftW2[k];
    const float wRight = uRight - bRight * st.rightW1[k] - r2 * st.rightW2[k];
    uLeft = r2 * wLeft + bLeft * st.leftW1[k] + st.leftW2[k];
    uRight = r2 * wRight + bRight * st.rightW1[k] + st.rightW2[k];
    // The older value must be moved on before the newer one is overwritten.
    st.leftW2[k] = st.leftW1[k];
    st.leftW1[k] = wLeft;
    st.rightW2[k] = st.rightW1[k];
    st.rightW1[k] = wRight;
  }
  // Halving the sum keeps the level in bounds: at depth 1 a frequency that leaves the chain in
  // phase comes out at its input level times the gain, and one that leaves it inverted cancels.
  const BuiltinStereoFrame out{st.gain * 0.5f * (xLeft + st.depth * uLeft),
                               st.gain * 0.5f * (xRight + st.depth * uRight)};
  st.previousLeft = uLeft;
  st.previousRight = uRight;
  for (long k = 0; k < kSections; ++k) {
    // Both old parts are read first, because each new part depends on the other's old value.
    const float c0 = st.c[k];
    const float s0 = st.s[k];
    // This small-step rotation lengthens the pair slightly each frame, by a factor of sqrt(1 +
    // step^2), and the clamp stops that growth. It also keeps the cosine a valid one: beyond 1 the
    // poles would leave radius r, and one could move outside the unit circle.
    st.c[k] = std::clamp(c0 + st.steps[k] * s0, -1.0f, 1.0f);
    st.s[k] = std::clamp(s0 - st.steps[k] * c0, -1.0f, 1.0f);
  }
  st.gain = kPhaserSmoothing * gainTarget + kPhaserKeep * st.gain;
  st.depth = kPhaserSmoothing * depthTarget + kPhaserKeep * st.depth;
  st.radius = kPhaserSmoothing * radiusTarget + kPhaserKeep * st.radius;
  for (long k = 0; k < kSections; ++k) {
    st.steps[k] = kPhaserSmoothing * stepTargets[k] + kPhaserKeep * st.steps[k];
  }
  st.feedback = kPhaserKeep * st.feedback;
  return out;
}

// Values left ringing down in silence would shrink into denormal numbers, which many processors
// handle slowly.
void MultiPhaserPlugin::Flush(std::array<float, kSections>& values) {
  for (float& v : values) {
    v = DSPMFlushTiny(v);
  }
}

void MultiPhaserPlugin::ProcessFramesAdd(long n) {
  const auto p = SafeParams();
  std::array<float, kSections> stepTargets;
  for (long k = 0; k < kSections; ++k) {
    const float hz = std::clamp(p[kFirstLfo + k], -100.0f, 100.0f);
    // Radians per frame: 0.1 Hz at 48,000 Hz is about 0.0000131. A negative frequency turns the
    // oscillator the other way.
    stepTargets[k] = hz * 2.0f * std::numbers::pi_v<float> / fSampleRate;
  }
  const float depthTarget = std::clamp(p[0], -200.0f, 200.0f) / 100.0f;
  const float width = std::clamp(p[1], 1.0f, 5000.0f);
  // A wider setting pulls the poles inward: at 48,000 Hz, 50 Hz gives a radius of about 0.9967.
  // The lower limit of 1 Hz on the width keeps the radius below 1, as the sections need for
  // stability.
  const float radiusTarget = std::exp(-width * std::numbers::pi_v<float> / fSampleRate);
  const float gainTarget = BuiltinDecibelsToGain(p[kGain]);
  if (n <= 0) {
    return;
  }
  State st = fState;
  BuiltinAddStereoFrames(*this, n, [&](float left, float right) {
    return Frame(st, left, right, stepTargets, gainTarget, depthTarget, radiusTarget);
  });
  // Once per block is enough for the flush, which keeps the test out of the frame loop.
  Flush(st.leftW1);
  Flush(st.leftW2);
  Flush(st.rightW1);
  Flush(st.rightW2);
  st.previousLeft = DSPMFlushTiny(st.previousLeft);
  st.previousRight = DSPMFlushTiny(st.previousRight);
  st.feedback = DSPMFlushTiny(st.feedback);
  fState = st;
}

MultiPhaserPluginClass::MultiPhaserPluginClass() : BuiltinEffectClass(kMultiPhaserDescription) {}
