#include "Effects/Sonic.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "Effects/BuiltinEffect.h"
#include "Effects/BuiltinEffectIO.h"

namespace {

constexpr QUEXParamInfo kSonicParams[kSonic_Params] = {
    {"Bit Depth", kUnitCount, 0.0f, 16.0f, 0.0f, 16.0f, 8.0f, 0, nullptr},
    {"Sample Rate (Hz)", kUnitHertz, 0.0f, 48000.0f, 0.0f, 48000.0f, 8000.0f, 0, nullptr},
};

constexpr BuiltinFactoryPreset<kSonic_Params> kSonicPresets[] = {
    {"Drum Devistation", {{{4.0f, 1.0f, 4.0f, 2}, {15000.0f, 5000.0f, 15000.0f, 1}}}, 1.0f, 1.0f,
     1.0f},
    {"LoFi Vocals", {{{6.0f, 4.0f, 8.0f, 2}, {18000.0f, 1200.0f, 40000.0f, 1}}}, 0.771053f, 0.5f,
     1.0f},
    {"Morse Code", {{{1.0f, 1.0f, 2.0f, 2}, {10.0f, 0.0f, 400.0f, 1}}}, 0.6f, 0.0f, 1.0f},
    {"Static", {{{2.0f, 2.0f, 8.0f, 2}, {20000.0f, 20000.0f, 25000.0f, 1}}}, 0.0f, 0.0f, 1.0f},
    {"Crunch Machine", {{{3.0f, 3.0f, 6.0f, 2}, {20000.0f, 500.0f, 20000.0f, 1}}}, 1.0f, 0.0f,
     1.0f},
    {"Full Scale", {{{16.0f, 1.0f, 16.0f, 2}, {40000.0f, 1.0f, 40000.0f, 1}}}, 1.0f, 1.0f, 1.0f},
};

constexpr BuiltinEffectDescription<kSonic_Params> kSonicDescription{
    "Sonic Decimator", "kSonic_Params", kSonicParams, kSonicPresets};

// v rounded to the nearest multiple of 2^shift, halves away from zero. The quantiser is
// symmetric about zero, so silence, and the lowest bits of a dithered silence, stay at 0 at
// every depth; clearing the low bits instead would take every small negative value a whole
// step down and leave a DC of up to half a step in near-silence.
int32_t KeepBits(int32_t v, int shift) {
  if (shift > 15) {
    return 0;
  }
  const int32_t half = shift > 0 ? int32_t{1} << (shift - 1) : 0;
  const int32_t magnitude = ((std::abs(v) + half) >> shift) << shift;
  return v < 0 ? -magnitude : magnitude;
}

}  // namespace

SonicPlugin::SonicPlugin(const SonicPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, kSonicDescription) {}

int32_t SonicPlugin::ToSixteenBits(float x) {
  const float scaled = x * 32768.0f;
  if (!(scaled > -32768.0f)) {
    return std::isnan(scaled) ? 0 : -32768;
  }
  return scaled < 32767.0f ? static_cast<int32_t>(scaled) : 32767;
}

float SonicPlugin::Quantise(int32_t v, int bits, float fraction) {
  const float low = static_cast<float>(bits > 0 ? KeepBits(v, 16 - bits) : 0);
  const float high = static_cast<float>(bits < 16 ? KeepBits(v, 15 - bits) : 0);
  return low + fraction * (high - low);
}

void SonicPlugin::ProcessFramesAdd(long n) {
  if (n <= 0) {
    return;
  }
  const auto p = Params();
  const float depth = (BuiltinClamp(p[0], 0.0f, 16.0f) * 0.0625f) * 16.0f;
  const int bits = static_cast<int>(depth);
  const float fraction = depth - static_cast<float>(bits);
  const float hostRate = fSampleRate;
  const float ratio = BuiltinClamp(p[1], 0.0f, hostRate) / hostRate;
  const float period = ratio > 0.0f ? 1.0f / ratio : std::numeric_limits<float>::infinity();
  BuiltinAddStereoFrames(*this, n, [&](float inL, float inR) {
    if (fPhase >= period) {
      fPhase -= period;
      fHeldLeft = inL;
      fHeldRight = inR;
    }
    fPhase += 1.0f;
    const float left = Quantise(ToSixteenBits(fHeldLeft), bits, fraction) / 32768.0f;
    const float right = Quantise(ToSixteenBits(fHeldRight), bits, fraction) / 32768.0f;
    return BuiltinStereoFrame{left, right};
  });
  // A rate of 0 holds for ever; the phase then stops short of growing without bound, so
  // that a later rate starts capturing within one period.
  if (!(period < std::numeric_limits<float>::infinity())) {
    fPhase = std::fmin(fPhase, 1.0f);
  }
}

SonicPluginClass::SonicPluginClass() : BuiltinEffectClass(kSonicDescription) {}
