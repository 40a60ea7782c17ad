/*
 * Runs the resampler's dialog and hands the work to one of two shared routines, chosen by
 * fAlgorithm. Default parameters carry no length, and both routines refuse them until one is set.
 */
#include "OfflineProcessing/OfflineAudioResample.h"

#include "OfflineProcessing/OfflineAudioDurationDialog.h"

std::unique_ptr<OfflineAudioProcessorParams> OfflineAudioResample::CreateDefaultParams() {
  return std::make_unique<OfflineAudioResampleParams>();
}

bool OfflineAudioResample::DisplayAudioProcessorConfiguration(OfflineAudioProcessorParams* params) {
  return OfflineRunDurationDialog(params, "MIOfflineAudioResample", [](VostTime newDuration, int32_t) {
    return newDuration > kShortestDialogDuration;
  });
}

VostErr OfflineAudioResample::PerformAudioProcessing(OfflineAudioProcessorParams* params) {
  // The cast is to the shared base class, so any duration parameters are accepted, not just
  // OfflineAudioResampleParams.
  auto* settings = dynamic_cast<OfflineAudioDurationParams*>(params);
  VostErr result = OfflineErr(settings == nullptr ? kVostAudioProcFailed : kVostOK);
  if (settings != nullptr && settings->fAlgorithm == 0) {
    result = OfflinePerformLagrangeResample(*params, settings->fNewDuration);
  } else if (settings != nullptr && settings->fAlgorithm == 1) {
    result = OfflinePerformNearestResample(*params, settings->fNewDuration);
  }
  // Reached on every path, so that the progress also ends at 1.0 when nothing was processed.
  params->SetProgress(1.0f);
  return result;
}

bool OfflineAudioResample::IsLengthy(OfflineAudioProcessorParams* params) {
  return OfflineResamplingIsLengthy(*params);
}
