#pragma once
// Gives every clip range a new length while keeping its pitch, by overlap-add of source
// stretches: algorithm 0 searches each stretch's best-matching offset, 1 does not.
#include "OfflineProcessing/OfflineAudioResampling.h"

class OfflineAudioTimeStretchParams : public OfflineAudioDurationParams {};

class OfflineAudioTimeStretch : public OfflineAudioProcessorBase<OfflineAudioTimeStretch> {
 public:
  std::unique_ptr<OfflineAudioProcessorParams> CreateDefaultParams() override;
  // Proceeds when the dialog was confirmed with a length of at least 1 frame.
  bool DisplayAudioProcessorConfiguration(OfflineAudioProcessorParams* params) override;
  // Any algorithm other than 0 and 1 processes nothing and answers kVostOK.
  VostErr PerformAudioProcessing(OfflineAudioProcessorParams* params) override;
  bool IsLengthy(OfflineAudioProcessorParams* params) override;
};
