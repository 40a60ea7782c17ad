/*
 * Subtracts from each channel its own average over the clip range, which takes two passes over the
 * same frames. The first pass has no writer and adds up the samples per channel; the sums are then
 * divided by the frame count, and the second pass reads the range again from frame 0, subtracts
 * and writes. Both report pos / N, so the progress starts over with the second pass.
 */
#include "OfflineProcessing/OfflineAudioProcessorDCAdjust.h"

#include "OfflineProcessing/OfflineAudioClipLoop.h"

namespace {

constexpr int64_t kLengthySamples = 5000000;

}  // namespace

bool OfflineAudioProcessorDCAdjust::IsLengthy(OfflineAudioProcessorParams* params) {
  return params->GetTotalSamples() > kLengthySamples;
}

VostErr OfflineAudioProcessorDCAdjust::PerformAudioProcessing(OfflineAudioProcessorParams* params) {
  return OfflineForEachClip(*params, [params](const OfflineAudioClip& clip) {
    const long K = clip.channels;
    const VostTime N = clip.frames;
    std::vector<float> buffer = OfflineBlockBuffer(clip);
    clip.writer.SetDuration(N);
    const auto progress = [&](VostTime pos) { params->SetProgress(float(pos) / float(N)); };
    // Sums over long ranges are kept in double precision: a float sum stops growing once
    // it is large, and the mean of a 10-minute range would come out far too small.
    std::vector<double> mean(size_t(K), 0.0);
    VostErr err = OfflineRunBlocks(*params, clip.reader, nullptr, buffer.data(), 0, N, progress,
                                   [&](float* block, VostTime pos, VostTime n) {
                                     for (VostTime f = 0; f < n; ++f) {
                                       // Samples are interleaved: with two channels, channel 1 of
                                       // frame 3 is block[7].
                                       for (long c = 0; c < K; ++c) mean[size_t(c)] += block[f * K + c];
                                     }
                                     return pos;
                                   });
    // A first pass that failed or was cancelled ends the clip here, before any sample is written.
    if (!err.IsOK()) return err;
    // Mono samples 0.5 and 0.1 sum to 0.6, so the mean is 0.3 and the second pass writes 0.2 and
    // -0.2.
    for (double& m : mean) m /= double(N);
    return OfflineRunBlocks(*params, clip.reader, &clip.writer, buffer.data(), 0, N, progress,
                            [&](float* block, VostTime pos, VostTime n) {
                              for (VostTime f = 0; f < n; ++f) {
                                for (long c = 0; c < K; ++c) {
                                  float& x = block[f * K + c];
                                  x = float(double(x) - mean[size_t(c)]);
                                }
                              }
                              return pos;
                            });
  });
}
