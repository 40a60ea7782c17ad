#pragma once
// Gives every clip range a new length by resampling it, pitch following the speed:
// algorithm 0 interpolates (band-limited when shrinking), 1 takes the nearest earlier frame.
#include "OfflineProcessing/OfflineAudioResampling.h"

class OfflineAudioResampleParams : public OfflineAudioDurationParams {};

class OfflineAudioResample : public OfflineAudioProcessorBase<OfflineAudioResample> {
 public:
  // A dialog length of this many frames or fewer counts as Cancel.
  static constexpr VostTime kShortestDialogDuration = 4096;

  std::unique_ptr<OfflineAudioProcessorParams> CreateDefaultParams() override;
  // Proceeds when the dialog was confirmed with more than 4096 frames.
  bool DisplayAudioProcessorConfiguration(OfflineAudioProcessorParams* params) override;
  // Any algorithm other than 0 and 1 processes nothing and answers kVostOK.
  VostErr PerformAudioProcessing(OfflineAudioProcessorParams* params) override;
  bool IsLengthy(OfflineAudioProcessorParams* params) override;
};
