#pragma once

#include <array>

#include "Effects/BuiltinEffect.h"
#include "Effects/BuiltinModulation.h"

// Two phasers that share only the idea. "Phaser" runs four first-order all-pass stages per
// channel whose common break frequency sweeps exponentially between two limits.
// "ZarpPhaser" runs six second-order all-pass sections per channel, tuned to musical
// intervals above a centre that a sine/cosine pair moves, with feedback through a fixed
// 441-frame line.

inline constexpr long kPhaser_Params = 5;
inline constexpr long kZarpPhaser_Params = 6;

class PhaserPlugin final : public BuiltinEffectPlugin<kPhaser_Params> {
 public:
  explicit PhaserPlugin(const VQUEXPluginClass* pluginClass);

  void ProcessFramesAdd(long n) override;

 private:
  // Per channel: the previous input of the first stage, then the previous output of each
  // of the four stages (each stage's previous input is the previous output before it).
  using Memories = std::array<float, 5>;

  float Stages(Memories& m, float x, float a) const;

  // The swept break frequency, as pi * frequency / sample rate.
  float fSweep = 0.001f;
  // The factor the sweep was last multiplied by; above 1 while it rises.
  float fFactor = 1.1f;
  Memories fLeft{};
  Memories fRight{};
};

class PhaserPluginClass final
    : public BuiltinEffectClass<PhaserPluginClass, PhaserPlugin, kPhaser_Params> {
 public:
  PhaserPluginClass();
};

class ZarpPhaserPlugin final : public BuiltinEffectPlugin<kZarpPhaser_Params> {
 public:
  static constexpr long kSections = 6;
  static constexpr long kLineFrames = 441;

  explicit ZarpPhaserPlugin(const VQUEXPluginClass* pluginClass);

  void ProcessFramesAdd(long n) override;

 private:
  // Per channel: the chain input one and two frames ago, then each section's output one
  // and two frames ago.
  using History = std::array<std::array<float, 2>, kSections + 1>;

  static float Chain(History& h, float x, float centre, float r, float r2);

  BuiltinOscillator fOscillator;
  History fLeft{};
  History fRight{};
  std::array<float, 2 * kLineFrames> fLine{};
  long fLinePosition = 0;
};

class ZarpPhaserPluginClass final
    : public BuiltinEffectClass<ZarpPhaserPluginClass, ZarpPhaserPlugin, kZarpPhaser_Params> {
 public:
  ZarpPhaserPluginClass();
};
