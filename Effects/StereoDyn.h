#pragma once

#include "Effects/BuiltinEffect.h"

// "Stereo Dynamics": a gain per channel, which may be negative, each gliding towards its
// target by a fixed fraction per frame.

inline constexpr long kStereoDyn_Params = 2;

class StereoDynPluginClass;

class StereoDynPlugin final : public BuiltinEffectPlugin<kStereoDyn_Params> {
 public:
  explicit StereoDynPlugin(const StereoDynPluginClass* pluginClass);

  void ProcessFramesAdd(long n) override;

 private:
  float fGainLeft = 1.0f;
  float fGainRight = 1.0f;
};

class StereoDynPluginClass final
    : public BuiltinEffectClass<StereoDynPluginClass, StereoDynPlugin, kStereoDyn_Params> {
 public:
  StereoDynPluginClass();
};
