#pragma once

// The second-order Butterworth high-pass (quality 1/sqrt 2) that the stereo-image effects
// run on their side or delayed signal: gain 0 at 0 Hz and 1 at half the sample rate. The
// coefficients are set once per block; the state carries from block to block.
class SideHighPass {
 public:
  // Cut-off held to [sr × 0.00022675, sr × 0.46031] (about 10 Hz to 20.3 kHz at 44.1 kHz).
  void SetCutoff(float cutoff, float sampleRate);

  float Process(float u) {
    float acc = fA2 * fX1;
    acc = fAlpha * u + acc;
    acc = fAlpha * fX2 + acc;
    acc = fGamma * fY1 + acc;
    acc = -fBeta * fY2 + acc;
    const float y = acc + acc;
    fX2 = fX1;
    fX1 = u;
    fY2 = fY1;
    fY1 = y;
    return y;
  }

  // Cuts a state decaying through silence to zero before it turns subnormal.
  void FlushTinyState();

 private:
  float fAlpha = 0.0f;
  float fA2 = 0.0f;
  float fBeta = 0.0f;
  float fGamma = 0.0f;
  float fX1 = 0.0f;
  float fX2 = 0.0f;
  float fY1 = 0.0f;
  float fY2 = 0.0f;
};
