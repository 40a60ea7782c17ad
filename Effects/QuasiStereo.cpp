/*
 * Derives opposite-signed left and right parts from one delayed mono line. Each processing call
 * reads the parameters once and sets the filter's cut-off, then takes every frame through delay
 * read, high-pass and depth gain before adding the result to one side and subtracting it from the
 * other. The ring, its write index, the filter state and the gliding delay and depth carry over
 * between calls, so blocks join without a break.
 */
#include "Effects/QuasiStereo.h"

#include "DSP/DSPM/DSPMDenormal.h"
#include "Effects/BuiltinEffect.h"
#include "Effects/BuiltinEffectIO.h"

namespace {

constexpr QUEXParamInfo kQuasiStereoParams[kQuasiStereo_Params] = {
    {"Delay (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 50.0f, 0, nullptr},
    {"Depth (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 50.0f, 0, nullptr},
    {"Low Cut (Hz)", kUnitHertz, 0.0f, 10000.0f, 0.0f, 10000.0f, 3000.0f, 0, nullptr},
};

constexpr BuiltinFactoryPreset<kQuasiStereo_Params> kQuasiStereoPresets[] = {
    {"High End Stereo",
     {{{25.0f, 1.0f, 50.0f, 1}, {100.0f, 0.0f, 100.0f, 2}, {4000.0f, 2000.0f, 6000.0f, 0}}},
     0.5f, 1.0f, 1.0f},
    {"Extreme Width",
     {{{30.0f, 1.0f, 50.0f, 0}, {100.0f, 0.0f, 100.0f, 2}, {20.0f, 20.0f, 2000.0f, 1}}},
     0.0f, 1.0f, 1.0f},
    {"Subtle Stereo",
     {{{50.0f, 1.0f, 50.0f, 1}, {49.825172f, 0.0f, 50.0f, 2}, {2000.0f, 1000.0f, 6000.0f, 0}}},
     1.0f, 0.996503f, 1.0f},
    {"Width + Echo",
     {{{65.0f, 1.0f, 100.0f, 1}, {100.0f, 0.0f, 100.0f, 0}, {1000.0f, 20.0f, 5000.0f, 2}}},
     0.668421f, 0.70979f, 1.0f},
    {"Stereo Flange",
     {{{10.0f, 1.0f, 10.0f, 1}, {100.0f, 90.0f, 100.0f, 0}, {1000.0f, 20.0f, 1000.0f, 2}}},
     1.0f, 1.0f, 1.0f},
};

constexpr BuiltinEffectDescription<kQuasiStereo_Params> kQuasiStereoDescription{
    "QuasiStereo", "kQuasiStereo_Params", kQuasiStereoParams, kQuasiStereoPresets, true};

}  // namespace

QuasiStereoPlugin::QuasiStereoPlugin(const QuasiStereoPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, kQuasiStereoDescription) {}

void QuasiStereoPlugin::ProcessFramesAdd(long n) {
  if (n <= 0) {
    return;
  }
  const auto p = Params();
  fFilter.SetCutoff(p[2], fSampleRate);
  // 100 % gives 4092, which leaves room for the 3 and 4 added in the reads: the older tap then
  // lies 4096 frames back, exactly the ring's length. The default 50 % gives 2046, so the signal
  // comes 2049 frames late.
  const float delayTarget = BuiltinClamp(p[0] / 100.0f, 0.0f, 1.0f) * 4092.0f;
  const float depthTarget =
      BuiltinClamp(static_cast<float>(static_cast<double>(p[1]) / 100.0), 0.0f, 1.0f);
  constexpr int kMask = kBufferLength - 1;
  BuiltinAddStereoFrames(*this, n, [&](float inL, float inR) {
    const int whole = static_cast<int>(fDelay);
    const float f = fDelay - static_cast<float>(whole);
    const float mono = (inL + inR) * 0.5f;
    const float a = fBuffer[(fWriteIndex - whole - 3) & kMask];
    const float b = fBuffer[(fWriteIndex - whole - 4) & kMask];
    // Stored only after both reads, because at full delay the older tap is this same slot, still
    // holding its value from 4096 frames ago.
    fBuffer[fWriteIndex] = mono;
    fWriteIndex = (fWriteIndex + 1) & kMask;
    const float d = b * f + a * (1.0f - f);
    const float e = fDepth * fFilter.Process(d);
    // Each frame closes 1 % of the gap, so a new delay slides the read point instead of jumping
    // it.
    fDelay += 0.01f * (delayTarget - fDelay);
    fDepth += 0.01f * (depthTarget - fDepth);
    return BuiltinStereoFrame{inL + e, inR - e};
  });
  fFilter.FlushTinyState();
  fDelay = DSPMFlushTiny(fDelay);
  fDepth = DSPMFlushTiny(fDepth);
}

QuasiStereoPluginClass::QuasiStereoPluginClass() : BuiltinEffectClass(kQuasiStereoDescription) {}
