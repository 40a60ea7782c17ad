#pragma once

// The state of a two-band crossover built from a first-order and a second-order
// all-pass: low = p + q and high = p − q, which are power complementary. Targets are
// set off the sample loop; owners that smooth glide the current set toward them.
template <typename T>
class DSP_Crossover {
public:
  void SetSampleRate(T sampleRate);

  // Targets for a crossover at `frequency` (Hz): with t = tan(f·π/rate),
  // a = (t − 1)/(t + 1), b = (2t² − 2)/(2t² + 2), c = (t² − t + 1)/(t² + t + 1).
  void SetTargetFrequency(T frequency);
  void CopyTargetsToCurrent();

  // One sample of channel 0 or 1 with the current set. The low band comes out inverted
  // (its gain at zero frequency is −1), as the owners' mixes expect.
  // Defined here so that it is inlined into the owners' per-frame loops.
  void ProcessFrame(int channel, T x, T& low, T& high)
  {
    const T u = T(-0.5) * x;
    const T v = u - fA * fS1[channel];
    const T p = fA * v + fS1[channel];
    fS1[channel] = v;
    const T w = u - fC * fS2[channel];
    const T q = fC * w + fS2[channel];
    const T z = w - fB * fS3[channel];
    fS2[channel] = fB * z + fS3[channel];
    fS3[channel] = z;
    low = p + q;
    high = p - q;
  }

  void ClearState();

  T fTargetA = 0, fTargetB = 0, fTargetC = 0;
  T fA = 0, fB = 0, fC = 0;
  T fS1[2] = {0, 0};
  T fS2[2] = {0, 0};
  T fS3[2] = {0, 0};
  T fSampleRate = 0;
  T fInvSampleRate = 0;
  T fPiOverSampleRate = 0;
};

extern template class DSP_Crossover<float>;
extern template class DSP_Crossover<double>;
