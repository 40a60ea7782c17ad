/*
 * Renders a moving source frame by frame: each input frame enters a delay line and is read back at
 * a delay proportional to the source's distance, scaled by distance and direction. The parameters
 * act only as targets. After each frame the smoothed position, size and sound speed move a small
 * step towards them, and this state persists between calls, so a new setting never takes effect at
 * once.
 */
#include "Effects/Doppler.h"

#include <algorithm>
#include <cmath>

#include "DSP/DSPM/DSPMDenormal.h"
#include "Effects/BuiltinEffectIO.h"

namespace {

constexpr QUEXParamInfo kDopplerParams[kDoppler_Params] = {
    {"Left(-)/Right(+) (m)", kUnitMetre, -10000.0f, 10000.0f, -100.0f, 100.0f, 0.0f, 0, nullptr},
    {"Back(-)/Front(+) (m)", kUnitMetre, -10000.0f, 10000.0f, -100.0f, 100.0f, 0.0f, 0, nullptr},
    {"Below(-)/Above(+) (m)", kUnitMetre, -10000.0f, 10000.0f, -100.0f, 100.0f, 0.0f, 0, nullptr},
    {"Object Size (m)", kUnitMetre, 0.01f, 100.0f, 1.0f, 100.0f, 10.0f, 0, nullptr},
    {"Object Inertia (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 50.0f, 0, nullptr},
    {"Sound Speed (mps)", kUnitMetresPerSecond, 1.0f, 300.0f, 1.0f, 300.0f, 300.0f, 0, nullptr},
};

using DopplerPreset = BuiltinFactoryPreset<kDoppler_Params>;

constexpr DopplerPreset kDopplerPresets[] = {
    {"Car Drive By",
     {{{-200.0f, -200.0f, 200.0f, 1}, {10.0f, 10.0f, 100.0f, 2}, {0.0f, -100.0f, 100.0f, 0},
       {5.0f, 1.0f, 10.0f, 0}, {70.0f, 0.0f, 100.0f, 0}, {300.0f, 150.0f, 300.0f, 0}}},
     0.0f, 0.0f, 1.0f},
    {"Overhead Jet",
     {{{-1000.0f, -1000.0f, 1000.0f, 1}, {1000.0f, -1000.0f, 1000.0f, 2}, {10.0f, 10.0f, 100.0f, 0},
       {50.0f, 5.0f, 50.0f, 0}, {100.0f, 0.0f, 100.0f, 0}, {300.0f, 150.0f, 300.0f, 0}}},
     0.0f, 1.0f, 1.0f},
    {"Annoying Insect",
     {{{0.0f, -3.0f, 3.0f, 1}, {0.0f, -3.0f, 3.0f, 2}, {0.5f, 0.0f, 1.0f, 0},
       {0.03f, 0.02f, 0.05f, 0}, {5.0f, 0.0f, 100.0f, 0}, {300.0f, 150.0f, 300.0f, 0}}},
     0.5f, 0.5f, 1.0f},
    {"Supersonic Observer",
     {{{-2500.0f, -3000.0f, 3000.0f, 1}, {2250.0f, -3000.0f, 3000.0f, 2},
       {150.0f, 100.0f, 200.0f, 0}, {100.0f, 50.0f, 100.0f, 0}, {100.0f, 0.0f, 100.0f, 0},
       {300.0f, 150.0f, 300.0f, 0}}},
     0.081579f, 0.874126f, 1.0f},
};

constexpr BuiltinEffectDescription<kDoppler_Params> kDopplerDescription{
    "Doppler", "kDoppler_Params", kDopplerParams, kDopplerPresets};

// One smoothing step of a two-stage glide toward target.
inline void Follow(double& value, double target, double c) { value += c * (target - value); }

}  // namespace

// Reads the line's size, so fLine must stay declared before fMaxDelay in the class, as members are
// initialised in that order.
DopplerPlugin::DopplerPlugin(const DopplerPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, pluginClass->GetDescription()),
      fMaxDelay(static_cast<double>(fLine.Frames() - 2)) {}

BuiltinStereoFrame DopplerPlugin::ProcessFrame(float l, float r) {
  const double x = fX.second, y = fY.second, z = fZ.second;
  const double horizontal = std::sqrt(x * x + y * y);
  const double distance = std::sqrt(x * x + y * y + z * z);
  // Sideways share of the horizontal direction, strictly between -1 and 1. The added millimetre
  // avoids 0 / 0 for a source at the listener or straight above, which comes out centred.
  const auto p = static_cast<float>(x / (horizontal + 0.001));
  // Travel time in frames plus 1, so the delay is never below one frame: 100 m at 300 m/s and 48
  // kHz gives 16001. Beyond the line's limit the delay stays constant, and further movement no
  // longer bends the pitch.
  const double delay = std::min(fSampleRate * distance / fSpeed.second + 1.0, fMaxDelay);
  // Full level inside the object's size, then inverse to distance: size 10 at 40 m gives 0.25.
  const auto g = static_cast<float>(distance > fSize ? fSize / distance : 1.0);
  fLine.Write(l, r);
  const auto whole = static_cast<uint32_t>(delay);
  const auto fraction = static_cast<float>(delay - whole);
  const uint32_t w = fLine.WriteIndex();
  // A centred source (p = 0) gets 0.75 on both sides; p = 0.5 gives 0.4375 left and 0.9375 right,
  // and the far side nears 0 as p nears 1.
  const float leftGain = 1.0f - (1.0f + p) * (1.0f + p) / 4.0f;
  const float rightGain = 1.0f - (1.0f - p) * (1.0f - p) / 4.0f;
  return BuiltinStereoFrame{fLine.Tap(w, whole, fraction, 0) * leftGain * g,
                            fLine.Tap(w, whole, fraction, 1) * rightGain * g};
}

// Each second stage follows a first stage already moved in this frame. After a jump of D it
// therefore starts with a step of only c * c * D, so the delay, and with it the pitch, eases into
// motion. Size affects only the level and has one stage.
void DopplerPlugin::Smooth(const std::array<float, kDoppler_Params>& targets, double c) {
  Follow(fSpeed.first, targets[5], c);
  Follow(fSpeed.second, fSpeed.first, c);
  Follow(fSize, targets[3], c);
  Follow(fX.first, targets[0], c);
  Follow(fX.second, fX.first, c);
  Follow(fY.first, targets[1], c);
  Follow(fY.second, fY.first, c);
  Follow(fZ.first, targets[2], c);
  Follow(fZ.second, fZ.first, c);
}

void DopplerPlugin::ProcessFramesAdd(long n) {
  if (n <= 0) {
    return;
  }
  const auto targets = HeldParams();
  // Inertia 0, 50 and 100% give 0.001, 0.0001 and 0.00001 per frame. The glide is counted in
  // frames, so it takes less time at higher sample rates.
  const double c = std::min(std::pow(10.0, -(3.0 + targets[4] / 50.0)), 1.0);
  BuiltinAddStereoFrames(*this, n, [&](float l, float r) {
    const BuiltinStereoFrame result = ProcessFrame(l, r);
    Smooth(targets, c);
    return result;
  });
  // A coordinate sent to 0 approaches it by ever smaller amounts; flushing keeps it out of the
  // slow subnormal range.
  for (Glide* glide : {&fX, &fY, &fZ}) {
    glide->first = DSPMFlushTiny(glide->first);
    glide->second = DSPMFlushTiny(glide->second);
  }
}

DopplerPluginClass::DopplerPluginClass() : BuiltinEffectClass(kDopplerDescription) {}
