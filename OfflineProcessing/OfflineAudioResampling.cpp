/*
 * Changes the length of ranges in three ways, each a per-range routine that OfflineForEachClip
 * runs once the new length has been checked. In all three, N is the new length, O the old one, K
 * the channel count, and the ratio r turns an output position into a source position. Output is
 * made in blocks, each reading just the source stretch it needs. The Lagrange way alone has an
 * extra stage: when N < O, it filters the range into a scratch store and interpolates from there.
 */
#include "OfflineProcessing/OfflineAudioResampling.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "DSP/ZIKUfilterSeries.h"
#include "DSP/ZIKUinterp8.h"
#include "OfflineProcessing/OfflineAudioClipLoop.h"
#include "OfflineProcessing/OfflineAudioOverlapSearch.h"
#include "OfflineProcessing/OfflineAudioScratch.h"

namespace {

constexpr VostTime kLagrangeBlock = 4096;
constexpr VostTime kFilterBlock = 4096;
constexpr int kFilterSections = 10;
constexpr VostTime kStretchBlock = 1024;
constexpr int64_t kLengthyResampleSamples = 50000;

VostErr Refuse(OfflineAudioProcessorParams& params) {
  params.SetProgress(1.0f);
  return OfflineErr(kVostAudioProcFailed);
}

// Output frames per block when a block's source span must fit kOfflineMaxWindow frames,
// with `margin` frames of taps around it.
VostTime BoundedBlock(double ratio, VostTime preferred, VostTime margin) {
  if (ratio <= 0.0) return preferred;
  // With ratio 100 and margin 12, 655 frames fit, so a block of 4096 shrinks to 655. The minimum
  // is taken in double, since a tiny ratio can give a quotient too large for VostTime.
  const double fits = std::floor(double(kOfflineMaxWindow - margin) / ratio);
  return std::clamp<VostTime>(VostTime(std::min(fits, double(preferred))), 1, preferred);
}

// The band-limiting stage of a shrinking range: a ten-section Butterworth low-pass per
// channel at 0.41666666 x N / O, run forwards over the range into the scratch store and
// then backwards over the scratch store in place, so that its phase cancels. The filter
// state carries on from block to block and from the first pass into the second.
VostErr BandLimit(OfflineAudioProcessorParams& params, const OfflineAudioClip& clip, VostTime N,
                  OfflineAudioScratch& scratch) {
  const long K = clip.channels;
  const VostTime O = clip.frames;
  const float n = float(clip.count);
  std::vector<std::unique_ptr<ZIKUfilterSeries>> filters;
  for (long c = 0; c < K; ++c) {
    filters.push_back(std::make_unique<ZIKUfilterSeries>(kFilterSections));
    // Halving a range (N / O = 0.5) sets about 0.2083.
    filters.back()->setButterLP(0.41666666f * float(N) / float(O));
  }
  std::vector<float> block(size_t(kFilterBlock) * size_t(K));
  for (VostTime s = 0; s < O; s += kFilterBlock) {
    params.SetProgress((float(clip.index) + 0.33f * float(s) / float(O)) / n);
    if (params.IsCancelled()) return OfflineErr(kVostAudioProcCancelled);
    const VostTime m = std::min(kFilterBlock, O - s);
    VostErr err = clip.reader.ReadFrames(block.data(), s, m);
    if (!err.IsOK()) return err;
    for (VostTime f = 0; f < m; ++f) {
      for (long c = 0; c < K; ++c) block[f * K + c] = filters[c]->ProcessFrame(block[f * K + c]);
    }
    err = scratch.WriteFrames(block.data(), s, m);
    if (!err.IsOK()) return err;
  }
  // Blocks are counted from the end, so the short one falls at the start: O = 10000 gives 5904 ..
  // 9999, 1808 .. 5903 and 0 .. 1807. The frames inside a block must run backwards too, or the
  // phase would not cancel.
  for (VostTime e = O; e > 0; e -= kFilterBlock) {
    params.SetProgress((float(clip.index) + 0.33f + 0.33f * float(O - e) / float(O)) / n);
    if (params.IsCancelled()) return OfflineErr(kVostAudioProcCancelled);
    const VostTime s = std::max<VostTime>(0, e - kFilterBlock);
    const VostTime m = e - s;
    VostErr err = scratch.ReadFrames(block.data(), s, m);
    if (!err.IsOK()) return err;
    for (VostTime f = m; f-- > 0;) {
      for (long c = 0; c < K; ++c) block[f * K + c] = filters[c]->ProcessFrame(block[f * K + c]);
    }
    err = scratch.WriteFrames(block.data(), s, m);
    if (!err.IsOK()) return err;
  }
  return OfflineErr(kVostOK);
}

VostErr LagrangeClip(OfflineAudioProcessorParams& params, const OfflineAudioClip& clip, VostTime N) {
  const long K = clip.channels;
  const VostTime O = clip.frames;
  clip.writer.SetDuration(N);
  const OfflineAudioReader* source = &clip.reader;
  // Declared outside the if, because source points to it until the last block has been read.
  std::unique_ptr<OfflineAudioScratch> filtered;
  if (N < O) {
    VostErr err = OfflineErr(kVostOK);
    filtered = clip.writer.CreateScratch(K, &err);
    if (filtered == nullptr) return err;
    err = BandLimit(params, clip, N, *filtered);
    if (!err.IsOK()) return err;
    source = filtered.get();
  }
  const double r = double(O) / double(N);
  // Taps reach 3 frames before and 4 after a block's source span, plus a frame of rounding.
  constexpr VostTime kTapMargin = 12;
  const VostTime blockFrames = BoundedBlock(r, kLagrangeBlock, kTapMargin);
  // Has to hold L frames: truncating both ends of the span separately can add one frame to r *
  // (blockFrames - 1), and the taps add 10, which leaves one spare.
  std::vector<float> window(size_t(VostTime(r * double(blockFrames - 1)) + kTapMargin) * size_t(K));
  std::vector<float> out(size_t(blockFrames) * size_t(K));
  const ZIKUinterp8 interp;
  const float n = float(clip.count);
  for (VostTime b = 0; b < N; b += blockFrames) {
    params.SetProgress(float((double(clip.index) + 0.66 + 0.33 * double(float(b) / float(N))) / double(n)));
    if (params.IsCancelled()) return OfflineErr(kVostAudioProcCancelled);
    const VostTime m = std::min(blockFrames, N - b);
    const VostTime base = VostTime(r * double(b));
    const VostTime L = VostTime(r * double(b + m - 1)) - base + 10;
    // The window starts 3 frames before base, so index i + 3 holds source frame base + i. Taps
    // beyond either end of the range read as silence.
    VostErr err = source->ReadFramesSafe(window.data(), base - 3, L);
    if (!err.IsOK()) return err;
    for (VostTime j = 0; j < m; ++j) {
      const double p = r * double(b + j) - double(base);
      // The cap keeps the last tap, i + 7, within the L frames read.
      const VostTime i = std::min(VostTime(p), L - 8);
      // For r = 1.5, b = 0 and j = 3, p is 4.5, i is 4 and frac is 0.5. Adding 3.0 before the cast
      // rounds the fraction to the coarser float steps found there.
      const float frac = float(p - double(i) + 3.0) - 3.0f;
      for (long c = 0; c < K; ++c) {
        float* w = window.data() + i * K + c;
        out[j * K + c] = interp.BangRef(frac, w[3 * K], w[4 * K], w[2 * K], w[5 * K], w[1 * K], w[6 * K], w[0],
                                        w[7 * K]);
      }
    }
    err = clip.writer.WriteFramesSafe(out.data(), b, m);
    if (!err.IsOK()) return err;
  }
  return OfflineErr(kVostOK);
}

VostErr NearestClip(OfflineAudioProcessorParams& params, const OfflineAudioClip& clip, VostTime N) {
  const long K = clip.channels;
  const VostTime O = clip.frames;
  if (O < 1) return OfflineErr(kVostAudioProcFailed);
  clip.writer.SetDuration(N);
  // Ends map to ends: O = 9 and N = 3 give r = 4 and source frames 0, 4 and 8. N = 1 would divide
  // by zero, hence the caller's minimum of 2.
  const double r = double(O - 1) / double(N - 1);
  const VostTime blockFrames = BoundedBlock(r, kOfflineBlockFrames, 3);
  std::vector<float> in(size_t(VostTime(r * double(blockFrames - 1)) + 3) * size_t(K));
  std::vector<float> out(size_t(blockFrames) * size_t(K));
  const float n = float(clip.count);
  for (VostTime b = 0; b < N;) {
    if (params.IsCancelled()) return OfflineErr(kVostAudioProcCancelled);
    params.SetProgress(float(clip.index) / n + (float(b) / float(N)) / n);
    const VostTime m = std::min(blockFrames, N - b);
    const VostTime first = VostTime(double(b) * r);
    // Capped, because a product rounded up could otherwise ask for frame O, and ReadFrames refuses
    // a window past the end.
    const VostTime last = std::min(VostTime(double(b + m - 1) * r), O - 1);
    VostErr err = clip.reader.ReadFrames(in.data(), first, last - first + 1);
    if (!err.IsOK()) return err;
    for (VostTime j = 0; j < m; ++j) {
      const VostTime pick = std::min(VostTime(double(b + j) * r), last) - first;
      std::copy_n(in.data() + pick * K, K, out.data() + j * K);
    }
    err = clip.writer.WriteFrames(out.data(), b, m);
    if (!err.IsOK()) return err;
    b += m;
  }
  return OfflineErr(kVostOK);
}

// Each output block fades from A, the source that follows on from the previous block, to a stretch
// of B at or after the nominal position q. Block borders stay continuous because a fade starts
// wholly in A, and the pitch is kept because the source frames are taken at their own speed.
VostErr WSOLAClip(OfflineAudioProcessorParams& params, const OfflineAudioClip& clip, VostTime N, bool search) {
  const long K = clip.channels;
  const VostTime O = clip.frames;
  clip.writer.SetDuration(N);
  std::vector<float> A(size_t(kStretchBlock) * size_t(K));
  std::vector<float> B(size_t(2 * kStretchBlock) * size_t(K));
  OfflineAudioOverlapSearch sync(kStretchBlock, K);
  const double r = double(O) / double(N);
  const float step = float(std::numbers::pi / double(kStretchBlock));
  const float cosStep = float(std::cos(double(step)));
  const float sinStep = float(std::sin(double(step)));
  const float n = float(clip.count);
  VostTime p = 0;
  for (VostTime t = 0; t < N; t += kStretchBlock) {
    params.SetProgress((float(clip.index) + float(t) / float(N)) / n);
    if (params.IsCancelled()) return OfflineErr(kVostAudioProcCancelled);
    VostErr err = clip.reader.ReadFramesSafe(A.data(), p, kStretchBlock);
    const VostTime q = VostTime(r * double(t));
    if (err.IsOK()) err = clip.reader.ReadFramesSafe(B.data(), q, 2 * kStretchBlock);
    if (!err.IsOK()) return err;
    // The fade reads frames d .. d + 1023 of B, which holds 2048, so d has to lie within 0 ..
    // 1024.
    const VostTime d = search ? sync.FindOffset(A.data(), B.data()) : 0;
    // Rotating the pair (a, s) by one step per frame makes a follow 0.5 x cos(pi x i / 1024)
    // without a cosine call. The weights 0.5 + a and 0.5 - a add up to 1: 1 and 0 at i = 0, one
    // half each at i = 512.
    float a = 0.5f;
    float s = 0.0f;
    for (VostTime i = 0; i < kStretchBlock; ++i) {
      const float* from = B.data() + (d + i) * K;
      float* to = A.data() + i * K;
      for (long c = 0; c < K; ++c) to[c] = (0.5f + a) * to[c] + (0.5f - a) * from[c];
      const float nextA = cosStep * a + sinStep * s;
      const float nextS = cosStep * s - sinStep * a;
      a = nextA;
      s = nextS;
    }
    err = clip.writer.WriteFramesSafe(A.data(), t, kStretchBlock);
    if (!err.IsOK()) return err;
    // The source frame after the fade's last one. With r = 0.5 and no search, the block at t =
    // 1024 has q = 512, so the next A starts at 1536.
    p = q + d + kStretchBlock;
  }
  return OfflineErr(kVostOK);
}

}  // namespace

