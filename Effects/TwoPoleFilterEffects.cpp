/*
 * Supplies the tables and the processing for four filter effects that share one template. For each
 * block ProcessFramesAdd turns the two parameters into a normalised frequency plus a resonance or
 * a shelf gain, hands the resulting targets to fFilter, and lets it add the filtered signal to the
 * output. The kind is a template argument, so it selects both the description and the branch
 * taken.
 */
#include "Effects/TwoPoleFilterEffects.h"

#include <cmath>

#include "Effects/BuiltinEffectIO.h"
#include "Effects/BuiltinModulation.h"

namespace {

using S = QUEXRuroVudoriParamState;

// Row order fixes the indices in ProcessFramesAdd: p[0] is the frequency and p[1] the decibel
// value, which means resonance here and gain in the shelf table.
constexpr QUEXParamInfo kPassParams[2] = {
    {"Frequency (Hz)", kUnitHertz, 0.0f, 20000.0f, 300.0f, 3000.0f, 1000.0f, 0, nullptr},
    {"Quality (dB)", kUnitDecibel, 0.0f, 50.0f, 0.0f, 30.0f, 3.0f, 0, nullptr},
};

constexpr QUEXParamInfo kShelfParams[2] = {
    {"Frequency (Hz)", kUnitHertz, 0.0f, 20000.0f, 300.0f, 3000.0f, 1000.0f, 0, nullptr},
    {"Gain (dB)", kUnitDecibel, -50.0f, 50.0f, -15.0f, 15.0f, 0.0f, 0, nullptr},
};

// The two numbers after the parameter states agree with where the values sit in their ranges,
// frequency on a logarithmic scale. In "Tiny Speakers", 700 Hz within 200 to 6000 Hz is ln 3.5 /
// ln 30, about 0.37, and 2 dB within 1 to 4 dB is a third. Change a value or range and its
// position together.
constexpr BuiltinFactoryPreset<2> kHighPassPresets[] = {
    {"Full Spectrum Reso", {S{20.0f, 20.0f, 20000.0f, 1}, S{0.0f, 0.0f, 30.0f, 2}}, 0.0f, 0.0f,
     1.0f},
    {"Distant Telephone Voice", {S{2000.0f, 2000.0f, 4000.0f, 1}, S{4.0f, 4.0f, 8.0f, 2}}, 0.0f,
     0.0f, 1.0f},
    {"Tiny Speakers", {S{700.0f, 200.0f, 6000.0f, 1}, S{2.0f, 1.0f, 4.0f, 2}}, 0.371053f,
     0.335664f, 1.0f},
    {"Low End Punch", {S{20.0f, 20.0f, 200.0f, 1}, S{20.0f, 1.0f, 20.0f, 2}}, 0.0f, 1.0f, 1.0f},
    {"Mega Bass", {S{20.0f, 20.0f, 120.0f, 1}, S{15.0f, 1.0f, 30.0f, 2}}, 0.0f, 0.5f, 1.0f},
};

constexpr BuiltinFactoryPreset<2> kLowPassPresets[] = {
    {"Warmth", {S{2000.0f, 200.0f, 15000.0f, 1}, S{1.0f, 1.0f, 10.0f, 2}}, 0.534211f, 0.0f, 1.0f},
    {"LF Reso", {S{200.0f, 20.0f, 200.0f, 1}, S{20.0f, 20.0f, 30.0f, 2}}, 1.0f, 0.0f, 1.0f},
    {"Full Spectrum Reso", {S{20000.0f, 20.0f, 20000.0f, 1}, S{1.0f, 1.0f, 30.0f, 2}}, 1.0f, 0.0f,
     1.0f},
    {"Sizzle", {S{20000.0f, 10000.0f, 20000.0f, 1}, S{1.0f, 1.0f, 10.0f, 2}}, 1.0f, 0.0f, 1.0f},
};

constexpr BuiltinFactoryPreset<2> kHighShelfPresets[] = {
    {"Top End", {S{5000.0f, 1000.0f, 15000.0f, 1}, S{-36.0f, -36.0f, 36.0f, 2}}, 0.594737f, 0.0f,
     1.0f},
    {"Mid + Boost", {S{3000.0f, 1000.0f, 5000.0f, 1}, S{6.0f, 0.0f, 12.0f, 2}}, 0.681579f,
     0.506993f, 1.0f},
    {"Mid + Cut", {S{3000.0f, 1000.0f, 5000.0f, 1}, S{-20.0f, -20.0f, 0.0f, 2}}, 0.681579f, 0.0f,
     1.0f},
    {"Low End", {S{200.0f, 50.0f, 200.0f, 1}, S{-4.0f, -4.0f, 10.0f, 2}}, 1.0f, 0.0f, 1.0f},
};

constexpr BuiltinFactoryPreset<2> kLowShelfPresets[] = {
    {"Bottom End", {S{100.0f, 40.0f, 250.0f, 1}, S{-36.0f, -36.0f, 36.0f, 2}}, 0.5f, 0.0f, 1.0f},
    {"Mid and Below Cut", {S{1000.0f, 250.0f, 2000.0f, 1}, S{-12.0f, -12.0f, 0.0f, 2}},
     0.668421f, 0.0f, 1.0f},
    {"Mid and Above Boost", {S{2000.0f, 1000.0f, 3000.0f, 1}, S{6.0f, 0.0f, 12.0f, 2}},
     0.631579f, 0.503497f, 1.0f},
    {"High End Emphasis", {S{5928.7144f, 3000.0f, 10000.0f, 1}, S{-13.0f, -20.0f, -6.0f, 2}},
     0.565789f, 0.5f, 1.0f},
};

constexpr BuiltinEffectDescription<2> kHighPassDescription{
    "HighPass", "kHighPass_Params", kPassParams, kHighPassPresets};
constexpr BuiltinEffectDescription<2> kLowPassDescription{
    "LowPass", "kLowPass_Params", kPassParams, kLowPassPresets};
constexpr BuiltinEffectDescription<2> kHighShelfDescription{
    "HighShelf", "kHighShelf_Params", kShelfParams, kHighShelfPresets};
constexpr BuiltinEffectDescription<2> kLowShelfDescription{
    "LowShelf", "kLowShelf_Params", kShelfParams, kLowShelfPresets};

// The shelves use a fixed resonance: the square root of 2 in single precision.
constexpr float kShelfResonance = 1.4142135f;

// Gives each plug-in the same description object that its class object passes to
// BuiltinEffectClass below, so the two must be kept paired. The low shelf leaves the switch to
// reach the final return, which gives every path a result.
template <TwoPoleKind kKind>
constexpr const BuiltinEffectDescription<2>& DescriptionOf() {
  switch (kKind) {
    case TwoPoleKind::kHighPass:
      return kHighPassDescription;
    case TwoPoleKind::kLowPass:
      return kLowPassDescription;
    case TwoPoleKind::kHighShelf:
      return kHighShelfDescription;
    case TwoPoleKind::kLowShelf:
      break;
  }
  return kLowShelfDescription;
}

}  // namespace

