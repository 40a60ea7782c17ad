#pragma once

#include <array>

#include "Effects/BuiltinEffect.h"
#include "Effects/BuiltinEffectIO.h"
#include "Effects/BuiltinModulation.h"

// "MultiPhaser": eight second-order all-pass sections per channel, each steered by an
// oscillator of its own whose value is the cosine of the section's pole angle, so each
// notch sweeps the whole band. The left chain follows the cosine parts, the right chain
// the sine parts.

inline constexpr long kMultiPhaser_Params = 11;

class MultiPhaserPlugin final : public BuiltinEffectPlugin<kMultiPhaser_Params> {
 public:
  static constexpr long kSections = 8;

  explicit MultiPhaserPlugin(const VQUEXPluginClass* pluginClass);

  void ProcessFramesAdd(long n) override;

 private:
  // The per-frame state, copied into a local value for the length of a block so that the
  // stores into the output buffer cannot make the compiler reload it.
  struct State {
    // Oscillator k's cosine and sine parts and its glided step.
    std::array<float, kSections> c;
    std::array<float, kSections> s;
    std::array<float, kSections> steps;
    // Each direct-form section's internal value one and two frames ago, per channel.
    std::array<float, kSections> leftW1, leftW2, rightW1, rightW2;
    float previousLeft, previousRight;
    float gain, depth, radius;
    // Starts at 0.5 and only decays: the feedback is there for the first moments only.
    float feedback;
  };

  static BuiltinStereoFrame Frame(State& st, float left, float right,
                                  const std::array<float, kSections>& stepTargets,
                                  float gainTarget, float depthTarget, float radiusTarget);
  static void Flush(std::array<float, kSections>& values);

  State fState{};
};

class MultiPhaserPluginClass final
    : public BuiltinEffectClass<MultiPhaserPluginClass, MultiPhaserPlugin, kMultiPhaser_Params> {
 public:
  MultiPhaserPluginClass();
};
