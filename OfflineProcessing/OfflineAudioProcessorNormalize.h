#pragma once
// Scales every clip range so that its peak reaches a target level: with one peak over all
// ranges, or with each range's own.
#include "OfflineProcessing/OfflineAudioProcessor.h"

class OfflineAudioProcessorNormalizeParams : public OfflineAudioProcessorParams {
 public:
  int32_t fAcrossAllClips = 1;
  float fLevelDB = 0.0f;
};

class OfflineAudioProcessorNormalize : public OfflineAudioProcessorBase<OfflineAudioProcessorNormalize> {
 public:
  std::unique_ptr<OfflineAudioProcessorParams> CreateDefaultParams() override;
  bool DisplayAudioProcessorConfiguration(OfflineAudioProcessorParams* params) override;
  // A target level whose factor is not finite is refused with kVostAudioProcFailed.
  VostErr PerformAudioProcessing(OfflineAudioProcessorParams* params) override;
  // More than 5,000,000 samples over all ranges.
  bool IsLengthy(OfflineAudioProcessorParams* params) override;
};
