#pragma once

#include <memory>
#include <vector>

#include "DSP/ZIKUformantpitchshift.h"
#include "Effects/BuiltinEffect.h"

// Shifts the pitch and the formants of the mono sum independently (each up to two octaves
// either way) with the grain shifter, and mixes the result with the dry mono sum; both
// output channels carry the same signal.

inline constexpr long kFormant_Params = 3;

class FormantPlugin final : public BuiltinEffectPlugin<kFormant_Params> {
 public:
  explicit FormantPlugin(const class FormantPluginClass* pluginClass);
  bool FormatChange() override;
  void ProcessFramesAdd(long n) override;

  const ZIKUformantpitchshift& Shifter() const { return *fShifter; }

 private:
  void ProcessPiece(const float* in, int inChannels, float* out, int outChannels, long n,
                    float mixTarget);
  void Shift(float* work, long n);
  void StartNextGrain();
  void MeasurePeriod();

  std::unique_ptr<ZIKUformantpitchshift> fShifter;
  float fMix = 0.0f;
  std::vector<float> fWork;
};

class FormantPluginClass final
    : public BuiltinEffectClass<FormantPluginClass, FormantPlugin, kFormant_Params> {
 public:
  FormantPluginClass();
};