template <TwoPoleKind kKind>
TwoPoleFilterPlugin<kKind>::TwoPoleFilterPlugin(const VQUEXPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, DescriptionOf<kKind>()) {}

template <TwoPoleKind kKind>
void TwoPoleFilterPlugin<kKind>::ProcessFramesAdd(long n) {
  const auto p = SafeParams();
  // Cycles per sample: 1000 Hz at 44.1 kHz becomes about 0.0227.
  const float frequency = p[0] / fSampleRate;
  using Response = BuiltinOrthoFilter::Response;
  switch (kKind) {
    case TwoPoleKind::kHighPass:
    case TwoPoleKind::kLowPass: {
      // Decibels to a linear factor: 3 dB gives about 1.41, close to the fixed resonance of the
      // shelves.
      const float resonance = static_cast<float>(std::pow(10.0, p[1] / 20.0));
      const Response response =
          kKind == TwoPoleKind::kLowPass ? Response::kLowPass : Response::kHighPass;
      fFilter.SetTargets(BuiltinOrthoFilter::Compute(response, frequency, resonance));
      break;
    }
    case TwoPoleKind::kHighShelf:
    case TwoPoleKind::kLowShelf: {
      // The high shelf mixes the input with its low-pass, the low shelf with its high-pass.
      const Response response =
          kKind == TwoPoleKind::kHighShelf ? Response::kLowPass : Response::kHighPass;
      const float gain = BuiltinDecibelsToGain(p[1]);
      // The input is weighted by gain and the filtered signal by 1 - gain. In the band the filter
      // passes, the weights add up to 1 and the level stays; where it blocks, only gain is left. A
      // high shelf at 6 dB uses about 2 and -1, so lows stay at 1 and highs double. At 0 dB the
      // filtered part drops out.
      fFilter.SetTargets(BuiltinOrthoFilter::Compute(response, frequency, kShelfResonance), gain,
                         1.0f - gain);
      break;
    }
  }
  // Tested after SetTargets, so even an empty block updates the filter's targets.
  if (n <= 0) {
    return;
  }
  fFilter.AddFiltered(*this, n);
}

// The member functions are defined in this source file, so each kind has to be instantiated here
// for other files to link against it. A new kind needs a line here and a case in both switches.
template class TwoPoleFilterPlugin<TwoPoleKind::kHighPass>;
template class TwoPoleFilterPlugin<TwoPoleKind::kLowPass>;
template class TwoPoleFilterPlugin<TwoPoleKind::kHighShelf>;
template class TwoPoleFilterPlugin<TwoPoleKind::kLowShelf>;

HighPassPluginClass::HighPassPluginClass() : BuiltinEffectClass(kHighPassDescription) {}
LowPassPluginClass::LowPassPluginClass() : BuiltinEffectClass(kLowPassDescription) {}
HighShelfPluginClass::HighShelfPluginClass() : BuiltinEffectClass(kHighShelfDescription) {}
LowShelfPluginClass::LowShelfPluginClass() : BuiltinEffectClass(kLowShelfDescription) {}
