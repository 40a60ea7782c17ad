#include "Effects/StereoDyn.h"

#include "DSP/DSPM/DSPMDenormal.h"
#include "Effects/BuiltinEffectIO.h"

namespace {

enum : long { kLeftGain, kRightGain };

// The glide's fraction per frame, whatever the sample rate.
constexpr float kStereoDynGlide = 0.0002f;

constexpr QUEXParamInfo kStereoDynParams[kStereoDyn_Params] = {
    {"Left Gain (%)", kUnitPercent, -100.0f, 100.0f, -100.0f, 100.0f, 13.0f, 0, nullptr},
    {"Right Gain (%)", kUnitPercent, -100.0f, 100.0f, -100.0f, 100.0f, 39.0f, 0, nullptr},
};

using P = QUEXRuroVudoriParamState;

constexpr BuiltinFactoryPreset<kStereoDyn_Params> kStereoDynPresets[] = {
    {"Wider", {{P{100, -100, 100, 1}, P{-100, -100, 100, 2}}}, 1.0f, 0.0f, 1.0f},
    {"Wide Pan + Gain", {{P{100, 0, 100, 1}, P{-100, -100, 0, 2}}}, 1.0f, 0.0f, 1.0f},
    {"Normal Pan + Gain", {{P{100, 0, 100, 1}, P{100, 0, 100, 2}}}, 1.0f, 1.0f, 1.0f},
};

constexpr BuiltinEffectDescription<kStereoDyn_Params> kStereoDynDescription{
    "Stereo Dynamics", "kStereoDyn_Params", kStereoDynParams, kStereoDynPresets};

// Gains are used as they come inside the table's absolute range; infinities are held to
// it and NaN silences the channel.
float TargetGain(float percent) { return BuiltinClamp(percent, -100.0f, 100.0f, 0.0f) * 0.01f; }

}  // namespace

StereoDynPluginClass::StereoDynPluginClass() : BuiltinEffectClass(kStereoDynDescription) {}

StereoDynPlugin::StereoDynPlugin(const StereoDynPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, kStereoDynDescription) {}

void StereoDynPlugin::ProcessFramesAdd(long n) {
  if (n <= 0) {
    return;
  }
  const auto p = Params();
  const float targetLeft = TargetGain(p[kLeftGain]);
  const float targetRight = TargetGain(p[kRightGain]);
  float gainLeft = fGainLeft;
  float gainRight = fGainRight;
  BuiltinAddStereoFrames(*this, n, [&](float left, float right) {
    const BuiltinStereoFrame out{left * gainLeft, right * gainRight};
    gainLeft += kStereoDynGlide * (targetLeft - gainLeft);
    gainRight += kStereoDynGlide * (targetRight - gainRight);
    return out;
  });
  // A glide towards 0 would otherwise creep through the subnormal range.
  fGainLeft = DSPMFlushTiny(gainLeft);
  fGainRight = DSPMFlushTiny(gainRight);
}
