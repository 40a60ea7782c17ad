/*
 * Reverses each range block by block: the frames are mirrored inside the block in memory, and the
 * block is then written at its mirrored place in the output.
 */
#include "OfflineProcessing/OfflineAudioProcessorReverse.h"

#include <algorithm>

#include "OfflineProcessing/OfflineAudioClipLoop.h"

namespace {

constexpr int64_t kLengthyReverseSamples = 5000000;
// The last progress of a run.
constexpr float kFinalProgress = 1.01f;

}  // namespace

bool OfflineAudioProcessorReverse::IsLengthy(OfflineAudioProcessorParams* params) {
  return params->GetTotalSamples() > kLengthyReverseSamples;
}

VostErr OfflineAudioProcessorReverse::PerformAudioProcessing(OfflineAudioProcessorParams* params) {
  return OfflineForEachClip(
      *params,
      [params](const OfflineAudioClip& clip) {
        const long K = clip.channels;
        const VostTime N = clip.frames;
        std::vector<float> buffer = OfflineBlockBuffer(clip);
        clip.writer.SetDuration(N);
        return OfflineRunBlocks(
            *params, clip.reader, &clip.writer, buffer.data(), 0, N,
            [&](VostTime pos) { params->SetProgress(clip.Progress(pos, N)); },
            [&](float* block, VostTime pos, VostTime n) {
              // Whole frames trade places, so the channels keep their order; with n = 5, frame 2
              // stays where it is.
              for (VostTime j = 0; j < n / 2; ++j) {
                std::swap_ranges(block + j * K, block + (j + 1) * K, block + (n - 1 - j) * K);
              }
              // With N = 10, the block of 4 frames at 4 is written at 2, and input frame 7 comes
              // first in it.
              return N - pos - n;
            });
      },
      kFinalProgress);
}
