/*
 * Controls level from a short look ahead, as a limiter or as a gate. ProcessFramesAdd turns the
 * parameters into gains and cuts the block into sub-blocks; ProcessSubBlock measures the incoming
 * peak, moves the envelope, derives a new gain and fades to it while older frames leave the ring.
 * Envelope, last peak, last gain and ring contents link one sub-block to the next, so sub-blocks
 * must run in time order.
 */
#include "Effects/Limiter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "DSP/DSPM/DSPMDenormal.h"
#include "Effects/BuiltinEffectIO.h"

namespace {

// Indexes both parameter tables, so their rows must keep this same order.
enum : long { kThreshold, kLevel, kAttack, kRelease };

constexpr QUEXParamInfo kLimiterParams[kLimiter_Params] = {
    {"Threshold (dB)", kUnitDecibel, -48.0f, 36.0f, -36.0f, 36.0f, -6.0f, 0, nullptr},
    {"Level (dB)", kUnitDecibel, -36.0f, 48.0f, -36.0f, 36.0f, 0.0f, 0, nullptr},
    {"Attack (ms)", kUnitMillisecond, 0.0f, 300.0f, 0.0f, 300.0f, 30.0f, 0, nullptr},
    {"Release (ms)", kUnitMillisecond, 0.0f, 1000.0f, 0.0f, 1000.0f, 60.0f, 0, nullptr},
};

constexpr QUEXParamInfo kNoisegateParams[kNoisegate_Params] = {
    {"Threshold (dB)", kUnitDecibel, -96.0f, 36.0f, -60.0f, 36.0f, -30.0f, 0, nullptr},
    {"Level (dB)", kUnitDecibel, -36.0f, 36.0f, -36.0f, 36.0f, 0.0f, 0, nullptr},
    {"Attack (ms)", kUnitMillisecond, 0.0f, 300.0f, 0.0f, 300.0f, 30.0f, 0, nullptr},
    {"Release (ms)", kUnitMillisecond, 0.0f, 1000.0f, 0.0f, 1000.0f, 60.0f, 0, nullptr},
};

using P = QUEXRuroVudoriParamState;

constexpr BuiltinFactoryPreset<kLimiter_Params> kLimiterPresets[] = {
    {"Maximize", {{P{-3, -6, 0, 1}, P{3, 0, 6, 2}, P{0, 0, 10, 0}, P{10, 5, 25, 0}}}, 0.5f,
     0.506993f, 1.0f},
    {"Clip Protection", {{P{-1, -2, 0, 0}, P{0, -6, 0, 0}, P{0, 0, 10, 0}, P{10, 5, 25, 0}}},
     0.5f, 0.506993f, 1.0f},
    {"To the wall", {{P{-12, -12, -6, 0}, P{9, 0, 12, 0}, P{0, 0, 30, 0}, P{10, 0, 10, 0}}},
     0.5f, 0.5f, 1.0f},
    {"Pumping", {{P{-10, -20, -3, 0}, P{6, -6, 12, 0}, P{20, 0, 30, 0}, P{10, 0, 100, 0}}},
     0.5f, 0.5f, 1.0f},
};

constexpr BuiltinFactoryPreset<kNoisegate_Params> kNoisegatePresets[] = {
    {"Mild", {{P{-72, -96, -36, 0}, P{0, -3, 3, 0}, P{100, 0, 300, 0}, P{100, 0, 1000, 0}}},
     0.5f, 0.5f, 1.0f},
    {"Slow Release",
     {{P{-60, -96, 0, 0}, P{0, -3, 3, 0}, P{200, 0, 300, 0}, P{500, 500, 1000, 0}}}, 0.5f, 0.5f,
     1.0f},
    {"Preset name", {{P{-24, -40, -6, 0}, P{0, -3, 3, 0}, P{10, 0, 30, 0}, P{5, 0, 30, 0}}},
     0.5f, 0.5f, 1.0f},
    {"No Mercy", {{P{-12, -12, 0, 0}, P{0, -3, 3, 0}, P{20, 0, 300, 0}, P{50, 0, 500, 0}}},
     0.5f, 0.5f, 1.0f},
};

constexpr BuiltinEffectDescription<kLimiter_Params> kLimiterDescription{
    "Limiter", "kLimiter_Params", kLimiterParams, kLimiterPresets};
constexpr BuiltinEffectDescription<kNoisegate_Params> kNoisegateDescription{
    "Noise Gate", "kNoisegate_Params", kNoisegateParams, kNoisegatePresets};

// Both descriptions have the same type because the two parameter counts are equal, which lets the
// conditional return a reference to either constant without a copy.
template <LookAheadGainLaw kLaw>
const BuiltinEffectDescription<kLimiter_Params>& DescriptionOf() {
  return kLaw == LookAheadGainLaw::kLimit ? kLimiterDescription : kNoisegateDescription;
}

// 4 x 64 floats: 128 stereo frames, room for the look-ahead plus one sub-block.
constexpr uint32_t kLookaheadRingFloats = 4 * 64;

// Twenty decibels are a factor of ten, so -6 dB gives about 0.501. Passing the negated threshold
// yields its reciprocal directly: for -6 dB, about 1.995.
float DbToGain(double db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

// 1 - exp(-m / (sr x time)) for a sub-block of m frames: how far the envelope moves towards
// the peak. A time of 0 ms divides to -infinity, whose expm1 is -1: the coefficient 1.
float SmoothingCoefficient(double subBlockMs, float timeMs) {
  // For 64 frames at 44100 Hz (1.45 ms) and a time of 30 ms the result is about 0.047. The
  // absolute value keeps a negative time from giving a negative coefficient, which would push the
  // envelope away from the peak.
  return static_cast<float>(-std::expm1(-subBlockMs / std::fabs(static_cast<double>(timeMs))));
}

// Here q is the envelope relative to the threshold, and both laws give 0.5 at q = 1. Limiting
// turns q = 3 into 0.25, so a steady level comes out at 0.75 of the threshold and approaches it
// without passing it.
template <LookAheadGainLaw kLaw>
float TargetGain(float envelope, float thresholdInv) {
  const float q = envelope * thresholdInv;
  if constexpr (kLaw == LookAheadGainLaw::kLimit) {
    return 1.0f / (1.0f + q);
  } else {
    const float q2 = q * q;
    const float q4 = q2 * q2;
    const float q8 = q4 * q4;
    // The eighth power makes the gate steep: q = 0.5 gives about 0.004 and q = 2 about 0.996. In
    // this form silence divides to infinity and ends as gain 0, and an overflowing q8 ends as gain
    // 1, where q8 / (1 + q8) would become NaN.
    return 1.0f / (1.0f / q8 + 1.0f);
  }
}

}  // namespace

LimiterPluginClass::LimiterPluginClass() : BuiltinEffectClass(kLimiterDescription) {}
NoisegatePluginClass::NoisegatePluginClass() : BuiltinEffectClass(kNoisegateDescription) {}

template <LookAheadGainLaw kLaw, class PluginClass>
LookAheadDynamicsPlugin<kLaw, PluginClass>::LookAheadDynamicsPlugin(const PluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, DescriptionOf<kLaw>()), fRing(kLookaheadRingFloats) {}

template <LookAheadGainLaw kLaw, class PluginClass>
void LookAheadDynamicsPlugin<kLaw, PluginClass>::ProcessFramesAdd(long n) {
  if (n <= 0) {
    return;
  }
  const auto p = Params();
  const QUEXParamInfo* table = DescriptionOf<kLaw>().params.data();
  // Threshold and Level are held to their absolute ranges: beyond them the gains overflow.
  const float threshold = BuiltinClamp(p[kThreshold], table[kThreshold].absMinVal,
                                       table[kThreshold].absMaxVal, table[kThreshold].defVal);
  const float level =
      BuiltinClamp(p[kLevel], table[kLevel].absMinVal, table[kLevel].absMaxVal, 0.0f);
  const float thresholdInv = DbToGain(-static_cast<double>(threshold));
  const float levelGain = DbToGain(level);
  // These two times aren't clamped. A NaN would enter fEnvelope and stay there, so it is replaced
  // by 0 ms, which makes the envelope jump straight to the peak.
  const float attack = std::isnan(p[kAttack]) ? 0.0f : p[kAttack];
  const float release = std::isnan(p[kRelease]) ? 0.0f : p[kRelease];
  // A call of 100 frames runs as 64 and then 36. Sub-blocks begin anew with each call, so the
  // block size affects where the gain is updated.
  for (long first = 0; first < n; first += kLookAhead) {
    ProcessSubBlock(first, std::min(kLookAhead, n - first), thresholdInv, levelGain, attack,
                    release);
  }
}

// One peak serves both channels, so they receive the same gain and the stereo balance is kept.
// Mono input is scanned as m samples, stereo as 2 * m interleaved ones.
template <LookAheadGainLaw kLaw, class PluginClass>
float LookAheadDynamicsPlugin<kLaw, PluginClass>::Peak(long first, long m) const {
  const bool mono = fNbInChannels[0] == 1;
  const float* in = fInBufferPtr[0] + first * (mono ? 1 : 2);
  const long count = mono ? m : 2 * m;
  float peak = 0.0f;
  for (long i = 0; i < count; ++i) {
    // The argument order matters: std::max returns its first argument when the comparison fails,
    // so a NaN sample leaves the peak unchanged.
    peak = std::max(peak, std::fabs(in[i]));
  }
  return peak;
}

template <LookAheadGainLaw kLaw, class PluginClass>
void LookAheadDynamicsPlugin<kLaw, PluginClass>::ProcessSubBlock(long first, long m,
                                                                 float thresholdInv, float level,
                                                                 float attackMs,
                                                                 float releaseMs) {
  const double subBlockMs = (static_cast<double>(m) * 1000.0) / fSampleRate;
  const float peak = Peak(first, m);
  // With full sub-blocks, the frames now leaving the ring are those measured last time, so their
  // peak still has to count alongside the new one.
  const float p = std::max(peak, fPrevPeak);
  const float coefficient =
      SmoothingCoefficient(subBlockMs, p > fEnvelope ? attackMs : releaseMs);
  // A rising peak uses the attack time, a falling or equal one the release time. From 0 towards a
  // peak of 1 with coefficient 0.047, the envelope reaches 0.047 after one sub-block.
  fEnvelope = DSPMFlushTiny(fEnvelope + coefficient * (p - fEnvelope));
  const float gainNew = TargetGain<kLaw>(fEnvelope, thresholdInv);
  const float gainOld = fPrevGain;
  // Turning the point (0.5, 0) by pi / m per frame produces the half cosine with one sine and one
  // cosine call per sub-block instead of one per frame.
  const float w = static_cast<float>(std::numbers::pi / static_cast<double>(m));
  const float cosine = static_cast<float>(std::cos(static_cast<double>(w)));
  const float sine = static_cast<float>(std::sin(static_cast<double>(w)));
  float u = 0.5f;
  float v = 0.0f;
  // Writing frame j and then reading 64 frames back gives input frame j delayed by 64,
  // the same frame the whole sub-block's write followed by its reads would give.
  BuiltinAddStereoFrames(*this, first, m, [&](float left, float right) {
    fRing.Write(left, right);
    const BuiltinStereoFrame delayed = fRing.FrameBack(kLookAhead);
    // The first frame has u = 0.5 and uses gainOld alone; halfway u is 0 and the gains mix
    // equally. The full gainNew is reached on the first frame of the next sub-block, so the gain
    // has no step at the seam.
    const float g = level * (gainOld * (u + 0.5f) + gainNew * (0.5f - u));
    // Held in a temporary because v must be computed from the old u.
    const float rotated = u * cosine - v * sine;
    v = u * sine + v * cosine;
    u = rotated;
    return BuiltinStereoFrame{delayed.left * g, delayed.right * g};
  });
  // Keeps the raw peak rather than p, so a peak is held for one further sub-block. Storing p would
  // let the maximum latch, and the envelope could never release.
  fPrevPeak = peak;
  fPrevGain = gainNew;
}

// The member templates are defined in this source file, so another law or plugin class needs its
// own instantiation here, matched by an extern declaration in the header.
template class LookAheadDynamicsPlugin<LookAheadGainLaw::kLimit, LimiterPluginClass>;
template class LookAheadDynamicsPlugin<LookAheadGainLaw::kGate, NoisegatePluginClass>;
