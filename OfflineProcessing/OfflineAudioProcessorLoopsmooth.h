#pragma once
// Fades the first and the last 256 frames of every clip range with the two halves of one
// 512-point raised-cosine window, so that the range loops without a click. Ranges shorter
// than 512 frames are copied unchanged.
#include "OfflineProcessing/OfflineAudioProcessor.h"

class OfflineAudioProcessorLoopsmooth : public OfflineAudioProcessorBase<OfflineAudioProcessorLoopsmooth> {
 public:
  VostErr PerformAudioProcessing(OfflineAudioProcessorParams* params) override;
};
