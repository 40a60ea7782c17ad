/*
 * Scales clip ranges so that their largest absolute sample reaches a target level, with a scan for
 * the peak followed by a multiplying pass. Either one peak is gathered over all ranges before the
 * first is multiplied, which keeps the levels of the clips relative to each other, or each range
 * is scanned and scaled by itself. The caller's progress range is divided among clips and passes
 * on the way and put back at the end.
 */
#include "OfflineProcessing/OfflineAudioProcessorNormalize.h"

#include <cmath>

#include "OfflineProcessing/OfflineAudioClipLoop.h"
#include "OfflineProcessing/OfflineAudioProcessorDialogs.h"
#include "OfflineProcessing/OfflineAudioProcessorGain.h"

namespace {

constexpr int64_t kLengthyNormalizeSamples = 5000000;
// A peak below this is silence: it is multiplied by 0, never by a huge gain.
constexpr double kSilentPeak = 0.0000001;

// A target of 0.5 and a peak of 0.25 give a gain of 2. The silence test also keeps a peak of 0 out
// of the division.
float GainFor(float target, float peak) { return double(peak) < kSilentPeak ? 0.0f : target / peak; }

// Scans the clip and raises *peak to its largest absolute sample, reporting pos / N after
// each block (and before it, when `before` is set).
VostErr ScanPeak(OfflineAudioProcessorParams& params, const OfflineAudioClip& clip, float* buffer, bool before,
                 float* peak) {
  const VostTime N = clip.frames;
  return OfflineRunBlocks(
      params, clip.reader, nullptr, buffer, 0, N,
      [&](VostTime pos) {
        if (before) params.SetProgress(float(pos) / float(N));
      },
      [&](float* block, VostTime pos, VostTime n) {
        const size_t samples = size_t(n) * size_t(clip.channels);
        for (size_t i = 0; i < samples; ++i) {
          const float a = std::fabs(block[i]);
          // The peak is raised from the value passed in and not reset here, so one variable can
          // collect the peak of several clips. A NaN sample fails the comparison and leaves the
          // peak as it was.
          if (a > *peak) *peak = a;
        }
        params.SetProgress(float(pos) / float(N));
        return pos;
      });
}

// Reads the source frames a second time, because the scan keeps nothing but the peak.
VostErr Multiply(OfflineAudioProcessorParams& params, const OfflineAudioClip& clip, float* buffer, float gain) {
  const VostTime N = clip.frames;
  return OfflineRunBlocks(
      params, clip.reader, &clip.writer, buffer, 0, N,
      [&](VostTime pos) { params.SetProgress(float(pos) / float(N)); },
      [&](float* block, VostTime pos, VostTime n) {
        const size_t samples = size_t(n) * size_t(clip.channels);
        for (size_t i = 0; i < samples; ++i) block[i] *= gain;
        return pos;
      });
}

// A stretch of the progress as its start and its length, not its start and end.
struct Share {
  float base;
  float span;
};

VostErr NormalizeAcrossAll(OfflineAudioProcessorParams& params, float target, Share whole) {
  const long n = params.GetNbClips();
  // The scans take the first half of the range and the multiplications the second. For 0 to 1 and
  // two clips h is 0.25: the scans fill 0 to 0.25 and 0.25 to 0.5, the multiplications 0.5 to 0.75
  // and 0.75 to 1.
  const float h = (whole.span * 0.5f) / float(n);
  float peak = 0.0f;
  VostErr err = OfflineForEachClip(
      params,
      [&](const OfflineAudioClip& clip) {
        params.SetProgressRange(whole.base + float(clip.index) * h, whole.base + float(clip.index + 1) * h);
        std::vector<float> buffer = OfflineBlockBuffer(clip);
        return ScanPeak(params, clip, buffer.data(), false, &peak);
      },
      kOfflineKeepProgress);
  // A failed scan ends the run before any writer has been given samples.
  if (!err.IsOK()) return err;
  // Peaks of 0.2 and 0.5 with a target of 1 give both clips the gain 2, so the first comes out at
  // 0.4.
  const float gain = GainFor(target, peak);
  const float second = whole.base + whole.span * 0.5f;
  return OfflineForEachClip(
      params,
      [&](const OfflineAudioClip& clip) {
        params.SetProgressRange(second + float(clip.index) * h, second + float(clip.index + 1) * h);
        std::vector<float> buffer = OfflineBlockBuffer(clip);
        clip.writer.SetDuration(clip.frames);
        return Multiply(params, clip, buffer.data(), gain);
      },
      kOfflineKeepProgress);
}

VostErr NormalizePerClip(OfflineAudioProcessorParams& params, float target, Share whole) {
  const long n = params.GetNbClips();
  return OfflineForEachClip(
      params,
      [&](const OfflineAudioClip& clip) {
        params.SetProgressRange(whole.base + float(clip.index) * whole.span / float(n),
                                whole.base + float(clip.index + 1) * whole.span / float(n));
        std::vector<float> buffer = OfflineBlockBuffer(clip);
        clip.writer.SetDuration(clip.frames);
        // Starts at 0 for each clip: peaks of 0.2 and 0.5 with a target of 1 give the gains 5 and
        // 2, and both clips reach the target.
        float peak = 0.0f;
        const VostErr scan = ScanPeak(params, clip, buffer.data(), true, &peak);
        if (!scan.IsOK()) return scan;
        return Multiply(params, clip, buffer.data(), GainFor(target, peak));
      },
      kOfflineKeepProgress);
}

}  // namespace

