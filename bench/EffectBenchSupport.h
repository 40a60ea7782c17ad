#pragma once

// What the effect benchmarks share on our side: an effect instance set up as an audio
// processor sets one up (format, FormatChange, a factory preset's values, stereo on bus 0),
// found by class or by its display name.

#include <cstring>
#include <memory>

#include "Effects/BuiltinEffectsSet.h"
#include "Source/QUEX/QUEXRuroVudoriPreset.h"
#include "Source/QUEX/VQUEXPlugin.h"
#include "Source/QUEX/VQUEXPluginClass.h"

namespace effect_bench {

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
