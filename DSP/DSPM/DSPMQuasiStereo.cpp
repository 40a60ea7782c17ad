/*
 * Derives a side signal from the delayed, high-passed mid and adds it with opposite signs to the
 * two channels. Settings are turned into a delay and an amount once per call; the sample loop then
 * reads the line, writes the new mid and runs the filter on local copies of the state, which are
 * stored back at the end.
 */
#include "DSP/DSPM/DSPMQuasiStereo.h"

#include "DSP/DSPM/DSPMDenormal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int32_t kLineMask = DSPMQuasiStereo::kLineLength - 1;

// Second-order Butterworth high-pass; its corner is a fixed fraction of the rate, so the
// coefficients are the same for every instance and every call.
struct HighPass {
  float alpha;
  float beta;
  float gamma;
};

HighPass MakeHighPass()
{
  const float w = 2.0f * std::numbers::pi_v<float> * 0.00022675f;
  const float s = std::sin(w);
  const float c = std::cos(w);
  const float beta = 0.5f * (1.0f - s / std::sqrt(2.0f)) / (1.0f + s / std::sqrt(2.0f));
  const float gamma = (0.5f + beta) * c;
  // This alpha gives a gain of 1 at half the sample rate; at 0 Hz the input terms 1 − 2 + 1
  // cancel.
  return {(0.5f + beta + gamma) * 0.25f, beta, gamma};
}

const HighPass kHighPass = MakeHighPass();

} // namespace

DSPMQuasiStereo::DSPMQuasiStereo(float sampleRate) : fSampleRate(sampleRate)
{
  Reset();
}

void DSPMQuasiStereo::Reset()
{
  std::fill(std::begin(fLine), std::end(fLine), 0.0f);
}

void DSPMQuasiStereo::ProcessStereo(const float* in, float* out, int nbFrames)
{
  if (nbFrames <= 0) {
    return;
  }
  const float alpha = kHighPass.alpha, beta = kHighPass.beta, gamma = kHighPass.gamma;

  const float delayMs = fDelay.load(std::memory_order_relaxed);
  // At most 4092, so that with the 3 added below the first tap lies no more than 4095 samples back
  // in the 4096-sample line.
  const float span = std::clamp(delayMs * 0.001f * fSampleRate / 2048.0f, 0.0f, 1.0f) * 4092.0f;
  const int32_t whole = static_cast<int32_t>(span);
  const float frac = span - static_cast<float>(whole);
  const float amount = std::clamp(fAmount.load(std::memory_order_relaxed) * 0.01f, 0.0f, 1.0f);

  int32_t index = fWriteIndex;
  float x1 = fInput1, x2 = fInput2, y1 = fOutput1, y2 = fOutput2;
  for (int i = 0; i < nbFrames; ++i) {
    const float l = in[2 * i];
    const float r = in[2 * i + 1];
    // The mask also wraps negative differences: −1 becomes 4095.
    const int32_t p1 = (index - (whole + 3)) & kLineMask;
    const int32_t p2 = (p1 - 1) & kLineMask;
    // Interpolates between delays of whole + 3 and whole + 4 samples. It has to precede the write
    // below, since at the longest delay p2 equals index.
    const float m = fLine[p2] * frac + fLine[p1] * (1.0f - frac);
    fLine[index] = (l + r) * 0.5f;
    index = (index + 1) & kLineMask;
    // v is half the filter output, which is why y1 and the side signal take it doubled.
    const float v = alpha * (m - 2.0f * x1 + x2) + gamma * y1 - beta * y2;
    x2 = x1;
    x1 = m;
    y2 = y1;
    y1 = 2.0f * v;
    const float side = amount * 2.0f * v;
    out[2 * i] = l + side;
    out[2 * i + 1] = r - side;
  }
  fWriteIndex = index;
  fInput1 = DSPMFlushTiny(x1);
  fInput2 = DSPMFlushTiny(x2);
  fOutput1 = DSPMFlushTiny(y1);
  fOutput2 = DSPMFlushTiny(y2);
}
