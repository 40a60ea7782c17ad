/*
 * Repeats a stereo signal through a feedback delay line, carrying mix and delay smoothly from
 * block to block. ProcessFramesAdd converts the settings once per block and picks the version of
 * Run that suits the channel layout and whether the delay changed. Run starts from the mix and
 * delay the previous block ended with, ramps to the new ones and refills the line. Only afterwards
 * are the new values saved; saving them earlier would flatten the ramps and make changes jump.
 */
#include "Effects/Echo.h"

#include "DSP/DSPM/DSPMDenormal.h"
#include "Effects/BuiltinEffectIO.h"

namespace {

constexpr QUEXParamInfo kEchoParams[kEcho_Params] = {
    {"Mix (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 50.0f, 0, nullptr},
    {"Delay (ms)", kUnitMillisecond, 0.0f, 4000.0f, 0.0f, 4000.0f, 2000.0f, 0, nullptr},
    {"Feedback (%)", kUnitPercent, -100.0f, 100.0f, -100.0f, 100.0f, 0.0f, 0, nullptr},
};

constexpr BuiltinFactoryPreset<kEcho_Params> kEchoPresets[] = {
    {"120 BPM 1", {{{50.0f, 0.0f, 100.0f, 0}, {120.0f, 120.0f, 130.0f, 1}, {50.0f, 0.0f, 100.0f, 2}}},
     0.0f, 0.5f, 1.0f},
    {"120 BPM 2", {{{50.0f, 0.0f, 100.0f, 0}, {375.0f, 372.0f, 385.0f, 1}, {50.0f, 0.0f, 100.0f, 2}}},
     0.0f, 0.5f, 1.0f},
    {"120 BPM 3", {{{50.0f, 0.0f, 100.0f, 0}, {255.0f, 250.0f, 260.0f, 1}, {2.0f, 0.0f, 2.0f, 2}}},
     0.0f, 0.5f, 1.0f},
    {"Comb", {{{50.0f, 0.0f, 100.0f, 0}, {1.0f, 1.0f, 20.0f, 1}, {50.0f, 0.0f, 99.0f, 2}}},
     0.0f, 0.5f, 1.0f},
    {"Long echo", {{{50.0f, 0.0f, 100.0f, 0}, {2000.0f, 0.0f, 4000.0f, 1}, {45.0f, 0.0f, 90.0f, 2}}},
     0.5f, 0.5f, 1.0f},
};

// The line a new instance gets: 192000 frames, rounded up to a power of two.
constexpr uint32_t kEchoDefaultCapacity = 192000;

}  // namespace

constexpr BuiltinEffectDescription<kEcho_Params> kEchoDescription{
    "Echo", "kEcho_Params", kEchoParams, kEchoPresets};

EchoPlugin::EchoPlugin(const VQUEXPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, kEchoDescription), fLine(kEchoDefaultCapacity) {}

bool EchoPlugin::FormatChange() {
  fLine.Reserve(StereoDelayLine::CapacityFor(kMaxDelayMs, fSampleRate, kEchoDefaultCapacity));
  return true;
}

void EchoPlugin::Reset() {
  fLine.Clear();
  // With the mix at 0 the next block starts fully dry and ramps to the set mix over its own
  // length, so a short block gives a short fade.
  fCurrentMix = 0.0f;
  VQUEXPlugin::Reset();
}

void EchoPlugin::ProcessFramesAdd(long n) {
  if (n <= 0) {
    return;
  }
  const auto p = Params();
  const float targetMix = BuiltinClamp(p[kMix], 0.0f, 100.0f) * 0.01f;
  const float feedback = BuiltinClamp(p[kFeedback], 0.0f, 100.0f) * 0.01f;
  // At 48000 Hz, 500 ms becomes 24001 frames; the extra frame makes 0 ms ask for 1.
  const float delay = BuiltinClamp(p[kDelay], 0.0f, kMaxDelayMs) * (fSampleRate / 1000.0f) + 1.0f;
  // Within the ring even when the rate grew without a FormatChange.
  const float targetDelay = BuiltinClamp(delay, 1.0f, static_cast<float>(fLine.Frames() - 2));
  BuiltinWithFrameIO(*this, [&](auto io) {
    using IO = decltype(io);
    // An exact comparison works because fCurrentDelay is a copy of an earlier targetDelay:
    // unchanged settings and rate give the same float. A new instance starts at 0, below the
    // minimum of 1, so its first block glides.
    if (targetDelay != fCurrentDelay) {
      Run<true, IO>(n, targetMix, feedback, targetDelay);
    } else {
      Run<false, IO>(n, targetMix, feedback, targetDelay);
    }
  });
  fCurrentMix = targetMix;
  fCurrentDelay = targetDelay;
}

// One block. The tap glides from the delay of the previous block to the new one, the
// crossfade position growing from 0 by 1/n per frame; without a change only one tap is
// read.
template <bool kGlide, class IO>
void EchoPlugin::Run(long n, float targetMix, float feedback, float targetDelay) {
  const float* in = fInBufferPtr[0];
  float* out = fOutBufferPtr[0];
  // The caller has already turned away n <= 0, so this never divides by zero.
  const float inverseN = 1.0f / static_cast<float>(n);
  const float wetStart = fCurrentMix;
  const float dryStart = 1.0f - fCurrentMix;
  const float wetStep = (targetMix - fCurrentMix) * inverseN;
  const float dryStep = ((1.0f - targetMix) - (1.0f - fCurrentMix)) * inverseN;
  const uint32_t iT = static_cast<uint32_t>(targetDelay);
  const float fT = targetDelay - static_cast<float>(iT);
  const uint32_t iC = static_cast<uint32_t>(fCurrentDelay);
  const float fC = fCurrentDelay - static_cast<float>(iC);
  uint32_t w = fLine.fWriteIndex;
  for (long k = 0; k < n; ++k) {
    const float steps = static_cast<float>(k + 1);
    // Counting from k + 1 makes the last frame land on the target: from 0 to 0.5 over 4 frames
    // gives 0.125, 0.25, 0.375, 0.5. Computing each value from the start avoids summing rounding
    // errors.
    const float wet = wetStart + steps * wetStep;
    const float dry = dryStart + steps * dryStep;
    // This counts from k instead: 4 frames give 0, 0.25, 0.5, 0.75, and the next block, reading
    // the new tap alone, supplies the 1.
    const float position = static_cast<float>(k) * inverseN;
    const float inL = IO::In(in, k, 0);
    const float inR = IO::In(in, k, 1);
    const BuiltinStereoPair old = fLine.TapFrame(w, iC, fC);
    float dL = old.left;
    float dR = old.right;
    if constexpr (kGlide) {
      const BuiltinStereoPair next = fLine.TapFrame(w, iT, fT);
      dL = old.left + position * (next.left - old.left);
      dR = old.right + position * (next.right - old.right);
    }
    IO::Add(out, k, 0, IO::kWetScale * dL * wet + inL * dry);
    IO::Add(out, k, 1, IO::kWetScale * dR * wet + inR * dry);
    w += 2;
    // The line receives the crossfaded tap but neither mix gain, so it keeps filling and repeating
    // even at a mix of 0. Flushing stops fading repeats from lingering as ever smaller values.
    fLine.Store(w, DSPMFlushTiny(inL + feedback * dL), DSPMFlushTiny(inR + feedback * dR));
  }
  fLine.fWriteIndex = w;
}
