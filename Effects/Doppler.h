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
  double MaxDelay() const { return fMaxDelay; }

 private:
  // Two smoothing stages. Double precision: in single precision a step of 0.00001 of
  // the remaining distance vanishes in the rounding of a position of hundreds of metres,
  // and the source would stop metres short of where it was sent.
  struct Glide {
    double first;
    double second;
  };
  BuiltinStereoFrame ProcessFrame(float l, float r);
  void Smooth(const std::array<float, kDoppler_Params>& targets, double c);

  FrameDelayLine fLine{20};
  double fMaxDelay;
  Glide fX{0.0, 0.0};
  Glide fY{0.0, 0.0};
  Glide fZ{0.0, 0.0};
  Glide fSpeed{300.0, 300.0};
  double fSize = 1.0;
};

class DopplerPluginClass final
    : public BuiltinEffectClass<DopplerPluginClass, DopplerPlugin, kDoppler_Params> {
 public:
  DopplerPluginClass();
};
