#pragma once
// Plays every clip range backwards: block k of the input becomes the mirror block at the
// end of the output.
#include "OfflineProcessing/OfflineAudioProcessor.h"

class OfflineAudioProcessorReverse : public OfflineAudioProcessorBase<OfflineAudioProcessorReverse> {
 public:
  VostErr PerformAudioProcessing(OfflineAudioProcessorParams* params) override;
  // More than 5,000,000 samples over all ranges.
  bool IsLengthy(OfflineAudioProcessorParams* params) override;
};
