/*
 * Gives clip ranges a new length by one of four algorithms. The duration dialog stores the wanted
 * length and the algorithm number in the parameters, and PerformAudioProcessing reads both back to
 * pick the shared stretch or resample routine that does the work.
 */
#include "OfflineProcessing/OfflineAudioDirtyResampler.h"

#include "OfflineProcessing/OfflineAudioDurationDialog.h"

namespace {

enum : int32_t { kStretchSearch = 0, kStretchPlain = 1, kInterpolate = 2, kNearest = 3 };

}  // namespace

std::unique_ptr<OfflineAudioProcessorParams> OfflineAudioDirtyResampler::CreateDefaultParams() {
  return std::make_unique<OfflineAudioDirtyResamplerParams>();
}

bool OfflineAudioDirtyResampler::DisplayAudioProcessorConfiguration(OfflineAudioProcessorParams* params) {
  return OfflineRunDurationDialog(params, "MIOfflineAudioDirtyResampler", [](VostTime newDuration, int32_t algorithm) {
    // A length of 1 passes for algorithm 2 but not for algorithm 3; a refused length has already
    // been stored in the parameters by then.
    return newDuration >= (algorithm == kNearest ? 2 : 1);
  });
}

VostErr OfflineAudioDirtyResampler::PerformAudioProcessing(OfflineAudioProcessorParams* params) {
  auto* settings = dynamic_cast<OfflineAudioDurationParams*>(params);
  VostErr result = OfflineErr(settings == nullptr ? kVostAudioProcFailed : kVostOK);
  // Parameters of another type give -1, which matches no branch below, so the failure set above is
  // what the caller gets.
  const int32_t algorithm = settings != nullptr ? settings->fAlgorithm : -1;
  if (algorithm == kStretchSearch || algorithm == kStretchPlain) {
    result = OfflinePerformWSOLA(*params, settings->fNewDuration, algorithm == kStretchSearch);
  } else if (algorithm == kInterpolate) {
    result = OfflinePerformLagrangeResample(*params, settings->fNewDuration);
  } else if (algorithm == kNearest) {
    result = OfflinePerformNearestResample(*params, settings->fNewDuration);
  }
  params->SetProgress(1.0f);
  return result;
}

bool OfflineAudioDirtyResampler::IsLengthy(OfflineAudioProcessorParams* params) {
  return OfflineResamplingIsLengthy(*params);
}
