/*
 * Fades both ends of a clip range and copies what lies between. SmoothEdges reads the two edges
 * next to each other into the block buffer, so that one window covers both, and writes them back
 * to their own places. The block loop then copies the middle, or the whole range when it is too
 * short for two edges.
 */
#include "OfflineProcessing/OfflineAudioProcessorLoopsmooth.h"

#include <cmath>
#include <numbers>

#include "OfflineProcessing/OfflineAudioClipLoop.h"

namespace {

constexpr VostTime kEdgeFrames = 256;

// Multiplies frame j of the 512 frames in `block` by 0.5 - c(j), c turning from 0.5 by
// pi / 256 per frame: a Hann window rising over the first 256 frames, falling over the rest.
void ApplyWindow(float* block, long channels) {
  const float phi = float(std::numbers::pi / 256.0);
  const float cosPhi = float(std::cos(double(phi)));
  const float sinPhi = float(std::sin(double(phi)));
  // (c, s) is a point on a circle of radius 0.5. The weight 0.5 - c is 0 at frame 0, 0.5 at frame
  // 128 and 1 at frame 256, which is the first frame of the tail edge.
  float c = 0.5f;
  float s = 0.0f;
  for (VostTime j = 0; j < 2 * kEdgeFrames; ++j) {
    const float w = 0.5f - c;
    for (long k = 0; k < channels; ++k) block[j * channels + k] *= w;
    // Both new coordinates are computed from the old pair before either is stored; overwriting s
    // first would spoil the rotation.
    const float nextS = std::fma(c, sinPhi, s * cosPhi);
    const float nextC = std::fma(c, cosPhi, -(s * sinPhi));
    s = nextS;
    c = nextC;
  }
}

VostErr SmoothEdges(const OfflineAudioClip& clip, float* buffer) {
  const long K = clip.channels;
  // With 1000 frames the tail edge starts at frame 744. The range must have at least 512 frames,
  // or the two edges would overlap.
  const VostTime tail = clip.frames - kEdgeFrames;
  VostErr err = clip.reader.ReadFrames(buffer, 0, kEdgeFrames);
  if (err.IsOK()) err = clip.reader.ReadFrames(buffer + kEdgeFrames * K, tail, kEdgeFrames);
  if (!err.IsOK()) return err;
  ApplyWindow(buffer, K);
  err = clip.writer.WriteFrames(buffer, 0, kEdgeFrames);
  if (err.IsOK()) err = clip.writer.WriteFrames(buffer + kEdgeFrames * K, tail, kEdgeFrames);
  return err;
}

}  // namespace

VostErr OfflineAudioProcessorLoopsmooth::PerformAudioProcessing(OfflineAudioProcessorParams* params) {
  return OfflineForEachClip(*params, [params](const OfflineAudioClip& clip) {
    const VostTime N = clip.frames;
    std::vector<float> buffer = OfflineBlockBuffer(clip);
    clip.writer.SetDuration(N);
    const bool smooth = N >= 2 * kEdgeFrames;
    if (smooth) {
      const VostErr err = SmoothEdges(clip, buffer.data());
      if (!err.IsOK()) return err;
    }
    // With 1000 frames this copies frames 256 to 743; with exactly 512 begin equals end and the
    // edges were the whole range.
    const VostTime begin = smooth ? kEdgeFrames : 0;
    const VostTime end = smooth ? N - kEdgeFrames : N;
    const VostTime E = smooth ? N - kEdgeFrames : N;
    return OfflineRunBlocks(
        *params, clip.reader, &clip.writer, buffer.data(), begin, end,
        [&](VostTime pos) { params->SetProgress(clip.Progress(pos, E)); },
        [](float*, VostTime pos, VostTime) { return pos; });
  });
}
