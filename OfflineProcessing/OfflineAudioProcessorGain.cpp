/*
 * Scales clip ranges by one constant factor. The dialog leaves a dB value in the parameters, and
 * PerformAudioProcessing converts it once, before the first clip, so that the block loop is a
 * plain multiplication.
 */
#include "OfflineProcessing/OfflineAudioProcessorGain.h"

#include <cmath>

#include "OfflineProcessing/OfflineAudioClipLoop.h"
#include "OfflineProcessing/OfflineAudioProcessorDialogs.h"

// -20 dB gives 0.1, 0 dB gives 1 and +20 dB gives 10. The fades and the normalizer convert their
// levels here too.
float OfflineAudioProcessorGain::FactorFromDB(float dB) {
  const float exponent = dB / 20.0f;
  return float(std::pow(10.0, double(exponent)));
}

std::unique_ptr<OfflineAudioProcessorParams> OfflineAudioProcessorGain::CreateDefaultParams() {
  return std::make_unique<OfflineAudioProcessorGainParams>();
}

bool OfflineAudioProcessorGain::DisplayAudioProcessorConfiguration(OfflineAudioProcessorParams* params) {
  OfflineAudioProcessorDialogs* dialogs = OfflineAudioProcessorDialogs::Get();
  auto* gain = dynamic_cast<OfflineAudioProcessorGainParams*>(params);
  if (dialogs == nullptr || gain == nullptr) return true;
  return dialogs->RunGainDialog(&gain->fGainDB);
}

VostErr OfflineAudioProcessorGain::PerformAudioProcessing(OfflineAudioProcessorParams* params) {
  auto* gain = dynamic_cast<OfflineAudioProcessorGainParams*>(params);
  // NAN marks parameters of another type, so the single test below refuses them together with
  // factors that overflow.
  const float factor = gain != nullptr ? FactorFromDB(gain->fGainDB) : NAN;
  if (!std::isfinite(factor)) {
    params->SetProgress(1.0f);
    return OfflineErr(kVostAudioProcFailed);
  }
  return OfflineForEachClip(*params, [params, factor](const OfflineAudioClip& clip) {
    return OfflineProcessClip(*params, clip, [&](float* block, VostTime n) {
      // The factor is the same for all channels, so the interleaved block is treated as one run of
      // samples.
      const size_t samples = size_t(n) * size_t(clip.channels);
      for (size_t i = 0; i < samples; ++i) block[i] *= factor;
    });
  });
}
