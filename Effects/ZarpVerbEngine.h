/*
 * Computes a stereo reverb and adds it, mixed with the dry input, onto the caller's output.
 * Prepare turns settings into targets and comes before Process in each block; Process then runs
 * Frame per sample frame, and Glide moves the working gains towards those targets. Inside Frame,
 * Network writes the inputs that the two Chain calls consume, and the ring advances last, so that
 * an index means the same moment throughout the frame. A new layout or a resized ring has to go
 * through InitPointers, since the ring positions derive from both.
 */
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "DSP/DSPM/DSPMDenormal.h"
#include "Effects/BuiltinEffect.h"
#include "Effects/ZarpVerbLayout.h"

// The large reverb's signal path: a 16-line feedback delay network mixed through four
// 4-point sum-and-difference butterflies, two five-stage all-pass diffusion chains, a
// tapped early-reflection section with its feedback combs, an early/late balance, a
// state-variable low-pass, a pre-delay and the dry/wet mix. Every delay line lives in one
// ring addressed through Ring (ZarpVerbPointerRing, or a plain index form for checking).
template <class Ring>
class ZarpVerbEngine {
 public:
  static constexpr int kLines = ZarpVerbLayout::kLines;
  static constexpr int kPreDelayLength = 48000;
  using L = ZarpVerbLayout;

  // Values in the parameter table's order.
  using Settings = std::array<float, 8>;

  ZarpVerbEngine() {
    fLineCoefficients.fill(0.4f);
    fRing.assign(ZarpVerbLayout::RingLengthFor(fRate), 0.0f);
    InitPointers();
    Reset();
  }

  // Sizes the ring for every layout at the new rate (so that no later change of step can
  // reach past it) and lays the current steps out again; the contents are kept.
  void FormatChange(float sampleRate) {
    // The range test also fails for NaN, so an unusable rate falls back to 44100.
    fRate = sampleRate >= 1000.0f && sampleRate <= 768000.0f ? sampleRate : 44100.0f;
    const size_t length = ZarpVerbLayout::RingLengthFor(fRate);
    // The ring grows but does not shrink, and a resize can move the storage, so InitPointers has
    // to follow it.
    if (length > fRing.size()) {
      fRing.resize(length, 0.0f);
    }
    InitPointers();
  }

  void Reset() { std::fill(fRing.begin(), fRing.end(), 0.0f); }

