/*
 * Attenuates the quiet parts of a signal's spectrum, one frequency bin at a time. ProcessFramesAdd
 * feeds the first channel in chunks to the framing object, which calls ProcessFrame for each frame
 * it assembles. ProcessFrame transforms the frame, moves each bin's gain towards a target drawn
 * from the noise spectrum, scales the bins and transforms back. The per-bin gains persist from
 * frame to frame, and that memory is what makes attack and decay work.
 */
#include "Effects/Dummy.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr QUEXParamInfo kDummyParams[kDummy_Params] = {
    {"Threshold Low", kUnitDecibel, -120.0f, 0.0f, -90.0f, 0.0f, -20.0f, 0, nullptr},
    {"Threshold Mid", kUnitDecibel, -120.0f, 0.0f, -90.0f, 0.0f, -20.0f, 0, nullptr},
    {"Threshold High", kUnitDecibel, -120.0f, 0.0f, -90.0f, 0.0f, -20.0f, 0, nullptr},
    {"Attenuation", kUnitDecibel, 0.0f, 90.0f, 0.0f, 36.0f, 20.0f, 0, nullptr},
    {"Attack", kUnitMillisecond, 0.0f, 1000.0f, 0.0f, 100.0f, 20.0f, 0, nullptr},
    {"Decay", kUnitMillisecond, 0.0f, 1000.0f, 0.0f, 1000.0f, 200.0f, 0, nullptr},
};

// Frames per chunk of the first channel gathered on the stack.
constexpr long kChunk = 256;

// The share of the way a bin's gain moves per frame for a time constant in ms; 0 ms moves
// at once.
float SmoothingFor(float ms) {
  // With a hop of about 11.6 ms, 20 ms gives 1 − exp(−0.58) ≈ 0.44 per frame and 200 ms about
  // 0.056. The test for 0 also avoids a division by zero.
  return ms > 0.0f ? 1.0f - std::exp(DummyPlugin::kNegativeHopMs / ms) : 1.0f;
}

}  // namespace

constexpr BuiltinEffectDescription<kDummy_Params> kDummyDescription{
    "Noise reduction (testing)", "kDummy_Params", kDummyParams, {}};

DummyPlugin::DummyPlugin(const VQUEXPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, kDummyDescription) {
  fFraming.Build(kOrder, 0.03125f);
  fGain.fill(1.0f);
  fBaseShape.fill(1.0f);
  // Needs fBaseShape filled first. The three zeros match the initial fCooked, so the cached
  // thresholds and the spectrum agree from the start.
  CookNoisePowerSpectrum(0.0f, 0.0f, 0.0f);
}

void DummyPlugin::CookNoisePowerSpectrum(float low, float mid, float high) {
  const float rate = fSampleRate > 0.0f && std::isfinite(fSampleRate) ? fSampleRate : 44100.0f;
  const float b300 = 300.0f * kN / rate;
  const float b3000 = 3000.0f * kN / rate;
  const float lowUp = std::pow(10.0f, (mid - low) / 2.0f), lowDown = std::pow(10.0f, (low - mid) / 2.0f);
  const float highUp = std::pow(10.0f, (high - mid) / 2.0f), highDown = std::pow(10.0f, (mid - high) / 2.0f);
  const float floorPower = std::pow(10.0f, low);
  for (int k = 1; k <= kBins; ++k) {
    const float q1 = (k / b300) * (k / b300);
    const float q2 = (k / b3000) * (k / b3000);
    // A smooth step in power around 300 Hz: far below it s1 is 1, at 300 Hz it is 10^((mid −
    // low)/2), and far above it 10^(mid − low). Multiplied by floorPower this leads from 10^low to
    // 10^mid; s2 does the same from mid to high around 3000 Hz.
    const float s1 = (1.0f + q1 * lowUp) / (1.0f + q1 * lowDown);
    const float s2 = (1.0f + q2 * highUp) / (1.0f + q2 * highDown);
    fNoisePower[k - 1] = floorPower * s1 * s2 * fBaseShape[k - 1];
    fInverse[k - 1] = 1.3333f / fNoisePower[k - 1];
  }
  fCookedRate = fSampleRate;
}

void DummyPlugin::ProcessFramesAdd(long n) {
  if (n <= 0) {
    return;
  }
  // Serves as the stride through interleaved samples; only channel 0 is read and written.
  const int ci = fNbInChannels[0] == 1 ? 1 : 2;
  const int co = fNbOutChannels[0] == 1 ? 1 : 2;
  const float* in = fInBufferPtr[0];
  float* out = fOutBufferPtr[0];
  float work[kChunk];
  for (long start = 0; start < n; start += kChunk) {
    const long m = std::min(kChunk, n - start);
    for (long k = 0; k < m; ++k) {
      work[k] = in[(start + k) * ci];
    }
    fFraming.StreamMono(work, work, m, [this](float* frame) { ProcessFrame(frame); });
    for (long k = 0; k < m; ++k) {
      out[(start + k) * co] += work[k];
    }
  }
}

// Settings are read afresh for every frame; the noise spectrum is recomputed only when a
// threshold (or the sample rate) changed.
void DummyPlugin::ProcessFrame(float* frame) {
  const auto p = Params();
  fFloor = std::pow(10.0f, -BuiltinClamp(p[kAttenuation], 0.0f, 90.0f) * 0.05f);
  fAttack = SmoothingFor(BuiltinClamp(p[kAttack], 0.0f, 1000.0f));
  fDecay = SmoothingFor(BuiltinClamp(p[kDecay], 0.0f, 1000.0f));
  const float thresholds[3] = {BuiltinClamp(p[kThresholdLow], -120.0f, 0.0f) * 0.1f,
                               BuiltinClamp(p[kThresholdMid], -120.0f, 0.0f) * 0.1f,
                               BuiltinClamp(p[kThresholdHigh], -120.0f, 0.0f) * 0.1f};
  if (!std::equal(thresholds, thresholds + 3, fCooked) || fCookedRate != fSampleRate) {
    std::copy(thresholds, thresholds + 3, fCooked);
    CookNoisePowerSpectrum(thresholds[0], thresholds[1], thresholds[2]);
  }
  fFraming.Forward(frame);
  for (int k = 1; k <= kBins; ++k) {
    float& re = frame[k];
    float& im = frame[kN - k];
    const float power = re * re + im * im;
    // Power equal to the noise gives 1, half of it about 0.33, and a quarter about 0, before the
    // floor applies. Attenuation is never negative, so fFloor stays at or below 1, as std::clamp
    // requires.
    const float target = std::clamp(fInverse[k - 1] * (power - fNoisePower[k - 1]) + 1.0f, fFloor, 1.0f);
    float& s = fGain[k - 1];
    // Attack applies while the gain falls and decay while it recovers.
    s += (target <= s ? fAttack : fDecay) * (target - s);
    re *= s;
    im *= s;
  }
  // These two slots have no real and imaginary pair and no gain of their own, so they borrow those
  // of bins 1 and 511.
  frame[0] *= fGain[0];
  frame[kN / 2] *= fGain[kBins - 1];
  fFraming.Inverse(frame);
}
