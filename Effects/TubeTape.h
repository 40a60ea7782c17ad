#pragma once

#include <array>
#include <cstdint>

#include "DSP/DSP_1stOrderFilter.h"
#include "DSP/DSP_OverSample.h"
#include "DSP/DSP_WaveShaper.h"
#include "Effects/BuiltinEffect.h"

// Saturation through a level-dependent gain: each sample looks up a gain in the tube
// (asymmetric) or the tape (symmetric) gain table, an attack/release envelope smooths it,
// and the sample is multiplied by the smoothed gain. Around it: input gain, optional 2× or
// 4× oversampling, an optional cubic soft clipper and, for the tube types, a 5 Hz DC
// blocker. Fully wet.

inline constexpr long kTubeTape_Params = 4;

class TubeTapePlugin final : public BuiltinEffectPlugin<kTubeTape_Params> {
 public:
  static constexpr int kTableSize = 2048;
  using GainTable = std::array<float, kTableSize>;

  explicit TubeTapePlugin(const class TubeTapePluginClass* pluginClass);
  void ProcessFramesAdd(long n) override;

  // The two gain tables: entry i is the curve's output at x = (i − 1023.5) / 1023.5
  // divided by x.
  static const GainTable& TubeTable();
  static const GainTable& TapeTable();

  // Saturation type 1 to 4 from Tube vs. Tape, and the oversampling factor from Quality.
  static int SaturationType(float tubeVsTape);
  static int OversamplingFactor(float quality);

 private:
  struct Setup {
    int factor;
    bool cubic;
    bool highPass;
  };

  Setup PrepareBlock();
  void UpdateSmoothing();
  float TableGain(float s) const;
  float Saturate(int channel, float s);
  template <int kFactor>
  void ProcessChannelFrame(int channel, float& sample, bool cubic);

  DSP_WaveShaper<float> fShaper;
  float fTopValue = 0.0f;
  float fBottomValue = 0.0f;
  DSP_OverSample<float> fOverSample[2];
  DSP_1stOrderFilter<double> fHighPass{};
  float fGainTarget = 0.5f;
  float fAttackTarget = 1.0f;
  float fReleaseTarget = 1.0f;
  float fGain = 0.5f;
  float fAttack = 1.0f;
  float fAttackComplement = 0.0f;
  float fRelease = 1.0f;
  float fReleaseComplement = 0.0f;
  int fCountdown = 0;
  float fEnvelope[2] = {1.0f, 1.0f};
  float fRate = 0.0f;
};

class TubeTapePluginClass final
    : public BuiltinEffectClass<TubeTapePluginClass, TubeTapePlugin, kTubeTape_Params> {
 public:
  TubeTapePluginClass();
};