  // Block preparation: clamps the settings, re-lays the ring when a step changed and
  // computes this block's targets.
  void Prepare(const Settings& p) {
    const float preDelay = BuiltinClamp(p[0], 0.0f, 100.0f);
    const float diffusion = BuiltinClamp(p[1], 0.0f, 100.0f);
    const float brightness = BuiltinClamp(p[2], 300.0f, 20000.0f);
    float reverbTime = BuiltinClamp(p[3], 0.0f, 50.0f);
    const float erMix = BuiltinClamp(p[4], 0.0f, 100.0f);
    const float masterMix = BuiltinClamp(p[5], 0.0f, 100.0f);
    const int room = Step(BuiltinClamp(p[6], 0.0f, 100.0f));
    const int spread = Step(BuiltinClamp(p[7], 0.0f, 100.0f));
    // The steps are stored before the line targets are computed because LineTarget reads
    // fRoomStep. Moved pointers find old samples at wrong delays, so a zero time aims the line
    // gains at 0 for this block; the next Prepare with unchanged steps restores the real targets.
    if (room != fRoomStep || spread != fSpreadStep) {
      fRoomStep = room;
      fSpreadStep = spread;
      InitPointers();
      reverbTime = 0.0f;
    }
    // 500 ms at 96 kHz corresponds to 48000 frames, so the product amounts to preDelay * fRate /
    // 1000: 20 ms at 44100 Hz gives 0.04 * 0.459375 * 48000, about 882.
    const float q = BuiltinClamp(preDelay / 500.0f * (fRate / 96000.0f), 0.0f, 1.0f);
    fPreDelay = static_cast<int32_t>(q * static_cast<float>(kPreDelayLength));

    // KB rises over the lower half of the range and KA over the upper half: 25 gives KB 0.325 with
    // KA near 0, while 75 gives KB 0.65 and KA 0.325. The 1e-25 stops a coefficient gliding
    // towards 0 from sinking into denormals.
    const float delta = diffusion / 100.0f + 1e-25f;
    fKBTarget = (delta < 0.5f ? 2.0f * delta : 1.0f) * 0.65f;
    fKATarget = (delta < 0.5f ? 1e-25f : 2.0f * delta - 1.0f + 1e-25f) * 0.65f;

    // At 5000 Hz and a rate of 44100, w is 0.1134, fFilter about 0.349, a about 0.51 and the
    // damping target about 0.49.
    const float w = brightness / fRate;
    fFilter = std::min(static_cast<float>(std::sin(std::numbers::pi * w)), 1.0f);
    const float a =
        std::min(static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * w)), 1.0f);
    fDampingTarget = 1.0f - a;
    for (int k = 0; k < kLines; ++k) {
      fLineTargets[k] = reverbTime > 0.0f ? LineTarget(a, reverbTime, k) : 0.0f;
    }
    fWetTarget = masterMix / 100.0f + 1e-25f;
    // This weights the late signal: 100 settles on the chains alone, 0 on the early reflections
    // alone.
    fBalanceTarget = erMix / 100.0f + 1e-25f;
  }

  void Process(const float* in, int inChannels, float* out, int outChannels, long n) {
    // Channel counts other than 1 are read as interleaved stereo. With mono input the step is 1,
    // so both reads below hit the same sample.
    const int inStep = inChannels == 1 ? 1 : 2;
    const bool monoOut = outChannels == 1;
    const float scale = monoOut ? 0.5f : 1.0f;
    for (long i = 0; i < n; ++i) {
      const float left = in[i * inStep];
      const float right = in[i * inStep + inStep - 1];
      float wetLeft, wetRight;
      Frame(left, right, wetLeft, wetRight);
      const float outLeft = (wetLeft * fWet + left * fDry) * scale;
      const float outRight = (wetRight * fWet + right * fDry) * scale;
      if (monoOut) {
        out[i] += outLeft + outRight;
      } else {
        out[2 * i] += outLeft;
        out[2 * i + 1] += outRight;
      }
    }
    // These states feed back into themselves and shrink gradually once the input stops; handling
    // them once per call keeps the test out of the frame loop.
    for (float& s : fDamping) {
      s = DSPMFlushTiny(s);
    }
    for (int c = 0; c < 2; ++c) {
      fBand[c] = DSPMFlushTiny(fBand[c]);
      fLow[c] = DSPMFlushTiny(fLow[c]);
    }
  }

  int RoomStep() const { return fRoomStep; }
  int SpreadStep() const { return fSpreadStep; }
  int32_t PreDelayFrames() const { return fPreDelay; }
  float LineTargetOf(int line) const { return fLineTargets[line]; }
  float KATarget() const { return fKATarget; }
  float KBTarget() const { return fKBTarget; }
  size_t RingLength() const { return fRing.size(); }
  const ZarpVerbLayout& Layout() const { return fLayout; }

  // Dividing by 10.01 keeps 100 percent inside the top step: 9.99 truncates to 9 and yields 10,
  // where a divisor of 10 would yield 11.
  static int Step(float percent) { return static_cast<int>(percent / 10.01f) + 1; }

 private:
  // The loss grows with line length and reaches -60 dB after 1.2 * reverbTime seconds: 2 s, 44100
  // Hz and 733 frames give a power of about 0.953 per pass. Factor a cancels the damping filter's
  // gain of 1 / a at low frequencies, and 0.5 cancels the doubling in the four-point sums.
  // reverbTime must be above 0.
  float LineTarget(float a, float reverbTime, int line) const {
    const float g = -3.0f / (1.2f * reverbTime) / fRate;
    const float length = static_cast<float>(ZarpVerbLayout::LineLength(fRoomStep, line));
    return 0.5f * a * static_cast<float>(std::pow(10.0, static_cast<double>(length * g)));
  }

  void InitPointers() {
    fLayout = ZarpVerbLayout::Make(fRoomStep, fSpreadStep, fRate);
    fRingAddress.Place(fRing.data(), static_cast<int32_t>(fRing.size()), fLayout);
  }

  // One frame updates and the next 44 only count down. A wet gain of 0.5 heading for 1 becomes
  // 0.6, then 0.68; the line gains cover just 5 percent of the distance per update.
  void Glide() {
    if (fCountdown > 0) {
      --fCountdown;
      return;
    }
    fCountdown = 44;
    for (int k = 0; k < kLines; ++k) {
      fLineCoefficients[k] = 0.95f * fLineCoefficients[k] + 0.05f * fLineTargets[k];
    }
    fDampingCoefficient = 0.8f * fDampingCoefficient + 0.2f * fDampingTarget;
    fKA = 0.8f * fKA + 0.2f * fKATarget;
    fKB = 0.8f * fKB + 0.2f * fKBTarget;
    fWet = 0.8f * fWet + 0.2f * fWetTarget;
    fDry = 1.0f - fWet;
    fBalance = 0.8f * fBalance + 0.2f * fBalanceTarget;
    fBalanceComplement = 1.0f - fBalance;
  }

  // A Schroeder all-pass worked in place: what is stored at in reaches out after as many frames as
  // their offsets differ. Both cells are read before either is written.
  void AllPass(int in, int out, float k) {
    Ring& r = fRingAddress;
    const float x = r[in];
    const float y = r[out];
    const float stored = y - k * x;
    r[out] = stored;
    r[in] = x + k * stored;
  }

  // Stage 2 lies between the input and output of stage 3 in the ring, so it is nested inside that
  // stage's delay. The result is the value stage 5 has just stored.
  float Chain(int base) {
    AllPass(base + L::kIn1, base + L::kOut1, fKA);
    AllPass(base + L::kIn2, base + L::kOut2, fKA);
    AllPass(base + L::kIn3, base + L::kOut3, 0.5f);
    AllPass(base + L::kIn4, base + L::kOut4, fKB);
    AllPass(base + L::kIn5, base + L::kOut5, fKB);
    return fRingAddress[base + L::kOut5];
  }

  void Network(float left, float right) {
    Ring& r = fRingAddress;
    float* s = fDamping.data();
    // Every line's end is read before any feedback is written, because the end of line k is also
    // the start of line k + 1. Injection adds, to keep the signal already travelling there.
    for (int k = 0; k < kLines; ++k) {
      r[L::Injection(k)] += (k % 2 == 0) ? left : right;
      const float y = r[L::Boundary(k + 1)];
      s[k] = fLineCoefficients[k] * y + fDampingCoefficient * s[k];
    }
    // Dividing by a line gain offsets the level lost to damping and decay; 0.005 keeps the
    // quotient finite when the gains glide to 0.
    r[L::kLeftChain + L::kIn1] =
        (s[0] - s[2] + s[4] - s[6] + s[8] - s[10] + s[12] - s[14]) * 0.3f /
        (fLineCoefficients[0] + 0.005f);
    r[L::kRightChain + L::kIn1] =
        (s[1] - s[3] + s[5] - s[7] + s[9] - s[11] + s[13] - s[15]) * 0.3f /
        (fLineCoefficients[1] + 0.005f);
    // Each group of four states spread over four lines with the signs of a 4-point
    // sum-and-difference transform.
    const float feedback[kLines] = {
        s[12] - s[13] - s[14] + s[15], s[4] + s[5] + s[6] + s[7],
        s[8] + s[9] + s[10] + s[11],   s[12] + s[13] + s[14] + s[15],
        -s[0] - s[1] + s[2] + s[3],    -s[4] - s[5] + s[6] + s[7],
        -s[8] - s[9] + s[10] + s[11],  -s[12] - s[13] + s[14] + s[15],
        -s[0] + s[1] - s[2] + s[3],    -s[4] + s[5] - s[6] + s[7],
        -s[8] + s[9] - s[10] + s[11],  -s[12] + s[13] - s[14] + s[15],
        s[0] - s[1] - s[2] + s[3],     s[4] - s[5] - s[6] + s[7],
        s[8] - s[9] - s[10] + s[11],   s[0] + s[1] + s[2] + s[3]};
    for (int k = 0; k < kLines; ++k) {
      r[L::Boundary(k)] = feedback[k];
    }
  }

  void EarlyReflections(float left, float right, float& earlyLeft, float& earlyRight) {
    // Each side sums seven of its own taps and one from the other side, 11 for left and 10 for
    // right. Taps 14 and 15 are read for the sums before they are overwritten as the inputs of the
    // output combs.
    Ring& r = fRingAddress;
    const auto t = [&](int i) { return i % 2 == 0 ? r[L::LeftTap(i)] : r[L::RightTap(i)]; };
    const float combLeft = r[L::kLeftComb];
    const float combRight = r[L::kRightComb];
    const float eL = 0.25f * (t(0) - 0.75f * t(2) - 0.5f * t(4) + 0.35f * t(6) + 0.24f * t(8) +
                              0.17f * t(11) + 0.13f * t(12) + 0.1f * t(14));
    const float eR = 0.25f * (t(1) + 0.75f * t(3) + 0.5f * t(5) + 0.35f * t(7) + 0.24f * t(9) +
                              0.17f * t(10) - 0.13f * t(13) + 0.1f * t(15));
    r[L::LeftTap(14)] = eL - 0.62f * combLeft;
    r[L::RightTap(15)] = eR - 0.62f * combRight;
    earlyLeft = eL + combLeft + 0.2f * combRight;
    earlyRight = eR + combRight + 0.2f * combLeft;
    const float headLeft = r[L::kLeftHead];
    const float headRight = r[L::kRightHead];
    // The head is read before the input is added to it, so only the delayed signal recirculates,
    // while the taps receive both.
    r[L::kLeftInputComb] = left - 0.62f * headLeft;
    r[L::kRightInputComb] = right - 0.62f * headRight;
    r[L::kLeftHead] += left;
    r[L::kRightHead] += right;
  }

  // The new low value enters high before band is updated; another order gives a different filter.
  float LowPass(int c, float x) {
    fLow[c] += fFilter * fBand[c];
    const float high = x - fLow[c] - fBand[c];
    fBand[c] += fFilter * high;
    return fLow[c];
  }

  void Frame(float left, float right, float& outLeft, float& outRight) {
    Glide();
    Network(left, right);
    float earlyLeft, earlyRight;
    EarlyReflections(left, right, earlyLeft, earlyRight);
    const float lateLeft = Chain(L::kLeftChain);
    const float lateRight = Chain(L::kRightChain);
    const float wetLeft = kOutputGain * (lateLeft * fBalance + earlyLeft * fBalanceComplement);
    const float wetRight = kOutputGain * (lateRight * fBalance + earlyRight * fBalanceComplement);
    const float filteredLeft = LowPass(0, wetLeft);
    const float filteredRight = LowPass(1, wetRight);
    // The write index moves down, so older samples sit at higher indexes. Writing before reading
    // lets a delay of 0 return the current sample.
    int32_t read = fPreDelayWrite + fPreDelay;
    if (read >= kPreDelayLength) {
      read -= kPreDelayLength;
    }
    fPreDelayRing[0][fPreDelayWrite] = filteredLeft;
    fPreDelayRing[1][fPreDelayWrite] = filteredRight;
    fPreDelayWrite = fPreDelayWrite == 0 ? kPreDelayLength - 1 : fPreDelayWrite - 1;
    outLeft = fPreDelayRing[0][read];
    outRight = fPreDelayRing[1][read];
    fRingAddress.Advance();
  }

  static constexpr float kOutputGain = 1.0f;

  std::vector<float> fRing;
  Ring fRingAddress;
  ZarpVerbLayout fLayout;
  float fRate = 44100.0f;
  int fRoomStep = 3;
  int fSpreadStep = 4;
  std::array<float, kLines> fLineCoefficients{};
  std::array<float, kLines> fLineTargets{};
  std::array<float, kLines> fDamping{};
  float fDampingCoefficient = 0.0f;
  float fDampingTarget = 0.0f;
  float fKA = 0.5f;
  float fKB = 0.5f;
  float fKATarget = 0.0f;
  float fKBTarget = 0.0f;
  float fWet = 0.5f;
  float fDry = 0.0f;
  float fWetTarget = 0.0f;
  float fBalance = 0.5f;
  float fBalanceComplement = 0.0f;
  float fBalanceTarget = 0.0f;
  // Frames left until the next Glide update; starting at 0 makes the first frame update at once.
  int fCountdown = 0;
  float fFilter = 0.0f;
  float fBand[2] = {0.0f, 0.0f};
  float fLow[2] = {0.0f, 0.0f};
  std::array<std::array<float, kPreDelayLength>, 2> fPreDelayRing{};
  int32_t fPreDelayWrite = 0;
  int32_t fPreDelay = 0;
};
