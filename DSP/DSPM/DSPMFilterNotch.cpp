/*
 * Filters mono or interleaved stereo with a two-pole, two-zero notch. Process derives the
 * coefficients once per call, runs Step on each sample with local copies of the state, and stores
 * the state again so that the next block continues without a break.
 */
#include "DSP/DSPM/DSPMFilterNotch.h"

#include "DSP/DSPM/DSPMDenormal.h"

#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;

struct NotchCoefficients {
  double c;
  double r;
};

inline float Step(double x, const NotchCoefficients& k, double& s1, double& s2)
{
  const double w = x + k.r * (k.c * s1 - k.r * s2);
  const double y = w - k.c * s1 + s2;
  // s2 must take the old s1 before s1 is overwritten, or both would hold the newest value.
  s2 = s1;
  s1 = w;
  return static_cast<float>(y);
}

} // namespace

DSPMFilterNotch::DSPMFilterNotch(float sampleRate) : fSampleRate(sampleRate) {}

void DSPMFilterNotch::Reset()
{
  fLeftState1 = fRightState1 = fLeftState2 = fRightState2 = 0.0;
}

void DSPMFilterNotch::Process(const float* in, float* out, short nbChannels, long nbFrames)
{
  if (nbFrames <= 0 || (nbChannels != 1 && nbChannels != 2)) {
    return;
  }
  const double w0 = kTwoPi * getFrequency() / fSampleRate;
  // r is the pole radius: a width of 3 Hz at 48000 Hz gives about 0.99972.
  const NotchCoefficients k{2.0 * std::cos(w0), 1.0 - (1.0 / std::sqrt(2.0)) * (kTwoPi * getWidth() / fSampleRate)};
  double l1 = fLeftState1, l2 = fLeftState2, r1 = fRightState1, r2 = fRightState2;
  if (nbChannels == 2) {
    for (long i = 0; i < nbFrames; ++i) {
      const float xl = in[2 * i];
      const float xr = in[2 * i + 1];
      out[2 * i] = Step(xl, k, l1, l2);
      out[2 * i + 1] = Step(xr, k, r1, r2);
    }
  } else {
    for (long i = 0; i < nbFrames; ++i) {
      out[i] = Step(in[i], k, l1, l2);
    }
  }
  fLeftState1 = DSPMFlushTiny(l1);
  fLeftState2 = DSPMFlushTiny(l2);
  fRightState1 = DSPMFlushTiny(r1);
  fRightState2 = DSPMFlushTiny(r2);
}
