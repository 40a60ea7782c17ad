/*
 * Offers the pitch-keeping length change and runs it: the duration dialog works on the parameters,
 * and shared WSOLA and resampling helpers do the stretching and judge its length.
 */
#include "OfflineProcessing/OfflineAudioTimeStretch.h"

#include "OfflineProcessing/OfflineAudioDurationDialog.h"

std::unique_ptr<OfflineAudioProcessorParams> OfflineAudioTimeStretch::CreateDefaultParams() {
  return std::make_unique<OfflineAudioTimeStretchParams>();
}

bool OfflineAudioTimeStretch::DisplayAudioProcessorConfiguration(OfflineAudioProcessorParams* params) {
  return OfflineRunDurationDialog(params, "MIOfflineAudioTimeStretch",
                                  [](VostTime newDuration, int32_t) { return newDuration >= 1; });
}

VostErr OfflineAudioTimeStretch::PerformAudioProcessing(OfflineAudioProcessorParams* params) {
  auto* settings = dynamic_cast<OfflineAudioDurationParams*>(params);
  // Parameters of another type keep this failure, and the progress below still reaches 1 whatever
  // the result.
  VostErr result = OfflineErr(settings == nullptr ? kVostAudioProcFailed : kVostOK);
  if (settings != nullptr && (settings->fAlgorithm == 0 || settings->fAlgorithm == 1)) {
    result = OfflinePerformWSOLA(*params, settings->fNewDuration, settings->fAlgorithm == 0);
  }
  params->SetProgress(1.0f);
  return result;
}

bool OfflineAudioTimeStretch::IsLengthy(OfflineAudioProcessorParams* params) {
  return OfflineResamplingIsLengthy(*params);
}
