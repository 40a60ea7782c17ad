/*
 * Swaps the two samples of each interleaved frame in place; the channel check comes first, because
 * the indexing by 2 * f holds for stereo only.
 */
#include "OfflineProcessing/OfflineAudioProcessorSwapChannels.h"

#include <utility>

#include "OfflineProcessing/OfflineAudioClipLoop.h"

VostErr OfflineAudioProcessorSwapChannels::PerformAudioProcessing(OfflineAudioProcessorParams* params) {
  return OfflineForEachClip(*params, [params](const OfflineAudioClip& clip) {
    if (clip.channels != 2) return OfflineErr(kVostAudioProcFailed);
    return OfflineProcessClip(*params, clip, [](float* block, VostTime n) {
      for (VostTime f = 0; f < n; ++f) std::swap(block[2 * f], block[2 * f + 1]);
    });
  });
}
