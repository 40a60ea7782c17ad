#pragma once

#include "Effects/BuiltinEffect.h"
#include "Effects/OrthoSection.h"

// "BandPass" and "BandReject": one resonant section around a centre frequency, passing
// the band or removing it. They differ only in the output weights drawn from the pole.
inline constexpr long kBandPass_Params = 2;
inline constexpr long kBandReject_Params = 2;

enum class OrthoBandKind { kPass, kReject };

// The instance of either effect; Kind picks the output weights.
template <OrthoBandKind Kind>
class OrthoBandPlugin final : public BuiltinEffectPlugin<2> {
 public:
  template <class PluginClass>
  explicit OrthoBandPlugin(const PluginClass* pluginClass)
      : BuiltinEffectPlugin(pluginClass, pluginClass->GetDescription()) {}

  void ProcessFramesAdd(long n) override;

 private:
  OrthoSection fSection;
};

using BandPassPlugin = OrthoBandPlugin<OrthoBandKind::kPass>;
using BandRejectPlugin = OrthoBandPlugin<OrthoBandKind::kReject>;

extern template class OrthoBandPlugin<OrthoBandKind::kPass>;
extern template class OrthoBandPlugin<OrthoBandKind::kReject>;

class BandPassPluginClass final
    : public BuiltinEffectClass<BandPassPluginClass, BandPassPlugin, kBandPass_Params> {
 public:
  BandPassPluginClass();
};

class BandRejectPluginClass final
    : public BuiltinEffectClass<BandRejectPluginClass, BandRejectPlugin, kBandReject_Params> {
 public:
  BandRejectPluginClass();
};
