#pragma once
// Exchanges left and right in every frame of stereo clip ranges. A range with another
// channel count fails the run with kVostAudioProcFailed, nothing written for it.
#include "OfflineProcessing/OfflineAudioProcessor.h"

class OfflineAudioProcessorSwapChannels : public OfflineAudioProcessorBase<OfflineAudioProcessorSwapChannels> {
 public:
  VostErr PerformAudioProcessing(OfflineAudioProcessorParams* params) override;
};
