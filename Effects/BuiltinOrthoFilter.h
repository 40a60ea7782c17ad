#pragma once

#include "Effects/BuiltinEffectIO.h"

// The resonant two-pole filter of the equaliser-type effects, for a stereo pair. A complex
// pole pair placed by the bilinear transform of an analogue pole, two zeros chosen by the
// response, scaled to unit gain at a reference frequency, and run as a complex one-pole
// recursion whose real and imaginary parts are tapped for the output (a coupled,
// rotation-matrix form). Each design writes targets; the coefficients in use glide towards
// them by a thousandth of the distance per frame, starting from zero. The bounds on its
// frequency and resonance are those of ZIKUfilterOrtho::checkBounds.
class BuiltinOrthoFilter {
 public:
  enum class Response { kLowPass, kHighPass, kAllPass };

  // The pole and the partial-fraction taps of one response before any gain is applied:
  // H(z) = scale * (1 + (c2 Re + c3 Im) of the pole's residue terms).
  struct Design {
    float poleReal;
    float poleImag;
    float realTap;
    float imagTap;
    float scale;
  };

  // frequency: cycles per sample; resonance: 10^(Quality/20), or sqrt(2) for the shelves.
  // Both are held by ZIKUfilterOrtho::checkBounds first.
  static Design Compute(Response response, float frequency, float resonance);

  // Targets of the plain responses: the design as it stands.
  void SetTargets(const Design& d);
  // Targets that mix the input back in: direct * x + weight * (the design's output), with
  // direct = G for the shelves and (1 + G) / 2 for the peaking form.
  void SetTargets(const Design& d, float direct, float weight);

  // One stereo frame: outputs from the old state, then the state and the glide.
  BuiltinStereoFrame Step(float left, float right) {
    const BuiltinStereoFrame y{fDirect * left + fRealTap * fLeftRe + fImagTap * fLeftIm,
                               fDirect * right + fRealTap * fRightRe + fImagTap * fRightIm};
    const float leftRe = fPoleRe * fLeftRe + fPoleIm * fLeftIm + left;
    const float leftIm = fPoleRe * fLeftIm - fPoleIm * fLeftRe;
    const float rightRe = fPoleRe * fRightRe + fPoleIm * fRightIm + right;
    const float rightIm = fPoleRe * fRightIm - fPoleIm * fRightRe;
    fLeftRe = leftRe;
    fLeftIm = leftIm;
    fRightRe = rightRe;
    fRightIm = rightIm;
    fPoleIm += (fPoleImTarget - fPoleIm) * kGlide;
    fPoleRe += (fPoleReTarget - fPoleRe) * kGlide;
    fDirect += (fDirectTarget - fDirect) * kGlide;
    fRealTap += (fRealTapTarget - fRealTap) * kGlide;
    fImagTap += (fImagTapTarget - fImagTap) * kGlide;
    return y;
  }

  // Cuts states that have decayed far below hearing to zero; once per block.
  void FlushTinyStates();

  // Filters n > 0 frames of the plug-in's bus 0 into its output (the usual channel rule),
  // then flushes the states.
  void AddFiltered(VQUEXPlugin& plugin, long n) {
    // A local copy: stores into the output buffer then cannot force reloads of the filter.
    BuiltinOrthoFilter filter = *this;
    BuiltinAddStereoFrames(plugin, n, [&](float left, float right) {
      return filter.Step(left, right);
    });
    filter.FlushTinyStates();
    *this = filter;
  }

 private:
  static constexpr float kGlide = 0.001f;

  float fLeftRe = 0.0f;
  float fLeftIm = 0.0f;
  float fRightRe = 0.0f;
  float fRightIm = 0.0f;
  float fPoleImTarget = 0.0f;
  float fPoleIm = 0.0f;
  float fPoleReTarget = 0.0f;
  float fPoleRe = 0.0f;
  float fDirectTarget = 0.0f;
  float fDirect = 0.0f;
  float fRealTapTarget = 0.0f;
  float fRealTap = 0.0f;
  float fImagTapTarget = 0.0f;
  float fImagTap = 0.0f;
};
