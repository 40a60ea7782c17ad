/*
 * Runs a stereo delay line whose two read taps are swept by one circular oscillator, its cosine
 * side moving the left tap and its sine side the right. Each block takes one snapshot of the
 * parameters and sets targets; each frame then reads the line, writes input plus feedback back
 * into it, filters the wet signal, mixes it with the dry one and moves the values a little towards
 * their targets. Line, oscillator phase and filter states persist between blocks, so a parameter
 * change does not restart the sweep.
 */
#include "Effects/Chorus.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Effects/BuiltinEffectIO.h"

namespace {

// Delay, depth, mix and the contour's coefficients all glide this far per frame.
constexpr float kChorusGlide = 0.0001f;
// The delay, depth and mix are doubles, so their glide is too. After 10000 frames, about 0.23 s at
// 44100 Hz, some 63% of a change has been covered.
constexpr double kValueGlide = kChorusGlide;
// Weights the swept and the fixed tap alike, so the two returns sum to 0.5, below one, and repeats
// die away.
constexpr float kFeedback = 0.25f;
// The two fixed feedback taps, in floats behind the write index: 1020 and 970 frames.
constexpr uint32_t kLeftFixedTap = 2040;
constexpr uint32_t kRightFixedTap = 1940;

// Row order matters: ProcessFramesAdd reads p[0] to p[4] by position, the constructor sets depth
// as index 1, and the presets list their states in the same order.
constexpr QUEXParamInfo kChorusParams[kChorus_Params] = {
    {"Frequency (Hz)", kUnitHertz, 0.0f, 2000.0f, 0.0f, 10.0f, 2.0f, 0, nullptr},
    {"Depth (ms)", kUnitMillisecond, 0.0f, 100.0f, 0.0f, 25.0f, 10.0f, 0, nullptr},
    {"Delay (ms)", kUnitMillisecond, 0.0f, 100.0f, 0.0f, 100.0f, 50.0f, 0, nullptr},
    {"Contour (Hz)", kUnitHertz, 20.0f, 20000.0f, 20.0f, 20000.0f, 5000.0f, 0, nullptr},
    {"Mix (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 50.0f, 0, nullptr},
};

using ChorusPreset = BuiltinFactoryPreset<kChorus_Params>;

constexpr ChorusPreset kChorusPresets[] = {
    {"Classic",
     {{{1.01470006f, 0.5f, 8.0f, 1}, {2.0f, 0.0f, 2.0f, 2}, {50.0f, 0.0f, 50.0f, 3},
       {20000.0f, 20.0f, 20000.0f, 0}, {50.0f, 0.0f, 100.0f, 0}}},
     0.255263001f, 1.0f, 1.0f},
    {"Chorus Ringer Mono",
     {{{400.0f, 0.0f, 1000.0f, 0}, {1.23684204f, 0.0f, 2.0f, 1}, {4.0f, 0.0f, 100.0f, 2},
       {8000.0f, 20.0f, 20000.0f, 0}, {50.0f, 0.0f, 100.0f, 0}}},
     0.618421018f, 0.0419580005f, 1.0f},
    {"Vibrato Chorus",
     {{{4.0f, 1.0f, 8.0f, 1}, {0.2f, 0.0f, 2.0f, 2}, {75.0f, 0.0f, 100.0f, 0},
       {10000.0f, 20.0f, 20000.0f, 0}, {100.0f, 0.0f, 100.0f, 0}}},
     0.673684001f, 0.097902f, 1.0f},
    {"Dark & Mellow",
     {{{1.0f, 0.5f, 2.0f, 1}, {0.75f, 0.0f, 1.0f, 2}, {50.0f, 0.0f, 100.0f, 0},
       {7000.0f, 20.0f, 20000.0f, 0}, {75.0f, 0.0f, 75.0f, 0}}},
     0.505262971f, 0.748251975f, 1.0f},
    {"Gentle Swirl",
     {{{1.0f, 0.5f, 3.0f, 0}, {1.01398599f, 0.0f, 2.0f, 2}, {0.0f, 0.0f, 5.0f, 1},
       {10000.0f, 20.0f, 20000.0f, 0}, {75.0f, 0.0f, 75.0f, 0}}},
     0.0f, 0.506992996f, 1.0f},
    {"Surround",
     {{{1.0f, 0.5f, 3.0f, 0}, {2.0f, 0.0f, 2.0f, 2}, {36.0f, 0.0f, 50.0f, 1},
       {10000.0f, 20.0f, 20000.0f, 0}, {100.0f, 0.0f, 100.0f, 0}}},
     0.721053004f, 1.0f, 1.0f},
    {"Stereo Bubbles",
     {{{20.0f, 0.0f, 30.0f, 0}, {0.6f, 0.0f, 2.0f, 1}, {50.0f, 0.0f, 100.0f, 2},
       {10000.0f, 20.0f, 20000.0f, 0}, {100.0f, 0.0f, 100.0f, 0}}},
     0.305263013f, 0.506992996f, 1.0f},
    {"Chorus Delay",
     {{{0.3f, 0.1f, 0.5f, 0}, {100.0f, 0.0f, 100.0f, 1}, {0.0f, 0.0f, 100.0f, 2},
       {3000.0f, 20.0f, 20000.0f, 0}, {81.9819794f, 0.0f, 100.0f, 0}}},
     1.0f, 0.0f, 1.0f},
};

// The class object and each instance keep references to this record, so it needs static storage.
// setsDefaultsOnCreate stays false; if it were true, CreatePlugin would overwrite the
// constructor's starting depth.
constexpr BuiltinEffectDescription<kChorus_Params> kChorusDescription{
    "Chorus", "kChorus_Params", kChorusParams, kChorusPresets};

}  // namespace

ChorusPlugin::ChorusPlugin(const ChorusPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, pluginClass->GetDescription()) {
  // Depth starts at 20 ms instead of the table's 10.
  SetParamValue(1, 20.0f);
}

BuiltinStereoFrame ChorusPlugin::ProcessFrame(float l, float r, float wetScale) {
  const uint32_t w = fLine.WriteIndex();
  // With the oscillator between -1 and 1, the tap sweeps from the delay to the delay plus the full
  // depth. At 44100 Hz, 50 ms and 10 ms give 2205 to 2646 frames.
  const double tapL = fDelay + fHalfDepth * (1.0 + fX);
  const double tapR = fDelay + fHalfDepth * (1.0 + fY);
  const auto iL = static_cast<uint32_t>(tapL);
  const auto iR = static_cast<uint32_t>(tapR);
  const float wetL = fLine.Tap(w, iL, static_cast<float>(tapL - iL), 0);
  const float wetR = fLine.Tap(w, iR, static_cast<float>(tapR - iR), 1);
  // Offsets count interleaved floats, two per frame, and the unsigned subtraction may wrap.
  const float fixedL = kFeedback * fLine.At(w - kLeftFixedTap, 0);
  const float fixedR = kFeedback * fLine.At(w - kRightFixedTap, 1);
  // The write follows all reads, so no tap sees the current frame. Feedback is taken ahead of the
  // contour filter and the mix, so neither setting alters the repeats in the line.
  fLine.Write(l + fixedL + kFeedback * wetL, r + fixedR + kFeedback * wetR);
  const float filteredL = fContour.Process(0, wetL + fixedL);
  const float filteredR = fContour.Process(1, wetR + fixedR);
  const auto mix = static_cast<float>(fMix);
  const BuiltinStereoFrame result{l * (1.0f - mix) + wetScale * mix * filteredL,
                                  r * (1.0f - mix) + wetScale * mix * filteredR};
  fContour.Glide(kChorusGlide);
  // Rotates the point by one step. Both new values need the old pair; using the new fY for fX
  // would distort the circle.
  const double x = fX, y = fY;
  fY = x * fStepSin + y * fStepCos;
  fX = x * fStepCos - y * fStepSin;
  return result;
}

void ChorusPlugin::ProcessFramesAdd(long n) {
  // Leaves before any target or oscillator value is touched, so an empty call changes nothing.
  if (n <= 0) {
    return;
  }
  const auto p = HeldParams();
  // The rate does not glide: a new step applies from the block's first frame, but the phase
  // continues.
  const double step = p[0] * 2.0 * std::numbers::pi / fSampleRate;
  fStepCos = std::cos(step);
  fStepSin = std::sin(step);
  const double delay = p[2] * static_cast<double>(fSampleRate) / 1000.0;
  const double depth = p[1] * static_cast<double>(fSampleRate) / 1000.0;
  const OrthoSection::Pole pole = OrthoSection::DesignPole(p[3] / fSampleRate, 2.0f);
  fContour.SetTargets(pole, OrthoSection::LowPassWeights(pole));
  // Halved because the sweep factor 1 + fX runs from 0 to 2. The cap on depth, like the one on
  // delay, limits how far back the taps reach.
  fHalfDepthTarget = std::min(depth, fMaxDepth) * 0.5;
  // The floor of one frame is needed because the line is read before the current frame is written;
  // a delay of 0 ms becomes 1.
  fDelayTarget = std::max(std::min(delay, fMaxDelay), 1.0);
  fMixTarget = p[4] / 100.0;

  // A mono output takes both wet channels at full weight but only half of each dry one;
  // the shared channel rule halves both, so the wet part is doubled here.
  const float wetScale = fNbOutChannels[0] == 1 ? 2.0f : 1.0f;
  // At 50% mix on a mono output, the left channel contributes 0.25 of its dry sample and 0.5 of
  // its wet one.
  BuiltinAddStereoFrames(*this, n, [&](float l, float r) {
    const BuiltinStereoFrame result = ProcessFrame(l, r, wetScale);
    fHalfDepth += kValueGlide * (fHalfDepthTarget - fHalfDepth);
    fDelay += kValueGlide * (fDelayTarget - fDelay);
    fMix += kValueGlide * (fMixTarget - fMix);
    return result;
  });
  // The rotation keeps the length at 1 except for rounding. Dividing it out once per block stops
  // that error from building up and carrying the taps beyond their range.
  const double length = std::sqrt(fX * fX + fY * fY);
  fX /= length;
  fY /= length;
  fContour.FlushTinyStates();
}

ChorusPluginClass::ChorusPluginClass() : BuiltinEffectClass(kChorusDescription) {}
