/*
 * Three effects driven by running oscillators: one scales the signal by a periodic gain, one reads
 * it back through a moving delay, and one multiplies it by a carrier whose frequency is itself
 * modulated. Each processing call turns the parameters into per-frame steps, loops over the frames
 * with local copies of the oscillators and stores them back at the end. That last store keeps the
 * phase continuous from call to call.
 */
#include "Effects/TremoloVibratoRingMod.h"

#include <algorithm>
#include <numbers>

#include "Effects/BuiltinEffectIO.h"

namespace {

using S = QUEXRuroVudoriParamState;

constexpr QUEXParamInfo kTremoloParams[kTremolo_Params] = {
    {"Rate (Hz)", kUnitHertz, 0.0f, 1000.0f, 0.0f, 50.0f, 1.5f, 0, nullptr},
    {"Depth (%)", kUnitPercent, 0.0f, 200.0f, 0.0f, 200.0f, 20.0f, 0, nullptr},
};

constexpr BuiltinFactoryPreset<kTremolo_Params> kTremoloPresets[] = {
    {"Standard", {S{4.0f, 1.0f, 20.0f, 1}, S{50.0f, 0.0f, 100.0f, 2}}, 0.468421f, 0.5f, 1.0f},
    {"Slow Swells", {S{0.1f, 0.1f, 1.0f, 1}, S{100.0f, 0.0f, 100.0f, 2}}, 0.0f, 1.0f, 1.0f},
    {"Inverse Tremolo", {S{2.0f, 1.0f, 10.0f, 1}, S{140.0f, 0.0f, 200.0f, 2}}, 0.3f, 0.702797f,
     1.0f},
    {"Tremolo Ringer", {S{100.0f, 100.0f, 1000.0f, 1}, S{100.0f, 0.0f, 100.0f, 2}}, 0.0f, 1.0f,
     1.0f},
};

constexpr BuiltinEffectDescription<kTremolo_Params> kTremoloDescription{
    "Tremolo", "kTremolo_Params", kTremoloParams, kTremoloPresets};

constexpr QUEXParamInfo kVibratoParams[kVibrato_Params] = {
    {"Rate (Hz)", kUnitHertz, 0.0f, 1000.0f, 0.0f, 50.0f, 0.2f, 0, nullptr},
    {"Depth (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 20.0f, 0, nullptr},
};

constexpr BuiltinFactoryPreset<kVibrato_Params> kVibratoPresets[] = {
    {"Extreme", {S{1.0f, 0.1f, 10.0f, 1}, S{100.0f, 0.0f, 100.0f, 2}}, 0.5f, 1.0f, 1.0f},
    {"Slightly Warped", {S{1.0f, 0.1f, 4.0f, 1}, S{4.0f, 0.0f, 10.0f, 2}}, 0.623684f, 0.402098f,
     1.0f},
    {"Super Slow", {S{0.1f, 0.1f, 1.0f, 1}, S{100.0f, 0.0f, 100.0f, 2}}, 0.0f, 1.0f, 1.0f},
    {"Vibrato Ringer", {S{200.0f, 1.0f, 500.0f, 1}, S{100.0f, 0.0f, 100.0f, 2}}, 0.763158f, 1.0f,
     1.0f},
};

constexpr BuiltinEffectDescription<kVibrato_Params> kVibratoDescription{
    "Vibrato", "kVibrato_Params", kVibratoParams, kVibratoPresets};

constexpr QUEXParamInfo kRingModParams[kRingMod_Params] = {
    {"Frequency (Hz)", kUnitHertz, 0.0f, 20000.0f, 0.0f, 1500.0f, 0.0f, 0, nullptr},
    {"LFO Rate (Hz)", kUnitSignedHertz, 0.0f, 20000.0f, 0.0f, 10.0f, 0.5f, 0, nullptr},
    {"LFO Depth (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 1.0f, 0, nullptr},
    {"Mix (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 50.0f, 0, nullptr},
};

constexpr BuiltinFactoryPreset<kRingMod_Params> kRingModPresets[] = {
    {"Space Warp",
     {S{2000.0f, 1000.0f, 20000.0f, 1}, S{1.0f, 0.1f, 1.0f, 2}, S{90.0f, 0.0f, 100.0f, 0},
      S{50.0f, 0.0f, 100.0f, 0}},
     0.231579f, 1.0f, 1.0f},
    {"Drum Tweak",
     {S{400.0f, 1.0f, 5000.0f, 1}, S{1.0f, 0.1f, 5.0f, 2}, S{25.0f, 0.0f, 100.0f, 0},
      S{50.0f, 0.0f, 100.0f, 0}},
     0.231579f, 1.0f, 1.0f},
    {"Insectizer",
     {S{20000.0f, 5000.0f, 20000.0f, 1}, S{40.0f, 0.1f, 100.0f, 2}, S{75.0f, 0.0f, 100.0f, 0},
      S{50.0f, 0.0f, 100.0f, 0}},
     1.0f, 0.874126f, 1.0f},
    {"Chunky Ring",
     {S{100.0f, 1.0f, 100.0f, 1}, S{50.0f, 1.0f, 100.0f, 2}, S{90.0f, 0.0f, 100.0f, 0},
      S{50.0f, 0.0f, 100.0f, 0}},
     1.0f, 0.846154f, 1.0f},
};

constexpr BuiltinEffectDescription<kRingMod_Params> kRingModDescription{
    "Ring Modulator", "kRingMod_Params", kRingModParams, kRingModPresets, true};

}  // namespace

TremoloPlugin::TremoloPlugin(const VQUEXPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, kTremoloDescription) {}

void TremoloPlugin::ProcessFramesAdd(long n) {
  constexpr float kSmoothing = 0.001f;
  constexpr float kKeep = 0.999f;
  const auto p = SafeParams();
  const float depthTarget = std::clamp(p[1] / 100.0f, 0.0f, 2.0f);
  // Radians per frame: 2 Hz at 44.1 kHz gives about 0.000285.
  const float stepTarget =
      std::clamp(p[0], 0.0f, 10000.0f) * 2.0f * std::numbers::pi_v<float> / fSampleRate;
  // Local copies: stores into the output buffer then cannot force reloads of the state.
  BuiltinOscillator oscillator = fOscillator;
  float step = fStep;
  float depth = fDepth;
  BuiltinAddStereoFrames(*this, n, [&](float left, float right) {
    // The gain runs between −1 and depth − 1 as c goes from −1 to 1. A depth of 1 swings it from
    // −1 to 0, and 1.4 from −1 to 0.4, crossing zero within the cycle. At depth 0 it stays at −1:
    // full level with the sign turned.
    const float k = depth * (0.5f * oscillator.c + 0.5f) - 1.0f;
    oscillator.Advance(step);
    // Moves 0.1 % of the way each frame, so about 63 % of a change is done after 1000 frames.
    // Since the step glides and the phase is left alone, a new rate bends the speed without a jump
    // in the gain.
    step = kSmoothing * stepTarget + kKeep * step;
    depth = kSmoothing * depthTarget + kKeep * depth;
    return BuiltinStereoFrame{k * left, k * right};
  });
  fOscillator = oscillator;
  fStep = step;
  fDepth = depth;
}

TremoloPluginClass::TremoloPluginClass() : BuiltinEffectClass(kTremoloDescription) {}

VibratoPlugin::VibratoPlugin(const VQUEXPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, kVibratoDescription) {}

void VibratoPlugin::ProcessFramesAdd(long n) {
  constexpr float kSmoothing = 0.01f;
  constexpr float kKeep = 0.99f;
  const auto p = SafeParams();
  // Depth is a length in frames here: 100 % asks for a sweep of kMaxSweepFrames.
  const float depthTarget = std::clamp(p[1] / 100.0f, 0.0f, 1.0f) * kMaxSweepFrames;
  const float step = BuiltinRateStep(p[0], fSampleRate);
  BuiltinOscillator oscillator = fOscillator;
  float depth = fDepth;
  BuiltinAddStereoFrames(*this, n, [&](float left, float right) {
    // The delay sweeps between 3 and depth + 3 frames: with depth 100 and c = 0 it is 53. The next
    // lines split it into whole frames and a fraction, so 53.25 gives i = 53 and f = 0.25.
    const float d = depth * (0.5f * oscillator.c + 0.5f) + 3.0f;
    const uint32_t i = static_cast<uint32_t>(d);
    const float f = d - static_cast<float>(i);
    const uint32_t next = fLine.WriteIndex() + 2;
    const BuiltinStereoFrame out{fLine.Tap(next, i, f, 0), fLine.Tap(next, i, f, 1)};
    // The taps above count from the index as it stands before this write; writing first would
    // shift the delay.
    fLine.Write(left, right);
    oscillator.Advance(step);
    // Closes 1 % of the gap per frame, ten times the tremolo's share. A sudden change of depth
    // would make the read point leap.
    depth = kSmoothing * depthTarget + kKeep * depth;
    return out;
  });
  fOscillator = oscillator;
  fDepth = depth;
}

VibratoPluginClass::VibratoPluginClass() : BuiltinEffectClass(kVibratoDescription) {}

RingModPlugin::RingModPlugin(const VQUEXPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, kRingModDescription) {
  for (long i = 0; i < kRingMod_Params; ++i) {
    // Mix starts at 0 like the rest, not at the table's 50, so the gain in the processing loop is
    // 1 until it is raised.
    SetParamValue(i, 0.0f);
  }
}

void RingModPlugin::ProcessFramesAdd(long n) {
  const auto p = SafeParams();
  const float d = std::clamp(p[2] * 0.01f, 0.0f, 1.0f);
  const float mix = std::clamp(p[3] * 0.01f, 0.0f, 1.0f);
  const float lfoStep = BuiltinRateStep(p[1], fSampleRate);
  const float carrierStep = BuiltinRateStep(p[0], fSampleRate);
  BuiltinOscillator carrier = fCarrier;
  BuiltinOscillator lfo = fLfo;
  BuiltinAddStereoFrames(*this, n, [&](float left, float right) {
    // At mix 0.5 the gain runs from 0 to 1, and at mix 1 from −1 to 1, with no dry signal left.
    const float gain = (1.0f - mix) + mix * carrier.c;
    // The LFO scales the carrier's step by 1 − d to 1 + d: 400 Hz at a depth of 25 % swings
    // between 300 and 500 Hz. As d is held to 1, the factor bottoms out at about 0, where the
    // carrier stands still rather than running backwards.
    carrier.Advance(carrierStep * (1.0f + d * lfo.c));
    lfo.Advance(lfoStep);
    return BuiltinStereoFrame{left * gain, right * gain};
  });
  fCarrier = carrier;
  fLfo = lfo;
}

RingModPluginClass::RingModPluginClass() : BuiltinEffectClass(kRingModDescription) {}
