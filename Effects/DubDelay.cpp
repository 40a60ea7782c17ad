/*
 * Runs a stereo echo whose repeats are filtered again on each trip round a delay line. Once per
 * block, ProcessFramesAdd turns the settings into targets: coefficients for two filter sections,
 * four gains and a delay in frames. Run then goes frame by frame: it reads the line, filters what
 * it read, adds wet and dry to the output, and stores the clipped sum of input and feedback.
 * Coefficients, gains and delay creep towards their targets and keep their places between blocks,
 * so a setting may take many blocks to arrive.
 */
#include "Effects/DubDelay.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "DSP/DSPM/DSPMDenormal.h"
#include "DSP/ZIKUfilterOrtho.h"
#include "Effects/BuiltinEffectIO.h"
#include "Effects/OrthoSection.h"

namespace {

constexpr QUEXParamInfo kDubDelayParams[kDubDelay_Params] = {
    {"Send Level (dB)", kUnitDecibel, -100.0f, 100.0f, -100.0f, 100.0f, 0.0f, 0, nullptr},
    {"Delay (ms)", kUnitMillisecond, 0.0f, 4000.0f, 0.0f, 4000.0f, 2000.0f, 0, nullptr},
    {"Frequency High (Hz)", kUnitHertz, 20.0f, 20000.0f, 20.0f, 20000.0f, 5000.0f, 0, nullptr},
    {"Frequency Low (Hz)", kUnitHertz, 20.0f, 20000.0f, 20.0f, 20000.0f, 5000.0f, 0, nullptr},
    {"Reso High (dB)", kUnitDecibel, 0.0f, 100.0f, 0.0f, 100.0f, 0.0f, 0, nullptr},
    {"Reso Low (dB)", kUnitDecibel, 0.0f, 100.0f, 0.0f, 100.0f, 0.0f, 0, nullptr},
    {"Feedback (dB)", kUnitDecibel, -200.0f, 200.0f, -200.0f, 200.0f, 0.0f, 0, nullptr},
    {"Return Level (dB)", kUnitDecibel, -100.0f, 100.0f, -100.0f, 100.0f, 0.0f, 0, nullptr},
    {"Dry Level (dB)", kUnitDecibel, -100.0f, 100.0f, -100.0f, 100.0f, 0.0f, 0, nullptr},
};

// Send, Delay, Freq High, Freq Low, Reso High, Reso Low, Feedback, Return, Dry.
constexpr BuiltinFactoryPreset<kDubDelay_Params> kDubDelayPresets[] = {
    {"Lowpass Muffle Splash",
     {{{-40, -60, 6, 2}, {500, 200, 1000, 0}, {10000, 1000, 10000, 1}, {20, 20, 1000, 0}, {0, 0, 24, 0},
       {0, 0, 12, 0}, {0, -12, 0, 0}, {0, -60, 6, 0}, {-3, -60, 6, 0}}},
     1.0f, 0.29021f, 1.0f},
    {"Reso Lowpass Sweep",
     {{{0, -60, 6, 0}, {250, 200, 1000, 0}, {1000, 1000, 10000, 1}, {100, 20, 1000, 0}, {12, 0, 24, 2},
       {0, 0, 12, 0}, {-12, -12, 6, 0}, {0, -60, 6, 0}, {-3, -60, 6, 0}}},
     0.0f, 0.503497f, 1.0f},
    {"Reso Highpass Sweep",
     {{{0, -60, 6, 0}, {333, 200, 1000, 0}, {4078.743f, 1000, 10000, 0}, {200, 20, 1000, 1}, {0, 0, 12, 0},
       {9, 0, 24, 2}, {-12, -12, 6, 0}, {0, -60, 6, 0}, {-3, -60, 6, 0}}},
     0.589474f, 0.374126f, 1.0f},
    {"Bandpass Reso Sweep",
     {{{-30, -60, 6, 0}, {250, 0, 4000, 0}, {4600, 80, 20000, 1}, {1200, 20, 5000, 1}, {6, 0, 12, 2},
       {6, 0, 12, 2}, {-1, -6, 6, 0}, {-3, -60, 6, 0}, {-60, -60, 6, 0}}},
     0.734211f, 0.5f, 1.0f},
    {"Bandpass Delay Sweep",
     {{{0, -60, 6, 0}, {400, 100, 500, 2}, {2000, 1000, 10000, 1}, {200, 100, 1000, 1}, {12, 0, 12, 0},
       {12, 0, 12, 0}, {-6, -6, 6, 0}, {-3, -60, 6, 0}, {-3, -60, 6, 0}}},
     0.305263f, 0.748252f, 1.0f},
    {"Lowpass Reso Splash",
     {{{-60, -60, 6, 2}, {250, 10, 1000, 0}, {3500, 80, 20000, 0}, {20, 20, 5000, 0}, {5.538462f, 0, 12, 0},
       {0, 0, 12, 0}, {-0.461539f, -6, 6, 1}, {-3, -60, 6, 0}, {-60, -60, 6, 0}}},
     0.0f, 0.461538f, 1.0f},
    {"Highpass Reso Splash",
     {{{-60, -60, 6, 2}, {268.64865f, 10, 1000, 0}, {20000, 80, 20000, 0}, {500, 20, 5000, 0}, {0, 0, 12, 0},
       {6, 0, 12, 0}, {-6, -6, 6, 1}, {-3, -60, 6, 0}, {-60, -60, 6, 0}}},
     0.0f, 0.0f, 1.0f},
    {"Bandpass Flange",
     {{{6, -60, 6, 0}, {1, 1, 10, 2}, {20000, 400, 20000, 1}, {5000, 100, 5000, 1}, {6, 0, 12, 0},
       {6, 0, 12, 0}, {-3, -6, 6, 0}, {3, -60, 6, 0}, {-60, -60, 6, 0}}},
     1.0f, 0.0f, 1.0f},
};

// The line a new instance gets: 192000 frames, rounded up to a power of two.
constexpr uint32_t kDefaultCapacity = 192000;

// The factor 0.05 is 1/20, the amplitude rule: −6 dB gives about 0.501. The lowest send, −100 dB,
// gives 0.00001, which is very quiet but not zero.
float DecibelsToGain(float db) { return std::pow(10.0f, db * 0.05f); }

// Written values stay strictly inside (−2, 2): above 1, v becomes 2 − 1/v, held below 2
// where that rounds to 2 itself.
float SoftClip(float v) {
  constexpr float kBelowTwo = 1.99999988f;
  // The curve meets the straight part at v = 1 with equal value and slope, so there is no kink: 2
  // gives 1.5 and 4 gives 1.75. Feedback gain can reach 10^10, and this bound keeps a loop gain
  // above one from growing without limit in the line.
  if (v > 1.0f) {
    return std::min(2.0f - 1.0f / v, kBelowTwo);
  }
  // −1/v is positive here, so −2 gives −2 + 0.5 = −1.5, the mirror of the upper side.
  if (v < -1.0f) {
    return std::max(-2.0f - 1.0f / v, -kBelowTwo);
  }
  return v;
}

}  // namespace

