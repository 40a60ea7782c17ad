/*
 * Moves the input's spectrum up or down by a number of hertz instead of scaling it. Each input
 * frame, plus feedback, goes into a plain delay and into the FFT frame being filled, while results
 * of earlier transforms are read from the same slots. The delayed and the filtered signal, a
 * quarter turn apart, are multiplied by a rotating sine and cosine and summed; that sum is the
 * output and the next frame's feedback. ControlTick refreshes the smoothed parameters and the
 * carrier's rotation, and Convolve runs when one of the two overlapping frames is full.
 */
#include "Effects/FShifter.h"

#include <cmath>
#include <numbers>

#include "DSP/DSP_rfft.h"
#include "DSP/DSPM/DSPMDenormal.h"
#include "Effects/BuiltinEffect.h"

namespace {

// Row order is the index used in ProcessFramesAdd: p[0] base, p[1] feedback, p[2] LFO rate, p[3]
// depth.
constexpr QUEXParamInfo kFShifterParams[kFShifter_Params] = {
    {"Base Frequency (Hz)", kUnitSignedHertz, -1000.0f, 1000.0f, -1000.0f, 1000.0f, 500.0f, 0,
     nullptr},
    {"FeedBack (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 0.0f, 0, nullptr},
    {"LFO Frequency (Hz)", kUnitSignedHertz, 0.0f, 100.0f, 0.01f, 100.0f, 1.0f, 0, nullptr},
    {"LFO Depth (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 50.0f, 0, nullptr},
};

constexpr BuiltinFactoryPreset<kFShifter_Params> kFShifterPresets[] = {
    {"Disturbed Voice",
     {{{-500.0f, -1000.0f, 1000.0f, 1}, {0.0f, 0.0f, 10.0f, 0}, {0.0f, 0.0f, 1.0f, 0},
       {0.0f, 0.0f, 1.0f, 0}}},
     0.25f, 0.503497f, 1.0f},
    {"Intense Modulation",
     {{{200.0f, 0.0f, 500.0f, 1}, {80.0f, 10.0f, 99.0f, 0}, {1.0f, 0.0f, 4.0f, 2},
       {100.0f, 50.0f, 100.0f, 0}}},
     0.4f, 0.251748f, 1.0f},
    {"Slow Sweeps",
     {{{-1000.0f, -1000.0f, 1000.0f, 1}, {0.0f, 0.0f, 99.0f, 2}, {0.1f, 0.0f, 1.0f, 0},
       {100.0f, 0.0f, 100.0f, 0}}},
     0.0f, 0.0f, 1.0f},
    {"Alien Transmission",
     {{{1000.0f, -1000.0f, 1000.0f, 1}, {0.0f, 0.0f, 99.0f, 2}, {100.0f, 0.0f, 100.0f, 0},
       {100.0f, 0.0f, 100.0f, 0}}},
     1.0f, 0.0f, 1.0f},
    {"Loose Drums",
     {{{200.0f, -1000.0f, 1000.0f, 1}, {20.0f, 0.0f, 99.0f, 2}, {2.0f, 1.0f, 8.0f, 0},
       {20.0f, 0.0f, 100.0f, 0}}},
     1.0f, 0.0f, 1.0f},
    {"Vibrating Speech",
     {{{1.0f, 0.0f, 10.0f, 1}, {85.0f, 80.0f, 99.0f, 2}, {0.0f, 0.0f, 1.0f, 0},
       {0.0f, 0.0f, 100.0f, 0}}},
     0.1f, 0.262238f, 1.0f},
    {"Frog in my throat",
     {{{-36.5f, -50.0f, -20.0f, 1}, {25.0f, 0.0f, 100.0f, 2}, {50.0f, 0.0f, 100.0f, 0},
       {100.0f, 0.0f, 100.0f, 0}}},
     0.45f, 0.248252f, 1.0f},
};

constexpr BuiltinEffectDescription<kFShifter_Params> kFShifterDescription{
    "Frequency Shifter", "kFShifter_Params", kFShifterParams, kFShifterPresets};

constexpr double kTwoPi = 2.0 * std::numbers::pi;

}  // namespace

// The sine and cosine tables must be filled first, since the kernel's own transform at the end
// reads them. From then on fKernel holds a spectrum and no longer filter taps, and Convolve
// multiplies by it directly.
FShifterPlugin::FShifterPlugin(const FShifterPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, kFShifterDescription) {
  for (int i = 0; i < kFrameLength; ++i) {
    fSin[i] = static_cast<float>(std::sin(kTwoPi * i / kFrameLength));
    fCos[i] = static_cast<float>(std::cos(kTwoPi * i / kFrameLength));
  }
  dsp_rfft::Prepare(kFrameLength, fSin.data(), fCos.data());
  // The Hilbert kernel, windowed, centred on tap 256 and zero-padded to the frame.
  for (int i = 0; i < 512; ++i) {
    const int k = i - 256;
    const double window = 0.5 * (1.05 - 0.95 * std::cos(kTwoPi * i / 512.0));
    // Even k give 0 and odd k give 2 / (pi * k), for example 0.637 at k = 1 and -0.637 at k = -1.
    // The centre is set apart because the formula divides by k.
    const double h = k == 0 ? 0.0 : (1.0 - std::cos(std::numbers::pi * k)) / (std::numbers::pi * k);
    fKernel[i] = static_cast<float>(h * window);
  }
  rfft(fKernel.data() - 1, kFrameLength, fSin.data(), fCos.data());
}

// Each tick moves the smoothed values a tenth of the way to their targets: from 0 towards a base
// of 500 Hz, fSmoothed.base reads 50, then 95.
void FShifterPlugin::ControlTick(const Targets& targets) {
  fSmoothed.lfoRate = 0.1f * targets.lfoRate + 0.9f * fSmoothed.lfoRate;
  fSmoothed.base = 0.1f * targets.base + 0.9f * fSmoothed.base;
  fSmoothed.depth = 0.1f * targets.depth + 0.9f * fSmoothed.depth;
  fSmoothed.feedback = 0.1f * targets.feedback + 0.9f * fSmoothed.feedback;
  const float twoPi = static_cast<float>(kTwoPi);
  if (fLfoPhase > twoPi) {
    fLfoPhase -= twoPi;
  } else if (fLfoPhase < -twoPi) {
    fLfoPhase += twoPi;
  }
  fLfoPhase += static_cast<float>(kTwoPi * fSmoothed.lfoRate * kControlInterval / fSampleRate);
  // Depth is added in hertz: a base of 500 with a depth of 50 sweeps the shift between 450 and 550
  // Hz.
  const double shift = fSmoothed.base + std::sin(fLfoPhase) * fSmoothed.depth;
  const double theta = kTwoPi * shift / fSampleRate;
  // 1 - cos(theta) is computed as 2 * sin^2(theta / 2), because subtracting a cosine very close to
  // 1 would lose most of the digits at small shifts.
  const double half = std::sin(theta / 2.0);
  fOneMinusCos = 2.0 * half * half;
  fSinTheta = std::sin(theta);
  // The recursion keeps the carrier's phase exactly but lets its length drift by rounding;
  // putting it back on the unit circle here keeps the output level steady for ever.
  const double length = std::sqrt(fCarrierCos * fCarrierCos + fCarrierSin * fCarrierSin);
  if (length > 0.0) {
    fCarrierCos /= length;
    fCarrierSin /= length;
  }
}

// Replaces the frame with its convolution by the kernel. 512 input samples and 512 taps give 1,023
// results, so the zeros in the frame's second half leave room for the tail and nothing wraps round
// to the start.
void FShifterPlugin::Convolve(Frame& frame) {
  rfft(frame.data() - 1, kFrameLength, fSin.data(), fCos.data());
  // Bins 0 and 512 have no imaginary part and take one slot each; for the others the real part
  // sits at k and the imaginary part at 1024 - k.
  frame[0] *= fKernel[0];
  frame[512] *= fKernel[512];
  for (int k = 1; k < 512; ++k) {
    const float re = frame[k], im = frame[kFrameLength - k];
    const float kre = fKernel[k], kim = fKernel[kFrameLength - k];
    frame[k] = re * kre - im * kim;
    frame[kFrameLength - k] = re * kim + im * kre;
  }
  ifft(frame.data() - 1, kFrameLength, fSin.data(), fCos.data());
}

void FShifterPlugin::ProcessFramesAdd(long n) {
  if (n <= 0) {
    return;
  }
  const auto p = Params();
  const Targets targets{BuiltinClamp(p[2], 0.0f, 100.0f), BuiltinClamp(p[0], -1000.0f, 1000.0f),
                        BuiltinClamp(p[3], 0.0f, 100.0f),
                        BuiltinClamp(p[1] * 0.01f, 0.0f, kMaxFeedback)};
  const float* in = fInBufferPtr[0];
  float* out = fOutBufferPtr[0];
  const int inStep = fNbInChannels[0] == 1 ? 1 : 2;
  const bool monoOut = fNbOutChannels[0] == 1;
  for (long i = 0; i < n; ++i) {
    // The countdown carries over between calls, so ticks stay 44 frames apart whatever the block
    // size. Starting from 0, it ticks on the very first frame.
    if (--fCountdown < 0) {
      fCountdown = kControlInterval - 1;
      ControlTick(targets);
    }
    const float x[2] = {in[i * inStep], in[i * inStep + inStep - 1]};
    const float u[2] = {x[0] + fSmoothed.feedback * fPrevious[0],
                        x[1] + fSmoothed.feedback * fPrevious[1]};
    // In the ring of 1,281 slots the one after the write position is the oldest, written 1,280
    // frames ago. That equals the 1,024 frames a sample waits in its FFT frame plus the 256 of the
    // kernel's centre, which keeps both paths aligned.
    const int read = fDelayWrite == kLatency ? 0 : fDelayWrite + 1;
    float direct[2];
    for (int c = 0; c < 2; ++c) {
      fDelay[c][fDelayWrite] = u[c];
      direct[c] = fDelay[c][read];
    }
    fDelayWrite = read;

    // Turns the carrier by theta. Both lines need the old pair, so the members are updated only
    // afterwards.
    const double sine = fCarrierSin - (fOneMinusCos * fCarrierSin - fSinTheta * fCarrierCos);
    const double cosine = fCarrierCos - (fOneMinusCos * fCarrierCos + fSinTheta * fCarrierSin);
    fCarrierSin = sine;
    fCarrierCos = cosine;

    const bool firstHalf = fFrame1Position < 512;
    for (int c = 0; c < 2; ++c) {
      // The old results must be read before the slots are reused below. The positions stay 512
      // apart, so the sum joins one frame's tail to the other's head.
      const float h = fFrame1[c][fFrame1Position] + fFrame2[c][fFrame2Position];
      // For a cosine input h is the matching sine, and sin(a)cos(b) + cos(a)sin(b) = sin(a + b): a
      // positive shift moves up, a negative one down.
      fPrevious[c] = static_cast<float>(h * cosine + direct[c] * sine);
      fFrame1[c][fFrame1Position] = firstHalf ? u[c] : 0.0f;
      fFrame2[c][fFrame2Position] = firstHalf ? 0.0f : u[c];
    }
    if (++fFrame1Position == kFrameLength) {
      fFrame1Position = 0;
      Convolve(fFrame1[0]);
      Convolve(fFrame1[1]);
    }
    if (++fFrame2Position == kFrameLength) {
      fFrame2Position = 0;
      Convolve(fFrame2[0]);
      Convolve(fFrame2[1]);
    }
    if (monoOut) {
      out[i] += 0.5f * fPrevious[0] + 0.5f * fPrevious[1];
    } else {
      out[2 * i] += fPrevious[0];
      out[2 * i + 1] += fPrevious[1];
    }
  }
  fPrevious[0] = DSPMFlushTiny(fPrevious[0]);
  fPrevious[1] = DSPMFlushTiny(fPrevious[1]);
}

FShifterPluginClass::FShifterPluginClass() : BuiltinEffectClass(kFShifterDescription) {}
