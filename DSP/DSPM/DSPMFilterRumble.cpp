/*
 * High-pass filters mono or interleaved stereo in one second-order section. Process derives the
 * coefficients from the current frequency and peak, runs Step over the samples with separate left
 * and right state, and keeps that state for the next call.
 */
#include "DSP/DSPM/DSPMFilterRumble.h"

#include "DSP/DSPM/DSPMDenormal.h"

#include <cmath>
#include <numbers>

namespace {

struct RumbleCoefficients {
  double c;
  double r;
  double k;
};

inline float Step(double x, const RumbleCoefficients& q, double& s1, double& s2)
{
  const double w = x + q.r * (q.c * s1 - q.r * s2);
  const double y = q.k * (w - 2.0 * s1 + s2);
  s2 = s1;
  s1 = w;
  return static_cast<float>(y);
}

} // namespace

DSPMFilterRumble::DSPMFilterRumble(float sampleRate) : fSampleRate(sampleRate) {}

void DSPMFilterRumble::Process(const float* in, float* out, short nbChannels, long nbFrames)
{
  if (nbFrames <= 0 || (nbChannels != 1 && nbChannels != 2)) {
    return;
  }
  const double x = (static_cast<double>(getFrequency()) / fSampleRate) * (2.0 * std::numbers::pi);
  const double c = 2.0 * std::cos(x);
  // A higher peak brings the poles nearer the unit circle: 100 Hz and 3 dB at 48000 Hz give x ≈
  // 0.01309 and r ≈ 0.99073.
  const double r = 1.0 - x * std::pow(10.0, -static_cast<double>(getPeak()) / 20.0);
  // At z = −1 the numerator is 4 and the denominator 1 + r·c + r², so this k makes the gain there
  // 1.
  const RumbleCoefficients q{c, r, (1.0 + r * (r + c)) * 0.25};
  double l1 = fLeftState1, l2 = fLeftState2, r1 = fRightState1, r2 = fRightState2;
  if (nbChannels == 2) {
    for (long i = 0; i < nbFrames; ++i) {
      const float xl = in[2 * i];
      const float xr = in[2 * i + 1];
      out[2 * i] = Step(xl, q, l1, l2);
      out[2 * i + 1] = Step(xr, q, r1, r2);
    }
  } else {
    for (long i = 0; i < nbFrames; ++i) {
      out[i] = Step(in[i], q, l1, l2);
    }
  }
  fLeftState1 = DSPMFlushTiny(static_cast<float>(l1));
  fLeftState2 = DSPMFlushTiny(static_cast<float>(l2));
  fRightState1 = DSPMFlushTiny(static_cast<float>(r1));
  fRightState2 = DSPMFlushTiny(static_cast<float>(r2));
}
