/*
 * Rescales the difference between the channels while leaving their sum alone. ProcessFramesAdd
 * sets the filter's cutoff and the side factor once per block, then splits each frame into sum and
 * difference, filters and scales the difference, and recombines them. The filter state lives in
 * the plugin and runs on from block to block.
 */
#include "Effects/MoreStereo.h"

#include "Effects/BuiltinEffect.h"
#include "Effects/BuiltinEffectIO.h"

namespace {

constexpr QUEXParamInfo kMoreStereoParams[kMoreStereo_Params] = {
    {"Stereo Level (%)", kUnitPercent, 0.0f, 1000.0f, 0.0f, 1000.0f, 0.0f, 0, nullptr},
    {"Low Cut (Hz)", kUnitHertz, 0.0f, 20000.0f, 0.0f, 20000.0f, 3000.0f, 0, nullptr},
};

constexpr BuiltinFactoryPreset<kMoreStereo_Params> kMoreStereoPresets[] = {
    {"Extra Width", {{{100.0f, 100.0f, 300.0f, 1}, {20.0f, 20.0f, 1000.0f, 2}}}, 0.0f, 0.0f, 1.0f},
    {"Extreme Width", {{{500.0f, 500.0f, 1000.0f, 1}, {20.0f, 20.0f, 1000.0f, 2}}}, 0.0f, 0.0f, 1.0f},
    {"High End Spread",
     {{{250.0f, 250.0f, 300.0f, 1}, {1000.0f, 1000.0f, 20000.0f, 2}}}, 0.0f, 0.0f, 1.0f},
    {"Narrow Image", {{{100.0f, 0.0f, 100.0f, 1}, {100.0f, 20.0f, 100.0f, 2}}}, 1.0f, 1.0f, 1.0f},
};

constexpr BuiltinEffectDescription<kMoreStereo_Params> kMoreStereoDescription{
    "MoreStereo", "kMoreStereo_Params", kMoreStereoParams, kMoreStereoPresets, true};

}  // namespace

MoreStereoPlugin::MoreStereoPlugin(const MoreStereoPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, kMoreStereoDescription) {}

void MoreStereoPlugin::ProcessFramesAdd(long n) {
  if (n <= 0) {
    return;
  }
  const auto p = Params();
  fSideFilter.SetCutoff(p[1], fSampleRate);
  // 100% gives a factor of 1 and leaves the width of what the filter passes as it was, 0% gives
  // mono, and the upper limit is 10.
  const float k = BuiltinClamp(p[0], 0.0f, 1000.0f) / 100.0f;
  BuiltinAddStereoFrames(*this, n, [&](float inL, float inR) {
    const float side = inL - inR;
    const float mid = inL + inR;
    const float e = fSideFilter.Process(side) * k;
    // The halving undoes the doubling from sum and difference. For an unfiltered left 1, right 0
    // and k = 2, the outputs are 1.5 and -0.5; with k = 1 they are 1 and 0 again.
    return BuiltinStereoFrame{static_cast<float>((mid + e) * 0.5),
                              static_cast<float>((mid - e) * 0.5)};
  });
  fSideFilter.FlushTinyState();
}

MoreStereoPluginClass::MoreStereoPluginClass() : BuiltinEffectClass(kMoreStereoDescription) {}
