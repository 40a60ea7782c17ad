/*
 * Moves a stereo signal between the outputs by scaling left and right with opposite gains. Each
 * block reads the held parameters once, then an oscillator advances one step per frame. Its state
 * is stored back afterwards, so the sweep continues across blocks.
 */
#include "Effects/AutoPan.h"

#include <algorithm>
#include <numbers>

#include "Effects/BuiltinEffectIO.h"

namespace {

// ProcessFramesAdd reads these by index, so their order must stay position, rate, depth.
constexpr QUEXParamInfo kAutoPanParams[kAutoPan_Params] = {
    {"Position (%)", kUnitPercent, -100.0f, 100.0f, -100.0f, 100.0f, 0.0f, 0, nullptr},
    {"Rate (Hz)", kUnitHertz, 0.0f, 20.0f, 0.0f, 20.0f, 2.0f, 0, nullptr},
    {"Depth (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 50.0f, 0, nullptr},
};

using AutoPanPreset = BuiltinFactoryPreset<kAutoPan_Params>;

constexpr AutoPanPreset kAutoPanPresets[] = {
    {"Left Heavy", {{{-50.0f, -100.0f, 100.0f, 0}, {2.0f, 0.0f, 20.0f, 1}, {50.0f, 0.0f, 100.0f, 2}}},
     0.75f, 0.5f, 1.0f},
    {"Fast and Centered",
     {{{0.0f, -100.0f, 100.0f, 0}, {10.0f, 2.0f, 20.0f, 1}, {100.0f, 0.0f, 100.0f, 2}}},
     0.7f, 1.0f, 1.0f},
    {"Slow and Deep",
     {{{0.0f, -100.0f, 100.0f, 0}, {0.1f, 0.1f, 1.0f, 1}, {100.0f, 0.0f, 100.0f, 2}}},
     0.0f, 1.0f, 1.0f},
    {"Slow Right", {{{50.0f, -100.0f, 100.0f, 0}, {0.1f, 0.1f, 2.0f, 1}, {100.0f, 0.0f, 100.0f, 2}}},
     0.0f, 1.0f, 1.0f},
    {"Center Buzz", {{{0.0f, -100.0f, 100.0f, 0}, {20.0f, 1.0f, 20.0f, 1}, {50.0f, 0.0f, 100.0f, 2}}},
     1.0f, 0.5f, 1.0f},
    {"Position + Rate",
     {{{2.10526299f, -100.0f, 100.0f, 1}, {0.924239993f, 0.2f, 5.0f, 2}, {50.0f, 0.0f, 100.0f, 0}}},
     0.510526001f, 0.475524008f, 1.0f},
};

constexpr BuiltinEffectDescription<kAutoPan_Params> kAutoPanDescription{
    "AutoPan", "kAutoPan_Params", kAutoPanParams, kAutoPanPresets};

}  // namespace

AutoPanPlugin::AutoPanPlugin(const AutoPanPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, pluginClass->GetDescription()) {}

void AutoPanPlugin::ProcessFramesAdd(long n) {
  if (n <= 0) {
    return;
  }
  const auto p = HeldParams();
  const float centre = p[0] / 100.0f;
  const float depth = p[2] / 100.0f;
  // Radians per frame: 2 Hz at 48000 frames per second gives about 0.00026.
  const float w = static_cast<float>(p[1] * (1.0f / fSampleRate) * (2.0 * std::numbers::pi));
  float x = fX;
  float y = fY;
  BuiltinAddStereoFrames(*this, n, [&](float l, float r) {
    // With position 0, depth 50 and x at 1, pan is 0.5 and g 0.75: left keeps a quarter, right
    // three quarters.
    const float pan = std::clamp(depth * x + centre, -1.0f, 1.0f);
    const float g = 0.5f * pan + 0.5f;
    // Both updates need the old x, hence nextX. Each unclamped step lengthens (x, y) by the factor
    // sqrt(1 + w * w), so the clamps stop the swing from growing without end.
    const float nextX = std::clamp(x + w * y, -1.0f, 1.0f);
    y = std::clamp(y - w * x, -1.0f, 1.0f);
    x = nextX;
    return BuiltinStereoFrame{l * (1.0f - g), r * g};
  });
  fX = x;
  fY = y;
}

AutoPanPluginClass::AutoPanPluginClass() : BuiltinEffectClass(kAutoPanDescription) {}