std::unique_ptr<OfflineAudioProcessorParams> OfflineAudioProcessorNormalize::CreateDefaultParams() {
  return std::make_unique<OfflineAudioProcessorNormalizeParams>();
}

bool OfflineAudioProcessorNormalize::DisplayAudioProcessorConfiguration(OfflineAudioProcessorParams* params) {
  OfflineAudioProcessorDialogs* dialogs = OfflineAudioProcessorDialogs::Get();
  auto* normalize = dynamic_cast<OfflineAudioProcessorNormalizeParams*>(params);
  if (dialogs == nullptr || normalize == nullptr) return true;
  // The dialog works on a bool while the parameter is stored as 0 or 1, so the choice goes through
  // a local and is written back after Cancel too.
  bool across = normalize->fAcrossAllClips != 0;
  const bool proceed = dialogs->RunNormalizeDialog(&across, &normalize->fLevelDB);
  normalize->fAcrossAllClips = across ? 1 : 0;
  return proceed;
}

bool OfflineAudioProcessorNormalize::IsLengthy(OfflineAudioProcessorParams* params) {
  return params->GetTotalSamples() > kLengthyNormalizeSamples;
}

VostErr OfflineAudioProcessorNormalize::PerformAudioProcessing(OfflineAudioProcessorParams* params) {
  auto* normalize = dynamic_cast<OfflineAudioProcessorNormalizeParams*>(params);
  // NAN marks parameters of another type. It fails both finiteness tests below, so normalize is
  // not dereferenced when it is null and the result stays a failure.
  const float target = normalize != nullptr ? OfflineAudioProcessorGain::FactorFromDB(normalize->fLevelDB) : NAN;
  Share whole{};
  // Has to be read before the passes narrow the range, since their shares are computed from it and
  // it is restored from here.
  params->GetProgressRange(&whole.base, &whole.span);
  VostErr result = OfflineErr(kVostAudioProcFailed);
  // The clip count is tested because both ways divide the progress by it; a run without clips
  // succeeds in the branch below.
  if (std::isfinite(target) && params->GetNbClips() > 0) {
    result = normalize->fAcrossAllClips != 0 ? NormalizeAcrossAll(*params, target, whole)
                                             : NormalizePerClip(*params, target, whole);
  } else if (std::isfinite(target)) {
    result = OfflineErr(kVostOK);
  }
  // The shares' float sums may stop short of the top of the whole range: the last value
  // is set in the caller's range, where 1.0 is its top exactly.
  params->SetProgressRange(whole.base, whole.base + whole.span);
  params->SetProgress(1.0f);
  return result;
}
