#pragma once
// New lengths four ways: 0 and 1 the time stretch with and without the offset search,
// 2 band-limited interpolation, 3 the nearest earlier frame.
#include "OfflineProcessing/OfflineAudioResampling.h"

class OfflineAudioDirtyResamplerParams : public OfflineAudioDurationParams {};

class OfflineAudioDirtyResampler : public OfflineAudioProcessorBase<OfflineAudioDirtyResampler> {
 public:
  std::unique_ptr<OfflineAudioProcessorParams> CreateDefaultParams() override;
  // Proceeds when the dialog was confirmed with a length the algorithm can make: at least
  // 2 frames for algorithm 3, at least 1 for the others.
  bool DisplayAudioProcessorConfiguration(OfflineAudioProcessorParams* params) override;
  // Any algorithm other than 0 to 3 processes nothing and answers kVostOK.
  VostErr PerformAudioProcessing(OfflineAudioProcessorParams* params) override;
  bool IsLengthy(OfflineAudioProcessorParams* params) override;
};
