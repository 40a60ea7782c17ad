/*
 * Windowing and frame bookkeeping for half-overlapped spectral processing. Build makes the
 * transform and the windows first, because both channels' frame pairs hold raw pointers to the
 * window values. Stream then fills the second half of the current frame and the first half of the
 * other while it plays back what they held; once a frame is full the caller processes it in place,
 * and NextFrame swaps the roles.
 */
#include "DSP/DSPM/DSPMOverlapAddFrames.h"

#include <algorithm>
#include <cmath>
#include <numbers>

void DSPMMakeWindows(int32_t n, float scale, DSPMWindow& analysis, DSPMWindow& synthesis)
{
  analysis.fValues = std::make_unique<float[]>(static_cast<size_t>(n));
  synthesis.fValues = std::make_unique<float[]>(static_cast<size_t>(n));
  analysis.fCount = synthesis.fCount = n;
  const float step = static_cast<float>(2.0 * std::numbers::pi / n);
  float phi = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    const float c = std::cos(phi);
    // Never falls below 0.03, its value at φ = 0, so the division for the synthesis window stays
    // finite. At φ = π the pair is 0.98 and 1/0.98, each times scale.
    const float shaped = 0.505f - 0.475f * c;
    analysis.fValues[i] = shaped * scale;
    synthesis.fValues[i] = scale * ((0.5f - 0.5f * c) / shaped);
    phi += step;
  }
}

DSPMOverlapAddFrames::DSPMOverlapAddFrames(const float* analysis, const float* synthesis, int32_t log2N)
  : fAnalysis(analysis),
    fSynthesis(synthesis),
    fFrame{nullptr, nullptr},
    fN(int32_t{1} << log2N),
    fLog2N(log2N),
    fHop(fN / 2),
    fQuarter(fN / 4)
{
  fStorage = std::make_unique<float[]>(2 * static_cast<size_t>(fN));
  fFrame[0] = fStorage.get();
  fFrame[1] = fStorage.get() + fN;
  fInputPosition = fOutputPosition = fHop;
}

void DSPMOverlapAddFrames::Stream(const float* in, float* out, int32_t stride, int32_t count)
{
  float* c = Current();
  float* o = Other();
  const int32_t start = fInputPosition;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t j = start + k;
    // j stays in N/2 … N − 1 and h in 0 … N/2 − 1. With N = 16 and start = 8, the first sample
    // goes to c[8] and o[0].
    const int32_t h = j - fHop;
    const float x = in[k * stride];
    out[k * stride] = fSynthesis[j] * c[j] + fSynthesis[h] * o[h];
    c[j] = fAnalysis[j] * x;
    o[h] = fAnalysis[h] * x;
  }
  fInputPosition += count;
  fOutputPosition += count;
}

void DSPMOverlapAddFrames::NextFrame()
{
  fCurrent = 1 - fCurrent;
  // Halfway, because the new current frame received its first half while it was the other one.
  fInputPosition = fOutputPosition = fHop;
}

void DSPMOverlapAddFrames::Clear()
{
  // Positions and fCurrent stay, so the next frame completes when it would have anyway.
  std::fill(fStorage.get(), fStorage.get() + 2 * static_cast<size_t>(fN), 0.0f);
}

void DSPMSpectralFraming::Build(int32_t log2N, float windowScale)
{
  Release();
  fTransform =
    std::make_unique<ZIKUrealFFTprocessor>(log2N, ZIKUrealFFTprocessor::TableAngles::Accumulated);
  DSPMMakeWindows(fTransform->fN, windowScale, fAnalysis, fSynthesis);
  fLeft = std::make_unique<DSPMOverlapAddFrames>(fAnalysis.fValues.get(), fSynthesis.fValues.get(), log2N);
  fRight = std::make_unique<DSPMOverlapAddFrames>(fAnalysis.fValues.get(), fSynthesis.fValues.get(), log2N);
}

void DSPMSpectralFraming::Release()
{
  // The frame pairs go before the windows they point into.
  fLeft.reset();
  fRight.reset();
  fAnalysis = DSPMWindow{};
  fSynthesis = DSPMWindow{};
  fTransform.reset();
}

void DSPMSpectralFraming::Clear()
{
  if (fLeft) {
    fLeft->Clear();
    fRight->Clear();
  }
}
