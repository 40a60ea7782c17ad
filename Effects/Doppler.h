#pragma once

#include "Effects/BuiltinEffect.h"
#include "Effects/BuiltinEffectIO.h"
#include "Effects/FrameDelayLine.h"

// Places a source at a position in metres around the listener: propagation delay,
// distance attenuation and left/right position. The position glides with an inertia, so a
// move changes the delay continuously and bends the pitch. Fully wet.
inline constexpr long kDoppler_Params = 6;

class DopplerPlugin final : public BuiltinEffectPlugin<kDoppler_Params> {
 public:
  explicit DopplerPlugin(const class DopplerPluginClass* pluginClass);

  void ProcessFramesAdd(long n) override;

  // The longest delay, in frames: the line less the interpolation neighbour.
  float MaxDelay() const { return fMaxDelay; }

 private:
  struct Glide {
    float first;
    float second;
  };
  BuiltinStereoFrame ProcessFrame(float l, float r);
  void Smooth(const std::array<float, kDoppler_Params>& targets, float c);

  FrameDelayLine fLine{20};
  float fMaxDelay;
  Glide fX{0.0f, 0.0f};
  Glide fY{0.0f, 0.0f};
  Glide fZ{0.0f, 0.0f};
  Glide fSpeed{300.0f, 300.0f};
  float fSize = 1.0f;
};

class DopplerPluginClass final
    : public BuiltinEffectClass<DopplerPluginClass, DopplerPlugin, kDoppler_Params> {
 public:
  DopplerPluginClass();
};
