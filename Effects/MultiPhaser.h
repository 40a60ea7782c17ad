#pragma once

#include <array>

#include "Effects/BuiltinEffect.h"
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
  // One direct-form section's internal value one and two frames ago.
  struct Section {
    float w1 = 0.0f;
    float w2 = 0.0f;
  };
  using Chain = std::array<Section, kSections>;

  // Runs x through the chain; the coefficients are -2 r times the oscillators' cosine
  // parts (left) or sine parts (right).
  float RunChain(Chain& chain, float x, float r, bool sines) const;

  std::array<BuiltinOscillator, kSections> fOscillators{};
  Chain fLeft{};
  Chain fRight{};
  float fPreviousLeft = 0.0f;
  float fPreviousRight = 0.0f;
  float fGain = 1.0f;
  float fDepth = 0.5f;
  float fRadius = 0.5f;
  std::array<float, kSections> fSteps{};
  // Starts at 0.5 and only decays: the feedback is there for the first moments only.
  float fFeedback = 0.5f;
};

class MultiPhaserPluginClass final
    : public BuiltinEffectClass<MultiPhaserPluginClass, MultiPhaserPlugin, kMultiPhaser_Params> {
 public:
  MultiPhaserPluginClass();
};
