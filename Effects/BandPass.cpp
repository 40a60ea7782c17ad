/*
 * Runs band-pass and band-reject as one template over a single two-channel filter section. Each
 * block turns the frequency and Q parameters into a pole, hands the section new target
 * coefficients, then filters frame by frame while the coefficients glide toward them. The section
 * lives as long as the plug-in instance, so a glide not finished in one block goes on in the next.
 */
#include "Effects/BandPass.h"

#include <cmath>

#include "Effects/BuiltinEffectIO.h"

namespace {

// Each frame the coefficients move this far toward a new design: about 1000 frames.
constexpr float kGlide = 0.001f;

constexpr QUEXParamInfo kBandPassParams[kBandPass_Params] = {
    {"Frequency (Hz)", kUnitHertz, 0.0f, 20000.0f, 300.0f, 3000.0f, 1000.0f, 0, nullptr},
    {"Q (dB)", kUnitDecibel, 0.0f, 50.0f, 0.0f, 30.0f, 3.0f, 0, nullptr},
};

// Must list frequency first and Q second, like the table above, since the shared template reads
// both by index.
constexpr QUEXParamInfo kBandRejectParams[kBandReject_Params] = {
    {"Frequency (Hz)", kUnitHertz, 0.0f, 20000.0f, 300.0f, 3000.0f, 1000.0f, 0, nullptr},
    {"Quality (dB)", kUnitDecibel, 0.0f, 50.0f, 0.0f, 30.0f, 3.0f, 0, nullptr},
};

using BandPassPreset = BuiltinFactoryPreset<2>;

constexpr BandPassPreset kBandPassPresets[] = {
    {"Wah Wah", {{{300.0f, 300.0f, 5000.0f, 1}, {30.0f, 0.0f, 30.0f, 2}}}, 0.0f, 1.0f, 1.0f},
    {"Low End Kick", {{{120.0f, 20.0f, 120.0f, 1}, {3.0f, 0.0f, 20.0f, 2}}}, 0.0f, 0.0f, 1.0f},
    {"Low End Ring", {{{500.0f, 20.0f, 500.0f, 1}, {0.0f, 0.0f, 50.0f, 2}}}, 1.0f, 0.0f, 1.0f},
    {"High End Ring", {{{5000.0f, 500.0f, 5000.0f, 1}, {0.0f, 0.0f, 50.0f, 2}}}, 1.0f, 0.0f, 1.0f},
    {"Dog Catcher", {{{20000.0f, 5000.0f, 20000.0f, 1}, {0.0f, 0.0f, 50.0f, 2}}}, 1.0f, 0.0f, 1.0f},
};

constexpr BandPassPreset kBandRejectPresets[] = {
    {"50Hz Hum Filter", {{{60.0f, 45.0f, 65.0f, 1}, {15.0f, 0.0f, 30.0f, 2}}}, 0.773684025f,
     0.506992996f, 1.0f},
    {"120Hz Razor", {{{120.0f, 65.0f, 130.0f, 1}, {25.0f, 0.0f, 50.0f, 2}}}, 0.889473975f,
     0.513985991f, 1.0f},
    {"Full Spectrum Notch", {{{20.0f, 20.0f, 20000.0f, 1}, {0.0f, 0.0f, 50.0f, 2}}}, 0.0f, 0.0f,
     1.0f},
    {"Light Phaser", {{{20000.0f, 20.0f, 20000.0f, 1}, {3.0f, 3.0f, 10.0f, 2}}}, 1.0f, 0.0f, 1.0f},
};

constexpr BuiltinEffectDescription<kBandPass_Params> kBandPassDescription{
    "BandPass", "kBandPass_Params", kBandPassParams, kBandPassPresets};

constexpr BuiltinEffectDescription<kBandReject_Params> kBandRejectDescription{
    "BandReject", "kBandReject_Params", kBandRejectParams, kBandRejectPresets};

}  // namespace

template <OrthoBandKind Kind>
void OrthoBandPlugin<Kind>::ProcessFramesAdd(long n) {
  if (n <= 0) {
    return;
  }
  const auto p = HeldParams();
  // Frequency becomes cycles per sample and Q a plain ratio: 1000 Hz at 48000 gives about 0.0208,
  // and 20 dB gives 10.
  const OrthoSection::Pole pole =
      OrthoSection::DesignPole(p[0] / fSampleRate, std::pow(10.0f, p[1] / 20.0f));
  fSection.SetTargets(pole, Kind == OrthoBandKind::kPass ? OrthoSection::BandPassWeights(pole)
                                                         : OrthoSection::BandRejectWeights(pole));
  BuiltinAddStereoFrames(*this, n, [this](float l, float r) {
    // Left and right use separate channels of the section, and both are filtered before the glide
    // so that they share one frame's coefficients.
    const BuiltinStereoFrame result{fSection.Process(0, l), fSection.Process(1, r)};
    fSection.Glide(kGlide);
    return result;
  });
  fSection.FlushTinyStates();
}

// The header declares these instantiations extern and the method body is visible only here, so
// other files link against these two.
template class OrthoBandPlugin<OrthoBandKind::kPass>;
template class OrthoBandPlugin<OrthoBandKind::kReject>;

BandPassPluginClass::BandPassPluginClass() : BuiltinEffectClass(kBandPassDescription) {}

BandRejectPluginClass::BandRejectPluginClass() : BuiltinEffectClass(kBandRejectDescription) {}