VostErr OfflinePerformLagrangeResample(OfflineAudioProcessorParams& params, VostTime newDuration) {
  // Also catches kUnsetDuration, which is -1.
  if (newDuration < 1) return Refuse(params);
  return OfflineForEachClip(params, [&](const OfflineAudioClip& clip) { return LagrangeClip(params, clip, newDuration); });
}

VostErr OfflinePerformNearestResample(OfflineAudioProcessorParams& params, VostTime newDuration) {
  if (newDuration < 2) return Refuse(params);
  return OfflineForEachClip(params, [&](const OfflineAudioClip& clip) { return NearestClip(params, clip, newDuration); });
}

VostErr OfflinePerformWSOLA(OfflineAudioProcessorParams& params, VostTime newDuration, bool search) {
  if (newDuration < 1) return Refuse(params);
  return OfflineForEachClip(params,
                            [&](const OfflineAudioClip& clip) { return WSOLAClip(params, clip, newDuration, search); });
}

VostTime OfflineLongestDuration(const OfflineAudioProcessorParams& params) {
  VostTime longest = 0;
  for (long i = 0; i < params.GetNbClips(); ++i) {
    if (const OfflineAudioReader* reader = params.GetReader(i)) longest = std::max(longest, reader->GetDuration());
  }
  return longest;
}

bool OfflineResamplingIsLengthy(const OfflineAudioProcessorParams& params) {
  return params.GetTotalSamples() > kLengthyResampleSamples;
}