constexpr BuiltinEffectDescription<kDubDelay_Params> kDubDelayDescription{
    "Makka Delay", "kDubDelay_Params", kDubDelayParams, kDubDelayPresets};

void DubDelayPlugin::Section::Design(bool highPass, float frequency, float resonanceDb) {
  float f = frequency;
  float g = std::pow(10.0f, resonanceDb * 0.05f);
  // Must come before the tangent, which has a pole at f = 0.5: 20000 Hz at a rate of 32000 Hz
  // arrives here as 0.625.
  ZIKUfilterOrtho::checkBounds(f, g);
  const float w = 2.0f * std::tan(std::numbers::pi_v<float> * f);
  const OrthoPoleOf<float> pole = OrthoRotationPole<float>(w, g);
  const OrthoWeightsOf<float> weights =
      highPass ? OrthoHighPassWeights(pole) : OrthoLowPassWeights(pole);
  // Only the targets change here. The section keeps running on its current coefficients, which
  // start at 0 in a new instance, so its output fades in from silence.
  target[kS] = pole.s;
  target[kC] = pole.c;
  target[kD0] = weights.d0;
  target[kD1] = weights.d1;
  target[kD2] = weights.d2;
}

void DubDelayPlugin::Section::Flush() {
  for (int ch = 0; ch < 2; ++ch) {
    x1[ch] = DSPMFlushTiny(x1[ch]);
    x2[ch] = DSPMFlushTiny(x2[ch]);
  }
}

DubDelayPlugin::DubDelayPlugin(const VQUEXPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, kDubDelayDescription), fLine(kDefaultCapacity) {
  // Replaces the 5000 Hz of the parameter table, where both corner frequencies are equal, so a new
  // instance opens with a band from 5000 to 10000 Hz.
  SetParamValue(kFrequencyHigh, 10000.0f);
}

