/*
 * Delays a stereo signal by a distance that is drawn anew for each grain. During a grain the
 * callback crossfades from the previous delay to the current one; once the grain's frames are used
 * up, NewGrain makes the current delay the previous one and picks the next, so a fade starts where
 * the last one ended. The tap is read first, then fed back into the ring with the input, and mixed
 * with the dry signal for the output. Grain counter and delays carry over between calls.
 */
#include "Effects/GranDelay.h"

#include "DSP/DSPM/DSPMDenormal.h"
#include "Effects/BuiltinEffectIO.h"
#include "Effects/DelayMixRamp.h"

namespace {

constexpr float kMaxDelayMs = 4000.0f;
// Feedback is held just inside unity: every tap is a convex mix of stored frames, so the
// loop then stays below 1 / (1 - 0.99) times the input peak however long it runs.
constexpr float kGranMaxFeedback = 0.99f;
// Keeps the frame count of an absurd grain size a defined integer.
constexpr float kMaxGrainFrames = 1073741824.0f;
constexpr float kRandomScale = 4.656613e-10f;

constexpr QUEXParamInfo kGranDelayParams[kGranDelay_Params] = {
    {"Mix (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 50.0f, 0, nullptr},
    {"Delay (ms)", kUnitMillisecond, 0.0f, 4000.0f, 0.0f, 4000.0f, 2000.0f, 0, nullptr},
    {"Grain Size (ms)", kUnitMillisecond, 0.0f, 4000.0f, 0.0f, 4000.0f, 200.0f, 0, nullptr},
    {"Modulation (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 50.0f, 0, nullptr},
    {"Feedback (%)", kUnitPercent, -100.0f, 100.0f, -100.0f, 100.0f, 0.0f, 0, nullptr},
};

using P = QUEXRuroVudoriParamState;

constexpr BuiltinFactoryPreset<kGranDelay_Params> kGranDelayPresets[] = {
    {"Random Tap Delay",
     {{P{50, 0, 100, 0}, P{750, 500, 1000, 0}, P{300, 100, 500, 0}, P{60, 0, 90, 2},
       P{100, 50, 100, 1}}},
     1.0f, 0.667832f, 1.0f},
    {"Manual Time Warp",
     {{P{100, 0, 100, 0}, P{40, 0, 4000, 1}, P{20, 1, 20, 2}, P{0, 0, 100, 0},
       P{0, 0, 100, 0}}},
     0.0f, 1.0f, 1.0f},
    {"Feedback Cutup",
     {{P{100, 0, 100, 0}, P{40, 40, 4000, 1}, P{100, 1, 100, 2}, P{0, 0, 100, 0},
       P{80, 0, 100, 0}}},
     0.0f, 1.0f, 1.0f},
    {"Random Feedback Cutup",
     {{P{100, 0, 100, 0}, P{40, 40, 4000, 1}, P{100, 1, 100, 2}, P{10, 0, 100, 0},
       P{80, 0, 100, 0}}},
     0.0f, 1.0f, 1.0f},
    {"Squeaky Flanger",
     {{P{100, 0, 100, 0}, P{1, 1, 20, 1}, P{100, 10, 100, 2}, P{50, 0, 100, 0},
       P{98, 0, 100, 0}}},
     0.0f, 1.0f, 1.0f},
    {"Grain Detune",
     {{P{100, 0, 100, 0}, P{50, 1, 50, 2}, P{10, 0, 10, 0}, P{100, 10, 100, 1},
       P{-98, -100, 100, 0}}},
     1.0f, 1.0f, 1.0f},
    {"Crackle Reverb",
     {{P{50, 0, 100, 0}, P{600, 500, 1000, 2}, P{10, 0, 10, 0}, P{100, 10, 100, 1},
       P{-90, -100, 100, 0}}},
     1.0f, 0.199301f, 1.0f},
    {"Grinder",
     {{P{100, 0, 100, 0}, P{1, 1, 400, 2}, P{0, 0, 1, 1}, P{100, 0, 100, 0},
       P{-80, -100, 100, 0}}},
     0.0f, 0.0f, 1.0f},
    {"Snow Crusher",
     {{P{75, 0, 100, 0}, P{1000, 40, 4000, 0}, P{1.5f, 1, 2, 2}, P{5, 5, 10, 0},
       P{98, 90, 100, 1}}},
     0.8f, 0.5f, 1.0f},
};

constexpr BuiltinEffectDescription<kGranDelay_Params> kGranDelayDescription{
    "GranuDelay", "kGranDelay_Params", kGranDelayParams, kGranDelayPresets};

constexpr uint32_t kGrainRingFloats = 384000;

}  // namespace

GranDelayPluginClass::GranDelayPluginClass() : BuiltinEffectClass(kGranDelayDescription) {}

GranDelayPlugin::GranDelayPlugin(const GranDelayPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, kGranDelayDescription), fRing(kGrainRingFloats) {}

bool GranDelayPlugin::FormatChange() {
  // The reach covers the longest delay NewGrain can set: 4000 ms at 44100 Hz are 176,400 frames,
  // plus the one frame it adds. Raising kMaxDelayMs therefore moves both together.
  fRing.EnsureReach(fSampleRate * 0.001 * kMaxDelayMs + 1.0);
  return true;
}

// Drops the stored sound and the wet level, while the grain under way keeps its length, position
// and delays. With fPrevWet at 0 the next mix ramp starts without any wet signal.
void GranDelayPlugin::Reset() {
  fRing.Clear();
  fPrevWet = 0.0f;
}

// Grain size and delay are read here, so a change to either takes effect only when the next grain
// starts.
void GranDelayPlugin::NewGrain(float modulation) {
  const float sr = fSampleRate;
  const float frames = (Param(kGrainSize) * 0.001f) * sr;
  // A size under one frame, 0 ms included, becomes 1, so the divisions by fLength do not meet 0. A
  // NaN fails the comparison and gives 1 too.
  fLength = frames >= 1.0f ? static_cast<int32_t>(frames < kMaxGrainFrames ? frames
                                                                            : kMaxGrainFrames)
                           : 1;
  fCounter = 0;
  fPreviousDelay = fCurrentDelay;
  const float r = static_cast<float>(fRandom.Next()) * kRandomScale;
  // A delay of 2000 ms with modulation 0.5 and r = 0.5 gives 1500 ms, which at 44100 Hz is 66,150
  // frames and 66,151 with the extra one. That extra frame keeps the distance at 1 or more even
  // for 0 ms.
  const float ms = Param(kDelay) * (1.0f - modulation * r);
  fCurrentDelay = (sr * 0.001f) * BuiltinClamp(ms, 0.0f, kMaxDelayMs) + 1.0f;
  fPos = 0.0f;
  fPosStep = 1.0f / static_cast<float>(fLength);
}

void GranDelayPlugin::ProcessFramesAdd(long n) {
  if (n <= 0) {
    return;
  }
  const auto p = Params();
  const float wetTarget = BuiltinClamp(p[kMix], 0.0f, 100.0f) * 0.01f;
  const float feedback = BuiltinClamp(p[kFeedback] * 0.01f, -kGranMaxFeedback, kGranMaxFeedback, 0.0f);
  const float modulation = BuiltinClamp(p[kModulation], 0.0f, 100.0f) * 0.01f;
  DelayMixRamp mix(fPrevWet, wetTarget, 1.0f / static_cast<float>(n));
  fPosStep = 1.0f / static_cast<float>(fLength);
  // The position is rebuilt from the integer counter on each call, so rounding from the repeated
  // additions cannot pile up beyond one call. Frame 4410 of 8820 gives 0.5.
  fPos = static_cast<float>(fCounter) * fPosStep;
  // Taps are read before the frame is written (delay + 1 frames back); the feedback takes
  // the crossfaded tap. The output factor of a mono output applies to the dry part too.
  BuiltinAddStereoFrames(*this, n, [&](float left, float right) {
    // A grain whose last frame ended the previous call is replaced here, before its position of 1
    // is used for a read.
    if (fCounter >= fLength) {
      NewGrain(modulation);
    }
    mix.Advance();
    const BuiltinStereoFrame tap =
        DelayCrossfadeRead(fRing, fPreviousDelay, fCurrentDelay, fPos);
    fRing.Write(DSPMFlushTiny(left + feedback * tap.left),
                DSPMFlushTiny(right + feedback * tap.right));
    fPos += fPosStep;
    ++fCounter;
    return BuiltinStereoFrame{tap.left * mix.wet + left * mix.dry,
                              tap.right * mix.wet + right * mix.dry};
  });
  // The next ramp starts from the level this one reached, so the mix does not jump between calls.
  fPrevWet = mix.wet;
}
