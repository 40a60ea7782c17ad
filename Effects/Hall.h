#pragma once

#include <array>
#include <cstdint>

#include "Effects/BuiltinEffect.h"

// The small reverb: one recirculating delay loop fed by the mono sum of the input,
// diffused by seven all-pass stages laid into the loop (two of them enclosing others),
// damped by one-pole low-passes on the way in and in the feedback, and read out through
// three taps per output channel. Every delay is a fixed frame count inside one ring.

inline constexpr long kHall_Params = 4;

class HallPlugin final : public BuiltinEffectPlugin<kHall_Params> {
 public:
  static constexpr uint32_t kRingLength = 65536;

  explicit HallPlugin(const class HallPluginClass* pluginClass);
  void ProcessFramesAdd(long n) override;
  void Reset() override;

 private:
  struct Glided {
    float wet;
    float brightness;
    float complement;
    float diffusion;
    float feedback;
  };

  float& At(uint32_t distance) { return fRing[(fWrite - distance) & (kRingLength - 1)]; }
  void AllPass(uint32_t in, uint32_t out, float k);
  void Glide(const Glided& targets);

  std::array<float, kRingLength> fRing{};
  uint32_t fWrite = 0;
  Glided fGlided{0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  float fDry = 0.0f;
  float fInputState = 0.0f;
  float fFeedbackState = 0.0f;
  int fCountdown = 0;
};

class HallPluginClass final : public BuiltinEffectClass<HallPluginClass, HallPlugin, kHall_Params> {
 public:
  HallPluginClass();
};
