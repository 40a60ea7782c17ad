#pragma once

#include "Effects/BuiltinEffect.h"
#include "Effects/SideHighPass.h"

// Widens or narrows a stereo signal by scaling its high-passed side signal; below the cut
// frequency the side signal is removed, so the low end stays centred.

inline constexpr long kMoreStereo_Params = 2;

class MoreStereoPlugin final : public BuiltinEffectPlugin<kMoreStereo_Params> {
 public:
  explicit MoreStereoPlugin(const class MoreStereoPluginClass* pluginClass);
  void ProcessFramesAdd(long n) override;

 private:
  SideHighPass fSideFilter;
};

class MoreStereoPluginClass final
    : public BuiltinEffectClass<MoreStereoPluginClass, MoreStereoPlugin, kMoreStereo_Params> {
 public:
  MoreStereoPluginClass();
};
