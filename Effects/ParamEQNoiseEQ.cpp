/*
 * Defines two block effects built on one peaking filter: an equaliser that filters its input, and
 * a generator that filters white noise and adds it to the untouched input. In both, a block call
 * reads the parameters, turns the first three into filter targets through DesignPeak, and only
 * then runs the frames. Filter and noise state live in the plug-in and carry over from one block
 * to the next.
 */
#include "Effects/ParamEQNoiseEQ.h"

#include <cmath>

#include "Effects/BuiltinEffectIO.h"
#include "Effects/BuiltinModulation.h"

namespace {

using S = QUEXRuroVudoriParamState;

// Row order is the parameter index: the processing code reads p[0] to p[3] by position, so moving
// a row changes what each value controls. The first three rows must stay frequency, quality and
// gain, because the equaliser shares them.
constexpr QUEXParamInfo kNoiseEQParams[kNoiseEQ_Params] = {
    {"Frequency (Hz)", kUnitHertz, 0.0f, 20000.0f, 300.0f, 3000.0f, 1000.0f, 0, nullptr},
    {"Quality (dB)", kUnitDecibel, 0.0f, 50.0f, 0.0f, 30.0f, 3.0f, 0, nullptr},
    {"Gain (dB)", kUnitDecibel, -50.0f, 50.0f, -15.0f, 15.0f, 0.0f, 0, nullptr},
    {"Noise Level (dB)", kUnitDecibel, -90.0f, 0.0f, -90.0f, 0.0f, -40.0f, 0, nullptr},
};

// The equaliser's table is the first three rows of the noise generator's.
constexpr std::span<const QUEXParamInfo, kParamEQ_Params> kParamEQParams{kNoiseEQParams,
                                                                       kParamEQ_Params};

// Each preset lists its states in the order of the parameter table.
constexpr BuiltinFactoryPreset<kParamEQ_Params> kParamEQPresets[] = {
    {"Low End Mild Notch",
     {S{500.0f, 200.0f, 1000.0f, 1}, S{3.0f, 1.0f, 4.0f, 0}, S{-6.0f, -36.0f, 0.0f, 2}},
     0.571053f, 0.853147f, 1.0f},
    {"Low End Boost",
     {S{500.0f, 50.0f, 500.0f, 1}, S{4.0f, 4.0f, 8.0f, 0}, S{10.0f, 0.0f, 20.0f, 2}},
     1.0f, 0.5f, 1.0f},
    {"Midrange Sweep",
     {S{1000.0f, 500.0f, 3000.0f, 1}, S{4.0f, 1.0f, 4.0f, 0}, S{-11.916084f, -12.0f, 12.0f, 2}},
     0.386842f, 0.003497f, 1.0f},
    {"High End Resonance",
     {S{6000.0f, 2000.0f, 6000.0f, 1}, S{30.0f, 30.0f, 40.0f, 2}, S{36.0f, 6.0f, 36.0f, 0}},
     1.0f, 0.0f, 1.0f},
};

constexpr BuiltinFactoryPreset<kNoiseEQ_Params> kNoiseEQPresets[] = {
    {"Subtle Sweep",
     {S{3000.0f, 1000.0f, 3000.0f, 1}, S{30.0f, 20.0f, 30.0f, 2}, S{20.0f, 0.0f, 30.0f, 0},
      S{-40.0f, -90.0f, 0.0f, 0}},
     1.0f, 1.0f, 1.0f},
    {"Full Spectrum Sweep",
     {S{20.0f, 20.0f, 20000.0f, 1}, S{30.0f, 0.0f, 30.0f, 2}, S{50.0f, 30.0f, 50.0f, 2},
      S{-40.0f, -60.0f, -40.0f, 2}},
     0.0f, 1.0f, 1.0f},
    {"Rumble",
     {S{20.0f, 20.0f, 100.0f, 1}, S{0.0f, 0.0f, 20.0f, 1}, S{50.0f, 30.0f, 50.0f, 0},
      S{-45.0f, -60.0f, -30.0f, 2}},
     0.0f, 0.5f, 1.0f},
    {"Phase Sweep",
     {S{20000.0f, 20.0f, 20000.0f, 1}, S{0.0f, 0.0f, 20.0f, 2}, S{-30.0f, -30.0f, 0.0f, 0},
      S{-30.0f, -30.0f, -20.0f, 2}},
     1.0f, 0.0f, 1.0f},
};

constexpr BuiltinEffectDescription<kParamEQ_Params> kParamEQDescription{
    "Parametric EQ", "kParamEQ_Params", kParamEQParams, kParamEQPresets};
constexpr BuiltinEffectDescription<kNoiseEQ_Params> kNoiseEQDescription{
    "Noise Generator", "kNoiseEQ_Params", kNoiseEQParams, kNoiseEQPresets};

// The peaking form: (1 + G)/2 x + (1 - G)/2 (all-pass of x): unit gain far from the pole
// frequency and G where the all-pass turns the phase by half a cycle.
void DesignPeak(BuiltinOrthoFilter& filter, float frequencyHz, float qualityDb, float gainDb,
                float sampleRate) {
  // Quality is in decibels: 0 dB gives a resonance of 1, 20 dB gives 10.
  const float resonance = static_cast<float>(std::pow(10.0, qualityDb / 20.0));
  const float gain = BuiltinDecibelsToGain(gainDb);
  const BuiltinOrthoFilter::Design design =
      BuiltinOrthoFilter::Compute(BuiltinOrthoFilter::Response::kAllPass, frequencyHz / sampleRate, resonance);
  // With G = 2 the weights are 1.5 and -0.5: where the all-pass returns its input the sum is 1,
  // where it inverts it the sum is 2. With G = 1 they are 1 and 0, so the input passes unchanged.
  filter.SetTargets(design, (1.0f + gain) / 2.0f, (1.0f - gain) / 2.0f);
}

}  // namespace

