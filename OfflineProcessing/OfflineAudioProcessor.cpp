/*
 * Defaults for processors without settings of their own: plain parameters, no dialog, and a run
 * that counts as lengthy.
 */
#include "OfflineProcessing/OfflineAudioProcessor.h"

std::unique_ptr<OfflineAudioProcessorParams> OfflineAudioProcessor::CreateDefaultParams() {
  return std::make_unique<OfflineAudioProcessorParams>();
}

bool OfflineAudioProcessor::DisplayAudioProcessorConfiguration(OfflineAudioProcessorParams*) { return true; }

bool OfflineAudioProcessor::IsLengthy(OfflineAudioProcessorParams*) { return true; }
