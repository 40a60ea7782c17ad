#pragma once

// The design formulas of the rotation-form section, in the precision T its user keeps
// coefficients in (OrthoSection: double; the dub delay's loop filters: float).
template <class T>
struct OrthoPoleOf {
  T c;
  T s;
};

template <class T>
struct OrthoWeightsOf {
  T d0;
  T d1;
  T d2;
};

// The pole c + i·s of the bilinear transform of the analogue resonance at prewarped
// frequency w = 2·tan(π f) with resonance gain g.
template <class T>
OrthoPoleOf<T> OrthoRotationPole(float w, float g) {
  const T d = T(1) / g;
  const T a = -d * w / T(2);
  const T b = (T(1) - d * d) * w / T(2);
  const T det = (T(1) - a) * (T(1) - a) + b * b;
  return {(T(1) - a * a - b * b) / det, T(2) * b / det};
}

// Both zeros at z = −1, unity gain at 0 Hz.
template <class T>
OrthoWeightsOf<T> OrthoLowPassWeights(const OrthoPoleOf<T>& pole) {
  const T c = pole.c, s = pole.s;
  const T d1 = T(2) * (c + T(1));
  const T d2 = -(d1 * c - (c * c + s * s - T(1))) / s;
  const T k = ((T(1) - c) * (T(1) - c) + s * s) / T(4);
  return {k, k * d1, k * d2};
}

// Both zeros at z = 1, unity gain at half the sample rate.
template <class T>
OrthoWeightsOf<T> OrthoHighPassWeights(const OrthoPoleOf<T>& pole) {
  const T c = pole.c, s = pole.s;
  const T d1 = T(2) * (c - T(1));
  const T d2 = -(d1 * c - (c * c + s * s - T(1))) / s;
  const T k = ((T(1) + c) * (T(1) + c) + s * s) / T(4);
  return {k, k * d1, k * d2};
}

// A resonant two-pole section in rotation form: per channel two states turned by the
// matrix c·I + s·J each sample, and an output mixed from the input and both states. The
// pole (c, s) and the three output weights glide toward their targets once per frame, so
// a new design never clicks.
//
// States and coefficients are doubles: a notch sits exactly on its frequency only while
// the weights cancel to within far less than single precision resolves when the pole is
// near z = 1 (low frequencies), and a glide of 0.001 per frame would stall short of its
// target in single precision.
struct OrthoSection {
  // The pole c + i·s of a resonance at normalised frequency f (cycles per sample) with
  // resonance gain g, after both are held to the section's bounds.
  struct Pole {
    double c;
    double s;
    float f;  // the frequency as held
  };
  static Pole DesignPole(float f, float g);

  struct Weights {
    double d0;
    double d1;
    double d2;
  };
  // Band-pass (1 − A(z)) / 2, A being the all-pass with this pole pair.
  static Weights BandPassWeights(const Pole& pole);
  // Zeros on the unit circle at the pole's frequency, unity gain at 0 Hz.
  static Weights BandRejectWeights(const Pole& pole);
  // Both zeros at z = −1, unity gain at 0 Hz.
  static Weights LowPassWeights(const Pole& pole);

  void SetTargets(const Pole& pole, const Weights& weights);

  // One sample of channel 0 or 1: the output from the old states, then the state update.
  float Process(int channel, float u) {
    const double x1 = fX1[channel];
    const double x2 = fX2[channel];
    const double y = fD0 * u + fD1 * x1 + fD2 * x2;
    fX1[channel] = fC * x1 + fS * x2 + u;
    fX2[channel] = fC * x2 - fS * x1;
    return static_cast<float>(y);
  }

  // Every current coefficient moves `rate` of the way to its target.
  void Glide(double rate) {
    fS += rate * (fTargetS - fS);
    fC += rate * (fTargetC - fC);
    fD0 += rate * (fTargetD0 - fD0);
    fD1 += rate * (fTargetD1 - fD1);
    fD2 += rate * (fTargetD2 - fD2);
  }

  // States that silence has decayed far below hearing are set to zero.
  void FlushTinyStates();

  double fX1[2] = {0.0, 0.0};
  double fX2[2] = {0.0, 0.0};
  double fTargetS = 0.0, fS = 0.0;
  double fTargetC = 0.0, fC = 0.0;
  double fTargetD0 = 0.0, fD0 = 0.0;
  double fTargetD1 = 0.0, fD1 = 0.0;
  double fTargetD2 = 0.0, fD2 = 0.0;
};
