/*
 * Delays the bins of overlapping spectral frames by different numbers of frames. The streaming
 * calls hand each frame to ProcessFrame, which transforms it, lets ProcessSpectrum swap in older
 * bins from a circular line, and transforms it back. Both channels share one write position and
 * one table of delays. Init must succeed before anything but silence comes out.
 */
#include "DSP/DSPM/DSPMDispersion.h"

#include "DSP/DSPM/DSPMDenormal.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaxDelayOrder = 26;

// A whole number of frames, kept far from the integer limits whatever the settings.
inline int64_t FramesOf(float delay)
{
  const float held = std::clamp(delay, -1.0e8f, 1.0e8f);
  // A NaN passes through the clamp and fails held == held, so it becomes 0. The cast drops the
  // fraction.
  return static_cast<int64_t>(held == held ? held : 0.0f);
}

} // namespace

void DSPMDispersion::Init(float sampleRate, int fftOrder, int delayOrder)
{
  if (sampleRate == fSampleRate && fftOrder == fFFTOrder && delayOrder == fDelayOrder) {
    return;
  }
  // Rejected arguments leave the existing set-up running. The negated comparison also turns away a
  // NaN sample rate.
  if (!(sampleRate > 0.0f) || !DSPMSpectralFraming::TakesLog2N(fftOrder) || delayOrder < fftOrder ||
      delayOrder > kMaxDelayOrder) {
    return;
  }
  fSampleRate = sampleRate;
  fFFTOrder = fftOrder;
  fDelayOrder = delayOrder;
  Cleanup();
  fFraming.Build(fftOrder, static_cast<float>(1.0 / std::sqrt(static_cast<double>(int32_t{1} << fftOrder))));
  const size_t lineLength = size_t{1} << delayOrder;
  fLeftLine = std::make_unique<float[]>(lineLength);
  fRightLine = std::make_unique<float[]>(lineLength);
  fGroupDelays = std::make_unique<float[]>(static_cast<size_t>(fFraming.N() / 2 + 1));
  // The length is a power of two and a multiple of N, so masking wraps positions and frames never
  // straddle the end.
  fDelayMask = static_cast<int32_t>(lineLength - 1);
  Reset();
  CookGroupDelay();
}

void DSPMDispersion::Cleanup()
{
  fLeftLine.reset();
  fRightLine.reset();
  fGroupDelays.reset();
  fFraming.Release();
}

void DSPMDispersion::Reset()
{
  if (!IsReady()) {
    return;
  }
  std::fill(fLeftLine.get(), fLeftLine.get() + fDelayMask + 1, 0.0f);
  std::fill(fRightLine.get(), fRightLine.get() + fDelayMask + 1, 0.0f);
  fWritePosition = 0;
  fFraming.Clear();
}

void DSPMDispersion::CookGroupDelay()
{
  const int32_t n = fFraming.N();
  // Converts milliseconds to frames spaced N/2 samples apart: at 48000 Hz and N = 1024, 100 ms is
  // 9.375 frames, later cut to 9.
  const float framesPerMs = fSampleRate / (static_cast<float>(n) * 500.0f);
  const float d0 = fLowFreqDelay.load(std::memory_order_relaxed) * framesPerMs;
  const float step = (fHighFreqDelay.load(std::memory_order_relaxed) * framesPerMs - d0) / static_cast<float>(n / 2);
  float g = d0;
  for (int32_t k = 0; k <= n / 2; ++k) {
    fGroupDelays[k] = g;
    g += step;
  }
}

void DSPMDispersion::ProcessSpectrum(float* x, float* line)
{
  const int32_t n = fFraming.N();
  const int32_t half = n / 2;
  const int32_t w = fWritePosition;
  // Stored before any read, so a delay of 0 finds the current frame.
  std::copy(x, x + n, line + w);
  for (int32_t k = 0; k <= half; ++k) {
    const int64_t d = FramesOf(fGroupDelays[k]);
    // Masking also wraps negative positions: with N = 1024, 8192 floats and w = 1024, a delay of 3
    // gives -2048, which becomes 6144. Delays beyond the line's frame count wrap around too.
    const int32_t base = static_cast<int32_t>((w - d * n) & fDelayMask);
    x[k] = line[base + k];
    // Bins 0 and N/2 hold one value each; the others have a second one at n - k.
    if (k != 0 && k != half) {
      x[n - k] = line[base + n - k];
    }
  }
  const float feedback = fFeedback.load(std::memory_order_relaxed);
  const float mix = fMix.load(std::memory_order_relaxed);
  for (int32_t i = 0; i < n; ++i) {
    // x now holds the delayed bins, so the current ones are taken from the line before feedback
    // overwrites them.
    const float cur = line[w + i];
    const float del = x[i];
    line[w + i] = DSPMFlushTiny(feedback * del + cur);
    x[i] = mix * del + (1.0f - mix) * cur;
  }
}

void DSPMDispersion::ProcessFrame(float* frame, float* line, bool enabled)
{
  fFraming.Forward(frame);
  if (enabled) {
    ProcessSpectrum(frame, line);
  }
  fFraming.Inverse(frame);
}

void DSPMDispersion::ProcessMono(const float* in, float* out, int n)
{
  if (n <= 0) {
    return;
  }
  if (!IsReady()) {
    std::fill(out, out + n, 0.0f);
    return;
  }
  fFraming.StreamMono(in, out, n, [this](float* frame) {
    CookGroupDelay();
    // Read once, so that processing and the advance below agree even if the setting changes
    // meanwhile.
    const bool enabled = fEnabled.load(std::memory_order_relaxed) != 0;
    ProcessFrame(frame, fLeftLine.get(), enabled);
    if (enabled) {
      fWritePosition = (fWritePosition + fFraming.N()) & fDelayMask;
    }
  });
}

void DSPMDispersion::ProcessStereo(const float* in, float* out, int n)
{
  if (n <= 0) {
    return;
  }
  if (!IsReady()) {
    std::fill(out, out + 2 * static_cast<size_t>(n), 0.0f);
    return;
  }
  fFraming.StreamStereo(in, out, n, [this](float* left, float* right) {
    CookGroupDelay();
    const bool enabled = fEnabled.load(std::memory_order_relaxed) != 0;
    ProcessFrame(left, fLeftLine.get(), enabled);
    ProcessFrame(right, fRightLine.get(), enabled);
    // Advances only after both channels, so left and right use the same slot. While disabled, the
    // lines and the position stand still.
    if (enabled) {
      fWritePosition = (fWritePosition + fFraming.N()) & fDelayMask;
    }
  });
}
