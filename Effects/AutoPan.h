#pragma once

#include "Effects/BuiltinEffect.h"

// Pans the signal between the outputs under a low-frequency oscillator, around a centre.
inline constexpr long kAutoPan_Params = 3;

class AutoPanPlugin final : public BuiltinEffectPlugin<kAutoPan_Params> {
 public:
  explicit AutoPanPlugin(const class AutoPanPluginClass* pluginClass);

  void ProcessFramesAdd(long n) override;

 private:
  // The oscillator: x drives the pan, y is its quadrature. Nothing resets them.
  float fX = 1.0f;
  float fY = 0.0f;
};

class AutoPanPluginClass final
    : public BuiltinEffectClass<AutoPanPluginClass, AutoPanPlugin, kAutoPan_Params> {
 public:
  AutoPanPluginClass();
};
