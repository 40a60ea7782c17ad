/*
 * Flips signs in place, block by block: 0.25 becomes -0.25. There are no settings, and the
 * inherited IsLengthy makes it a lengthy run whatever its size.
 */
#include "OfflineProcessing/OfflineAudioProcessorInvertPhase.h"

#include "OfflineProcessing/OfflineAudioClipLoop.h"

VostErr OfflineAudioProcessorInvertPhase::PerformAudioProcessing(OfflineAudioProcessorParams* params) {
  return OfflineForEachClip(*params, [params](const OfflineAudioClip& clip) {
    return OfflineProcessClip(*params, clip, [&](float* block, VostTime n) {
      const size_t samples = size_t(n) * size_t(clip.channels);
      for (size_t i = 0; i < samples; ++i) block[i] = -block[i];
    });
  });
}
