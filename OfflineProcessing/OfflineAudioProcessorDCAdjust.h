#pragma once
// Removes each channel's mean from every clip range: a mean pass, then a subtract pass.
#include "OfflineProcessing/OfflineAudioProcessor.h"

class OfflineAudioProcessorDCAdjust : public OfflineAudioProcessorBase<OfflineAudioProcessorDCAdjust> {
 public:
  VostErr PerformAudioProcessing(OfflineAudioProcessorParams* params) override;
  // More than 5,000,000 samples over all ranges.
  bool IsLengthy(OfflineAudioProcessorParams* params) override;
};