ParamEQPlugin::ParamEQPlugin(const VQUEXPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, kParamEQDescription) {}

void ParamEQPlugin::ProcessFramesAdd(long n) {
  const auto p = SafeParams();
  // The design precedes the frame check, so a call with no frames still updates the filter's
  // targets.
  DesignPeak(fFilter, p[0], p[1], p[2], fSampleRate);
  if (n <= 0) {
    return;
  }
  fFilter.AddFiltered(*this, n);
}

ParamEQPluginClass::ParamEQPluginClass() : BuiltinEffectClass(kParamEQDescription) {}

// The generator starts from its fixed seed, so every new instance produces the same noise
// sequence.
NoiseEQPlugin::NoiseEQPlugin(const VQUEXPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, kNoiseEQDescription) {}

void NoiseEQPlugin::ProcessFramesAdd(long n) {
  const auto p = SafeParams();
  DesignPeak(fFilter, p[0], p[1], p[2], fSampleRate);
  const float level = BuiltinDecibelsToGain(p[3]);
  if (n <= 0) {
    return;
  }
  // The loop works on local copies of filter and generator; both must be stored back afterwards,
  // or the next block would repeat the same noise and lose the filter's memory.
  BuiltinOrthoFilter filter = fFilter;
  NoiseEQGenerator noise = fNoise;
  BuiltinAddStereoFrames(*this, n, [&](float left, float right) {
    // Two draws per frame, left first, give the channels different samples of one sequence.
    const float noiseLeft = noise.Next();
    const float noiseRight = noise.Next();
    const BuiltinStereoFrame shaped = filter.Step(noiseLeft, noiseRight);
    // Level scales only the shaped noise; the input is added at full strength.
    return BuiltinStereoFrame{left + level * shaped.left, right + level * shaped.right};
  });
  filter.FlushTinyStates();
  fFilter = filter;
  fNoise = noise;
}

NoiseEQPluginClass::NoiseEQPluginClass() : BuiltinEffectClass(kNoiseEQDescription) {}
