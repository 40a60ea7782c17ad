#pragma once
// Negates every sample of every clip range.
#include "OfflineProcessing/OfflineAudioProcessor.h"

class OfflineAudioProcessorInvertPhase : public OfflineAudioProcessorBase<OfflineAudioProcessorInvertPhase> {
 public:
  VostErr PerformAudioProcessing(OfflineAudioProcessorParams* params) override;
};
