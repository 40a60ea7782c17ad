/*
 * Mixes a stereo input with three taps of one shared delay line and adds the result to the output.
 * The parameter and preset tables form the description that both constructors hand to the base
 * classes, while FormatChange sizes the line for the sample rate. ProcessFramesAdd turns the
 * parameters into targets once per block, then moves gains and tap positions toward them frame by
 * frame. The end values are kept in the fPrev fields, where the next block picks them up, so
 * blocks must be processed in order on the same plug-in object.
 */
#include "Effects/MultiDelay.h"

#include <cmath>

#include "Effects/BuiltinEffectIO.h"
#include "Effects/DelayMixRamp.h"

namespace {

// Typed delays beyond the table's 2,000 ms are honoured up to this.
constexpr float kMultiMaxDelayMs = 4000.0f;
// These match the absolute range of the three level rows below. The floor is not silence: -36 dB
// is a gain of about 0.016, so a tap at its lowest level still sounds faintly.
constexpr float kMinLevelDb = -36.0f;
constexpr float kMaxLevelDb = 36.0f;

// Rows must stay in the order of the plug-in's Parameter enum, because ProcessFramesAdd indexes
// the values with it.
constexpr QUEXParamInfo kMultiDelayParams[kMultiDelay_Params] = {
    {"Mix (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 50.0f, 0, nullptr},
    {"Delay A (ms)", kUnitMillisecond, 0.0f, 2000.0f, 0.0f, 2000.0f, 1000.0f, 0, nullptr},
    {"Delay B (ms)", kUnitMillisecond, 0.0f, 2000.0f, 0.0f, 2000.0f, 1000.0f, 0, nullptr},
    {"Level A (dB)", kUnitDecibel, -36.0f, 36.0f, -36.0f, 6.0f, -3.0f, 0, nullptr},
    {"Level B (dB)", kUnitDecibel, -36.0f, 36.0f, -36.0f, 6.0f, -6.0f, 0, nullptr},
    {"Level C (dB)", kUnitDecibel, -36.0f, 36.0f, -36.0f, 6.0f, -9.0f, 0, nullptr},
};

constexpr BuiltinFactoryPreset<kMultiDelay_Params> kMultiDelayPresets[] = {
    {"Classic",
     {{{30.0f, 0.0f, 100.0f, 0},
       {200.0f, 200.0f, 1000.0f, 1},
       {500.0f, 500.0f, 2000.0f, 2},
       {0.0f, -18.0f, 6.0f, 0},
       {-6.0f, -18.0f, 6.0f, 0},
       {-12.0f, -18.0f, 6.0f, 0}}},
     0.0f, 0.0f, 1.0f},
    {"Rising Echo",
     {{{98.0f, 0.0f, 100.0f, 0},
       {275.0f, 100.0f, 500.0f, 1},
       {500.0f, 500.0f, 1000.0f, 2},
       {-18.0f, -18.0f, 6.0f, 0},
       {-6.0f, -18.0f, 6.0f, 0},
       {6.0f, -18.0f, 6.0f, 0}}},
     0.436842f, 0.458042f, 1.0f},
    {"Long Delay Comb",
     {{{40.0f, 0.0f, 100.0f, 0},
       {500.0f, 2.0f, 500.0f, 1},
       {500.0f, 2.0f, 500.0f, 2},
       {0.0f, -36.0f, 6.0f, 0},
       {-3.0f, -36.0f, 6.0f, 0},
       {-6.0f, -36.0f, 6.0f, 0}}},
     1.0f, 1.0f, 1.0f},
    {"Short Delay Comb",
     {{{50.0f, 0.0f, 100.0f, 0},
       {2.0f, 2.0f, 70.0f, 1},
       {2.0f, 2.0f, 70.0f, 2},
       {0.0f, -36.0f, 6.0f, 0},
       {0.0f, -36.0f, 6.0f, 0},
       {0.0f, -36.0f, 6.0f, 0}}},
     0.0f, 0.0f, 1.0f},
    {"Triple Comb",
     {{{50.0f, 0.0f, 100.0f, 0},
       {5.0f, 0.1f, 10.0f, 1},
       {5.0f, 0.1f, 10.0f, 2},
       {0.0f, -36.0f, 6.0f, 0},
       {0.0f, -36.0f, 6.0f, 0},
       {0.0f, -36.0f, 6.0f, 0}}},
     0.5f, 0.5f, 1.0f},
};

constexpr BuiltinEffectDescription<kMultiDelay_Params> kMultiDelayDescription{
    "Multi Delay", "kMultiDelay_Params", kMultiDelayParams, kMultiDelayPresets};

constexpr uint32_t kRingFloats = 384000;

// Levels are used as they come inside the table's absolute range; only values beyond it
// (which would overflow the gain) and NaN (silent) are held.
float LevelGain(float db) {
  // For example, -6 dB gives 10^(-0.3), about 0.50, and anything above 36 dB is held at a gain of
  // about 63.
  return static_cast<float>(std::pow(10.0, BuiltinClamp(db, kMinLevelDb, kMaxLevelDb) / 20.0));
}

}  // namespace

MultiDelayPluginClass::MultiDelayPluginClass() : BuiltinEffectClass(kMultiDelayDescription) {}

MultiDelayPlugin::MultiDelayPlugin(const MultiDelayPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, kMultiDelayDescription), fRing(kRingFloats) {}

// The reach depends on the sample rate: at 48,000 Hz each delay can be 192,001 frames, so the line
// must reach back 384,002.
bool MultiDelayPlugin::FormatChange() {
  // Tap C reads at the sum of both delays.
  fRing.EnsureReach(2.0 * (fSampleRate / 1000.0 * kMultiMaxDelayMs + 1.0));
  return true;
}

// Besides emptying the line this puts the wet share back to zero, so the next block fades the taps
// in from nothing. The previous delays and gains stay as they were.
void MultiDelayPlugin::Reset() {
  fRing.Clear();
  fPrevWet = 0.0f;
}

void MultiDelayPlugin::ProcessFramesAdd(long n) {
  // An empty block must leave before the division by n below, and it leaves the ramps where they
  // were.
  if (n <= 0) {
    return;
  }
  const auto p = Params();
  const float msToFrames = fSampleRate / 1000.0f;
  const float gainA = LevelGain(p[kLevelA]);
  const float gainB = LevelGain(p[kLevelB]);
  const float gainC = LevelGain(p[kLevelC]);
  const float wetTarget = BuiltinClamp(p[kMix], 0.0f, 100.0f) * 0.01f;
  // The extra frame goes with writing before reading. At 48,000 Hz, 1000 ms becomes 48 * 1000 + 1
  // = 48,001 frames.
  const float delayA = msToFrames * BuiltinClamp(p[kDelayA], 0.0f, kMultiMaxDelayMs) + 1.0f;
  const float delayB = msToFrames * BuiltinClamp(p[kDelayB], 0.0f, kMultiMaxDelayMs) + 1.0f;
  const float oldA = fPrevDelayA;
  const float oldB = fPrevDelayB;
  const float inv = 1.0f / static_cast<float>(n);
  DelayMixRamp mix(fPrevWet, wetTarget, inv);
  // Each gain covers its whole distance in n equal steps: from 0 to 1 over 4 frames the step is
  // 0.25, the frames use 0, 0.25, 0.5 and 0.75, and the ramp ends on 1.
  const float stepA = inv * (gainA - fPrevGainA);
  const float stepB = inv * (gainB - fPrevGainB);
  const float stepC = inv * (gainC - fPrevGainC);
  float rampA = fPrevGainA;
  float rampB = fPrevGainB;
  float rampC = fPrevGainC;
  // Crossfade position between the old and new delays, running from 0 to (n - 1) / n. The new
  // delays become the old ones of the next block, which starts again at 0.
  float pos = 0.0f;
  // The frame is written before the taps are read, so each tap lies delay frames back.
  BuiltinAddStereoFrames(*this, n, [&](float left, float right) {
    fRing.Write(left, right);
    const BuiltinStereoFrame a = DelayCrossfadeRead(fRing, oldA, delayA, pos);
    const BuiltinStereoFrame b = DelayCrossfadeRead(fRing, oldB, delayB, pos);
    // Tap C needs no stored delay of its own, since its old and new positions are the sums of the
    // other two.
    const BuiltinStereoFrame c = DelayCrossfadeRead(fRing, oldA + oldB, delayA + delayB, pos);
    const BuiltinStereoFrame sum{
        ((left * mix.dry + (a.left * rampA) * mix.wet) + (b.left * rampB) * mix.wet) +
            (c.left * rampC) * mix.wet,
        ((right * mix.dry + (a.right * rampA) * mix.wet) + (b.right * rampB) * mix.wet) +
            (c.right * rampC) * mix.wet};
    // Stepping comes after the mix, so the first frame still uses the values on which the previous
    // block ended.
    mix.dry += mix.dryStep;
    rampA += stepA;
    rampB += stepB;
    rampC += stepC;
    pos += inv;
    mix.wet += mix.wetStep;
    return sum;
  });
  // Delays are stored as targets, but the wet share and gains as the ramps really ended. Any
  // rounding left over is then made up by the next block's steps instead of becoming a jump.
  fPrevDelayA = delayA;
  fPrevDelayB = delayB;
  fPrevWet = mix.wet;
  fPrevGainA = rampA;
  fPrevGainB = rampB;
  fPrevGainC = rampC;
}
