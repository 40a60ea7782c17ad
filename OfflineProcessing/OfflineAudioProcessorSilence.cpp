/*
 * Writes blocks of silence over a length settled beforehand: a positive frame count, or the
 * sentinel that stands for the range's own length. The dialog step may fill in that length. The
 * processing step checks it again, because the dialog step can also pass without having set one.
 */
#include "OfflineProcessing/OfflineAudioProcessorSilence.h"

#include <algorithm>

#include "OfflineProcessing/OfflineAudioClipLoop.h"
#include "OfflineProcessing/OfflineAudioProcessorDialogs.h"

std::unique_ptr<OfflineAudioProcessorParams> OfflineAudioProcessorSilence::CreateDefaultParams() {
  return std::make_unique<OfflineSilenceParams>();
}

bool OfflineAudioProcessorSilence::DisplayAudioProcessorConfiguration(OfflineAudioProcessorParams* params) {
  auto* silence = dynamic_cast<OfflineSilenceParams*>(params);
  // Parameters of another type pass here; PerformAudioProcessing then treats them as uninitialized
  // and refuses them.
  if (silence == nullptr || silence->fSilenceDuration == kOfflineSilenceReplaceSelWithSilence) return true;
  OfflineAudioProcessorDialogs* dialogs = OfflineAudioProcessorDialogs::Get();
  if (dialogs == nullptr) return true;
  const VostTime entered = dialogs->RunInsertSilenceDialog(silence->fDocument, 0);
  if (entered <= 0) return false;
  silence->fSilenceDuration = entered;
  return true;
}

VostErr OfflineAudioProcessorSilence::PerformAudioProcessing(OfflineAudioProcessorParams* params) {
  auto* silence = dynamic_cast<OfflineSilenceParams*>(params);
  const VostTime setting = silence != nullptr ? silence->fSilenceDuration : kOfflineSilenceUninitializedTime;
  if (setting <= 0 && setting != kOfflineSilenceReplaceSelWithSilence) {
    params->SetProgress(1.0f);
    return OfflineErr(kVostAudioProcFailed);
  }
  return OfflineForEachClip(*params, [params, setting](const OfflineAudioClip& clip) {
    // An entered length applies to every range alike, while the sentinel takes the length of the
    // range at hand.
    const VostTime D = setting == kOfflineSilenceReplaceSelWithSilence ? clip.frames : setting;
    std::vector<float> zeros = OfflineBlockBuffer(clip);
    clip.writer.SetDuration(D);
    for (VostTime pos = 0; pos < D;) {
      if (params->IsCancelled()) return OfflineErr(kVostAudioProcCancelled);
      params->SetProgress(clip.Progress(pos, D));
      // The last block is cut to what remains, so that the writes end exactly at D.
      const VostTime n = std::min(D - pos, kOfflineBlockFrames);
      const VostErr err = clip.writer.WriteFrames(zeros.data(), pos, n);
      if (!err.IsOK()) return err;
      pos += n;
    }
    return OfflineErr(kVostOK);
  });
}
