#pragma once
// The new-length dialog run that the resampler, the time stretcher and the dirty resampler
// share.
#include "OfflineProcessing/OfflineAudioProcessorDialogs.h"
#include "OfflineProcessing/OfflineAudioResampling.h"

// Runs the installed duration dialog from the longest range and algorithm 0, stores the
// length and the algorithm (after Cancel too), and proceeds when the dialog was confirmed
// and acceptable(length, algorithm) holds. Without installed dialogs the parameters stay
// as they are and the answer is true.
template <class Acceptable>
bool OfflineRunDurationDialog(OfflineAudioProcessorParams* params, const char* layout, Acceptable acceptable) {
  OfflineAudioProcessorDialogs* dialogs = OfflineAudioProcessorDialogs::Get();
  auto* settings = dynamic_cast<OfflineAudioDurationParams*>(params);
  if (dialogs == nullptr || settings == nullptr) return true;
  VostTime newDuration = OfflineLongestDuration(*params);
  int32_t algorithm = 0;
  const bool confirmed = dialogs->RunDurationDialog(layout, newDuration, &newDuration, &algorithm);
  settings->fNewDuration = newDuration;
  settings->fAlgorithm = algorithm;
  return confirmed && acceptable(newDuration, algorithm);
}