bool DubDelayPlugin::FormatChange() {
  fLine.Reserve(StereoDelayLine::CapacityFor(kMaxDelayMs, fSampleRate, kDefaultCapacity));
  return true;
}

void DubDelayPlugin::Reset() {
  fLine.Clear();
  // The delay then travels up from 0 again, covering about 63 % of the way to its setting in the
  // first 10000 frames.
  fDelay = 0.0;
  for (float& g : fGain) {
    g = 0.0f;
  }
  VQUEXPlugin::Reset();
}

void DubDelayPlugin::ProcessFramesAdd(long n) {
  if (n <= 0) {
    return;
  }
  const auto p = Params();
  const float sr = fSampleRate;
  // The "high" frequency is the upper edge of the band and so drives the low-pass; the "low" one
  // drives the high-pass. Both are redesigned every block.
  fLowPass.Design(false, BuiltinClamp(p[kFrequencyHigh], 20.0f, 20000.0f) / sr,
                  BuiltinClamp(p[kResoHigh], 0.0f, 100.0f));
  fHighPass.Design(true, BuiltinClamp(p[kFrequencyLow], 20.0f, 20000.0f) / sr,
                   BuiltinClamp(p[kResoLow], 0.0f, 100.0f));
  // The order follows the Gain enum, not the Param enum: feedback comes last here, although its
  // parameter precedes Return and Dry.
  const float targets[kGainCount] = {
      DecibelsToGain(BuiltinClamp(p[kSend], -100.0f, 100.0f)),
      DecibelsToGain(BuiltinClamp(p[kReturn], -100.0f, 100.0f)),
      DecibelsToGain(BuiltinClamp(p[kDry], -100.0f, 100.0f)),
      DecibelsToGain(BuiltinClamp(p[kFeedback], -200.0f, 200.0f)),
  };
  // One frame is added, so 0 ms asks for 1 frame and 2000 ms at 44100 Hz for 88201.
  const double delay = BuiltinClamp(p[kDelay], 0.0f, kMaxDelayMs) * (sr / 1000.0f) + 1.0f;
  // Within the ring even when the rate grew without a FormatChange.
  const double targetDelay = BuiltinClamp(static_cast<float>(delay), 1.0f, static_cast<float>(fLine.Frames() - 2));
  BuiltinWithFrameIO(*this, [&](auto io) { Run<decltype(io)>(n, targetDelay, targets); });
  fLowPass.Flush();
  fHighPass.Flush();
}

template <class IO>
void DubDelayPlugin::Run(long n, double targetDelay, const float targets[kGainCount]) {
  const float* in = fInBufferPtr[0];
  float* out = fOutBufferPtr[0];
  uint32_t w = fLine.fWriteIndex;
  double delay = fDelay;
  float gain[kGainCount];
  // Gains, delay and write index are worked on as locals and copied back after the loop, so the
  // next block continues where this one stopped.
  std::copy(fGain, fGain + kGainCount, gain);
  for (long k = 0; k < n; ++k) {
    const float x[2] = {IO::In(in, k, 0), IO::In(in, k, 1)};
    // The delay is never negative, so the cast rounds down: 88201.25 splits into 88201 and 0.25.
    const uint32_t i = static_cast<uint32_t>(delay);
    const float fr = static_cast<float>(delay - i);
    const BuiltinStereoPair d = fLine.TapFrame(w, i, fr);
    const float delayed[2] = {d.left, d.right};
    float v[2];
    for (int c = 0; c < 2; ++c) {
      const float z = fHighPass.Run(c, fLowPass.Run(c, delayed[c]));
      IO::Add(out, k, c, IO::kWetScale * z * gain[kReturnGain] + x[c] * gain[kDryGain]);
      // Feedback takes z before the return gain, so turning Return down silences the echoes
      // without stopping them from circulating.
      v[c] = SoftClip(gain[kSendGain] * x[c] + gain[kFeedbackGain] * z);
    }
    // A frame is two floats, hence the step of 2. Stepping before the store leaves w on the newest
    // frame, which is where the next TapFrame call measures from.
    w += 2;
    fLine.Store(w, DSPMFlushTiny(v[0]), DSPMFlushTiny(v[1]));
    fLowPass.Glide();
    fHighPass.Glide();
    delay += 0.0001 * (targetDelay - delay);
    for (int g = 0; g < kGainCount; ++g) {
      gain[g] += 0.01f * (targets[g] - gain[g]);
    }
  }
  fLine.fWriteIndex = w;
  fDelay = delay;
  std::copy(gain, gain + kGainCount, fGain);
}
