#pragma once
// Multiplies every clip range by a gain given in dB.
#include "OfflineProcessing/OfflineAudioProcessor.h"

class OfflineAudioProcessorGainParams : public OfflineAudioProcessorParams {
 public:
  float fGainDB = 0.0f;
};

class OfflineAudioProcessorGain : public OfflineAudioProcessorBase<OfflineAudioProcessorGain> {
 public:
  std::unique_ptr<OfflineAudioProcessorParams> CreateDefaultParams() override;
  bool DisplayAudioProcessorConfiguration(OfflineAudioProcessorParams* params) override;
  // A gain whose factor is not finite (+1000 dB, say) is refused with
  // kVostAudioProcFailed before anything is written.
  VostErr PerformAudioProcessing(OfflineAudioProcessorParams* params) override;

  // 10 ^ (dB / 20): exponent in single precision, power in double, rounded to a float.
  static float FactorFromDB(float dB);
};
