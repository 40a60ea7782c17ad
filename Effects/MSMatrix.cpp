/*
 * Turns a mid/side pair into a placed left/right pair, one frame at a time. ProcessFramesAdd
 * computes five targets once per block, then the per-frame lambda applies the current gains and
 * moves them towards those targets. The gains are members, so a parameter change keeps gliding
 * across block boundaries.
 */
#include "Effects/MSMatrix.h"

#include <cmath>
#include <numbers>

#include "DSP/DSPM/DSPMDenormal.h"
#include "Effects/BuiltinEffect.h"
#include "Effects/BuiltinEffectIO.h"

namespace {

// ProcessFramesAdd reads these rows by bare index, p[0] to p[3], and the presets list their values
// in the same order, so rows can't be moved on their own.
constexpr QUEXParamInfo kMSMatrixParams[kMSMatrix_Params] = {
    {"Center Position (degrees)", kUnitDegree, -90.0f, 90.0f, -90.0f, 90.0f, 79.0f, 0, nullptr},
    {"Side Volume (dB)", kUnitDecibel, -90.0f, 18.0f, -90.0f, 18.0f, 0.0f, 0, nullptr},
    {"Swap MS Input (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 0.0f, 0, nullptr},
    {"Swap LR Output (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 0.0f, 0, nullptr},
};

constexpr BuiltinFactoryPreset<kMSMatrix_Params> kMSMatrixPresets[] = {
    {"Left Pan,  Side Heavy",
     {{{-30.0f, -90.0f, 0.0f, 1}, {0.0f, -12.0f, 0.0f, 2}, {0.0f, 0.0f, 100.0f, 0},
       {0.0f, 0.0f, 100.0f, 0}}},
     0.5f, 0.5f, 1.0f},
    {"Right Pan, Input Swap",
     {{{60.0f, 0.0f, 90.0f, 1}, {0.0f, -12.0f, 0.0f, 2}, {100.0f, 0.0f, 100.0f, 0},
       {0.0f, 0.0f, 100.0f, 0}}},
     0.5f, 0.5f, 1.0f},
    {"Light Side, Ouput Swap",
     {{{0.0f, -90.0f, 90.0f, 1}, {-3.0f, -36.0f, -3.0f, 2}, {0.0f, 0.0f, 100.0f, 0},
       {100.0f, 0.0f, 100.0f, 0}}},
     0.5f, 0.5f, 1.0f},
    {"Full Swap ",
     {{{0.0f, -90.0f, 90.0f, 1}, {-3.0f, -36.0f, 0.0f, 2}, {100.0f, 0.0f, 100.0f, 0},
       {100.0f, 0.0f, 100.0f, 0}}},
     0.5f, 0.5f, 1.0f},
};

constexpr BuiltinEffectDescription<kMSMatrix_Params> kMSMatrixDescription{
    "MSMatrix", "kMSMatrix_Params", kMSMatrixParams, kMSMatrixPresets};

}  // namespace

MSMatrixPlugin::MSMatrixPlugin(const MSMatrixPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, kMSMatrixDescription) {}

void MSMatrixPlugin::ProcessFramesAdd(long n) {
  if (n <= 0) {
    return;
  }
  // Every value is used as it is inside its absolute range; only values beyond it (which
  // could turn the gains infinite or NaN) are held at its ends.
  const auto p = Params();
  // The range runs from about 0.00003 at -90 dB to about 7.9 at 18 dB, so the lowest setting
  // leaves a trace of the side signal.
  const float sideTarget =
      static_cast<float>(std::pow(10.0, BuiltinClamp(p[1], -90.0f, 18.0f) / 20.0));
  const float outSwapTarget = BuiltinClamp(p[3], 0.0f, 100.0f) * 0.01f;
  const float inSwapTarget = BuiltinClamp(p[2], 0.0f, 100.0f) * 0.01f;
  // Two degrees of the law per unit of the parameter.
  const double angle =
      BuiltinClamp(p[0], -90.0f, 90.0f) * std::numbers::pi / 90.0 + std::numbers::pi / 4.0;
  const float leftTarget = static_cast<float>(std::cos(angle));
  const float rightTarget = static_cast<float>(std::sin(angle));
  BuiltinAddStereoFrames(*this, n, [&](float inL, float inR) {
    // The swap is a linear crossfade: at 0.5 mid and side both become the average of the two
    // inputs.
    const float midIn = (1.0f - fInputSwap) * inL + fInputSwap * inR;
    const float sideIn = (1.0f - fInputSwap) * inR + fInputSwap * inL;
    const float v = sideIn * fSideGain;
    const float l = (v + midIn) * fLeftGain;
    const float r = (midIn - v) * fRightGain;
    // The frame above used the old gains. A step of 1% per frame covers about 63% of the distance
    // in 100 frames, so the glide takes less time at higher sample rates.
    fLeftGain += 0.01f * (leftTarget - fLeftGain);
    fRightGain += 0.01f * (rightTarget - fRightGain);
    fSideGain += 0.01f * (sideTarget - fSideGain);
    fInputSwap += 0.01f * (inSwapTarget - fInputSwap);
    fOutputSwap += 0.01f * (outSwapTarget - fOutputSwap);
    return BuiltinStereoFrame{(1.0f - fOutputSwap) * l + fOutputSwap * r,
                              (1.0f - fOutputSwap) * r + fOutputSwap * l};
  });
  // A value gliding to 0 shrinks by 1% per frame and would enter the denormal range after some
  // 8,700 frames.
  for (float* glided : {&fLeftGain, &fRightGain, &fSideGain, &fInputSwap, &fOutputSwap}) {
    *glided = DSPMFlushTiny(*glided);
  }
}

MSMatrixPluginClass::MSMatrixPluginClass() : BuiltinEffectClass(kMSMatrixDescription) {}
