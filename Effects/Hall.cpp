/*
 * Adds a reverb to the output by passing a mono signal through one long ring, where a place in the
 * loop is a distance behind fWrite. For each frame ProcessFramesAdd stores the filtered input,
 * mixes in the feedback, runs the all-pass stages in place, reads the taps and only then advances
 * fWrite. Parameters reach the loop through Glide, and the ring, filter states and countdown carry
 * over between calls.
 */
#include "Effects/Hall.h"

#include "DSP/DSPM/DSPMDenormal.h"
#include "Effects/BuiltinDenormalGuard.h"
#include "Effects/BuiltinEffect.h"

namespace {

constexpr QUEXParamInfo kHallParams[kHall_Params] = {
    {"Feedback (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 10.0f, 0, nullptr},
    {"Mix (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 27.0f, 0, nullptr},
    {"Brightness (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 100.0f, 0, nullptr},
    {"Diffusion (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 80.0f, 0, nullptr},
};

constexpr BuiltinFactoryPreset<kHall_Params> kHallPresets[] = {
    {"Bright and Diffuse",
     {{{50, 0, 50, 1}, {75, 0, 100, 2}, {90, 0, 100, 0}, {100, 0, 100, 0}}}, 1.0f, 0.75f, 1.0f},
    {"Cheap Sci Fi",
     {{{90, 50, 100, 1}, {90, 50, 100, 2}, {50, 0, 100, 0}, {0, 0, 100, 0}}}, 0.8f, 0.800699f,
     1.0f},
    {"Dark Slapback Hall",
     {{{50, 0, 50, 1}, {50, 20, 100, 0}, {25, 0, 75, 2}, {10, 0, 50, 0}}}, 1.0f, 0.332168f, 1.0f},
    {"Large Bright Hall",
     {{{60, 40, 100, 1}, {50, 50, 100, 2}, {100, 0, 100, 0}, {100, 0, 100, 0}}}, 0.666666f, 0.0f,
     1.0f},
    {"Large Dark Airy Hall",
     {{{50, 40, 100, 1}, {100, 50, 100, 2}, {25, 10, 50, 0}, {90, 80, 100, 0}}}, 0.165789f, 1.0f,
     1.0f},
    {"Noisy Neighbors",
     {{{50, 0, 50, 1}, {100, 50, 100, 2}, {2, 0, 5, 0}, {90, 80, 100, 0}}}, 1.0f, 1.0f, 1.0f},
};

constexpr BuiltinEffectDescription<kHall_Params> kHallDescription{
    "Hall Reverb", "kHall_Params", kHallParams, kHallPresets};

// Distances behind the write position, in frames.
constexpr uint32_t kFeedbackAdd = 1;
// Feedback enters at distance 1 and is read here, so one trip round the loop takes 12419 frames,
// about 0.28 s at 44100 Hz and half that at 88200 Hz. The read lies beyond the last stage's end at
// 12413, so it sees fully diffused frames.
constexpr uint32_t kFeedbackRead = 12420;
struct Stage {
  uint32_t in;
  uint32_t out;
  float weight;
};
// A row delays by out minus in: 331 frames for the first, 3855 for the third. Distances must stay
// below kRingLength, because At masks them and a larger one would wrap onto newer frames.
constexpr Stage kStages[] = {{3, 334, 0.3f},       {335, 846, 0.3f},    {1768, 5623, 0.5f},
                             {1769, 4051, 0.25f},  {7121, 12413, 0.5f}, {7122, 10455, 0.25f},
                             {10456, 11779, 0.25f}};
constexpr uint32_t kLeftTaps[] = {851, 7001, 12415};
constexpr uint32_t kRightTaps[] = {657, 1002, 12421};

}  // namespace

HallPlugin::HallPlugin(const HallPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, kHallDescription) {
  SetParamValue(0, 50.0f);
  SetParamValue(1, 75.0f);
  SetParamValue(2, 90.0f);
  SetParamValue(3, 137.0f);
}

void HallPlugin::Reset() {
  fRing.fill(0.0f);
  BuiltinEffectPlugin::Reset();
}

// Works in place: the slot at out receives the stage's output, and the slot at in receives what
// will travel through the delay. With k = 0.5, x = 1 and y = 0, out becomes -0.5 and in becomes
// 0.75. Both old values are read before either slot is overwritten.
void HallPlugin::AllPass(uint32_t in, uint32_t out, float k) {
  float& xi = At(in);
  float& yo = At(out);
  const float x = xi, y = yo;
  const float stored = y - k * x;
  yo = stored;
  xi = x + k * stored;
}

// Moves each value a tenth of the way to its target, so a wet target of 0.5 gives 0.05, then
// 0.095. Wet starts at 0, so a new instance fades in from the dry signal.
void HallPlugin::Glide(const Glided& targets) {
  fGlided.wet = 0.9f * fGlided.wet + 0.1f * targets.wet;
  fGlided.brightness = 0.9f * fGlided.brightness + 0.1f * targets.brightness;
  fGlided.complement = 0.9f * fGlided.complement + 0.1f * targets.complement;
  fGlided.diffusion = 0.9f * fGlided.diffusion + 0.1f * targets.diffusion;
  fGlided.feedback = 0.9f * fGlided.feedback + 0.1f * targets.feedback;
  fDry = 1.0f - fGlided.wet;
}

void HallPlugin::ProcessFramesAdd(long n) {
  if (n <= 0) {
    return;
  }
  const BuiltinDenormalGuard denormals;
  // Used as given inside their absolute ranges; beyond them (or NaN) held at the ends, so
  // that the loop gain stays finite.
  const auto p = Params();
  const float b = BuiltinClamp(p[2], 0.0f, 100.0f) * 0.01f;
  const Glided targets{BuiltinClamp(p[1], 0.0f, 100.0f) * 0.01f, b, 1.0f - b,
                       BuiltinClamp(p[3], 0.0f, 100.0f) * 0.01f * 1.4f,
                       BuiltinClamp(p[0], 0.0f, 100.0f) * 0.01f};
  const float* in = fInBufferPtr[0];
  float* out = fOutBufferPtr[0];
  const int inStep = fNbInChannels[0] == 1 ? 1 : 2;
  const bool monoOut = fNbOutChannels[0] == 1;
  const float scale = monoOut ? 0.5f : 1.0f;
  for (long i = 0; i < n; ++i) {
    // Glides on one frame in 45: the frame that sets 44, then 44 frames counting down. The
    // countdown survives between calls, so the glide speed doesn't depend on block size.
    if (fCountdown <= 0) {
      Glide(targets);
      fCountdown = 44;
    } else {
      --fCountdown;
    }
    const float left = in[i * inStep];
    // With a step of 1 this reads the same sample as left; with a step of 2 it reads the second of
    // the interleaved pair.
    const float right = in[i * inStep + inStep - 1];
    fInputState = fGlided.brightness * (left + right) * 0.5f + fGlided.complement * fInputState;
    At(0) = fInputState;
    fFeedbackState = fGlided.brightness * At(kFeedbackRead) * fGlided.feedback +
                     targets.complement * fFeedbackState;
    At(kFeedbackAdd) += fFeedbackState;
    for (const Stage& stage : kStages) {
      AllPass(stage.in, stage.out, fGlided.diffusion * stage.weight);
    }
    const float wetLeft = 0.6f * At(kLeftTaps[0]) - 0.2f * At(kLeftTaps[1]) + 0.1f * At(kLeftTaps[2]);
    const float wetRight =
        -0.7f * At(kRightTaps[0]) + 0.2f * At(kRightTaps[1]) - 0.1f * At(kRightTaps[2]);
    const float outLeft = (fGlided.wet * wetLeft + fDry * left) * scale;
    const float outRight = (fGlided.wet * wetRight + fDry * right) * scale;
    if (monoOut) {
      out[i] += outLeft + outRight;
    } else {
      out[2 * i] += outLeft;
      out[2 * i + 1] += outRight;
    }
    // Unsigned overflow is harmless here: 2^32 is a multiple of kRingLength, so the masked index
    // carries on without a jump.
    ++fWrite;
  }
  // With silent input these recursive states shrink towards zero without reaching it, so tiny
  // remainders are cleared once per block.
  fInputState = DSPMFlushTiny(fInputState);
  fFeedbackState = DSPMFlushTiny(fFeedbackState);
}

HallPluginClass::HallPluginClass() : BuiltinEffectClass(kHallDescription) {}
