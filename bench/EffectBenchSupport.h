#pragma once

// What the effect benchmarks share: the test signal, and on our side an effect instance set
// up as an audio processor sets one up (format, FormatChange, a factory preset's values,
// stereo on bus 0), found by class or by its display name.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "Effects/BuiltinEffectsSet.h"
#include "Source/QUEX/QUEXRuroVudoriPreset.h"
#include "Source/QUEX/VQUEXPlugin.h"
#include "Source/QUEX/VQUEXPluginClass.h"

namespace effect_bench {

// Interleaved stereo: a 0.3 sine at hz on the left, rightGain times it on the right, each
// channel with its own uniform noise of the given amplitude (drawn left, then right).
inline std::vector<float> ToneOverNoise(long frames, float rate, double hz, float rightGain,
                                        float noiseAmplitude, uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> noise(-noiseAmplitude, noiseAmplitude);
  std::vector<float> v(2 * frames);
  for (long i = 0; i < frames; ++i) {
    const float tone = 0.3f * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / rate));
    v[2 * i] = tone + noise(gen);
    v[2 * i + 1] = rightGain * tone + noise(gen);
  }
  return v;
}

// Channel c of an interleaved stereo buffer.
inline std::vector<float> ChannelOf(const std::vector<float>& interleaved, int c) {
  std::vector<float> v(interleaved.size() / 2);
  for (size_t i = 0; i < v.size(); ++i) {
    v[i] = interleaved[2 * i + c];
  }
  return v;
}

inline std::unique_ptr<VQUEXPlugin> MakeEffect(const VQUEXPluginClass& pluginClass, float rate,
                                               long maxFrames, long preset) {
  std::unique_ptr<VQUEXPlugin> plugin(pluginClass.CreatePlugin());
  plugin->fSampleRate = rate;
  plugin->fMaxFramesPerCall = static_cast<int32_t>(maxFrames);
  plugin->FormatChange();
  std::unique_ptr<QUEXRuroVudoriPreset> values(pluginClass.CreatePresetFromFactoryPreset(preset));
  for (long i = 0; i < pluginClass.GetNbParams(); ++i) {
    plugin->SetParamValue(i, values->GetParamValue(i));
  }
  plugin->fNbInChannels[0] = plugin->fNbOutChannels[0] = 2;
  return plugin;
}

inline const BuiltinEffectsSet& EffectsSet() {
  static const BuiltinEffectsSet set;
  return set;
}

// The registered class whose display name is `name`, or null.
inline const VQUEXPluginClass* FindEffectClass(const char* name) {
  for (long i = 0; i < EffectsSet().GetNbPluginClasses(); ++i) {
    const VQUEXPluginClass* pluginClass = EffectsSet().GetPluginClass(i);
    if (std::strcmp(pluginClass->GetPluginName(), name) == 0) {
      return pluginClass;
    }
  }
  return nullptr;
}

}  // namespace effect_bench
