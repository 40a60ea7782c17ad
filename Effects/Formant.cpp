/*
 * Changes the pitch and formants of a mono signal by rebuilding it from short grains.
 * ProcessFramesAdd turns the parameters into ratios and cuts the call into pieces; ProcessPiece
 * makes the mono sum, has Shift replace it in place and mixes the result with the dry sum. Shift
 * records the input in the shifter's ring while crossfading between two grains, and when a fade is
 * over StartNextGrain prepares the next one, measuring the period first if that is due. The grain
 * state lives in fShifter and continues across pieces and calls.
 */
#include "Effects/Formant.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "DSP/DSPM/DSPMDenormal.h"

namespace {

constexpr QUEXParamInfo kFormantParams[kFormant_Params] = {
    {"Pitch Shift (st)", kUnitSemitone, -24.0f, 24.0f, -12.0f, 12.0f, 10.0f, 0, nullptr},
    {"Formant Shift (st)", kUnitSemitone, -24.0f, 24.0f, -12.0f, 12.0f, -3.0f, 0, nullptr},
    {"Mix (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 100.0f, 0, nullptr},
};

constexpr BuiltinFactoryPreset<kFormant_Params> kFormantPresets[] = {
    {"Vorlak Drone", {{{-24, -24, 12, 1}, {-12, -24, 12, 2}, {100, 0, 100, 0}}}, 0.0f, 0.333333f,
     1.0f},
    {"Munchkin", {{{12, -12, 12, 1}, {12, -12, 12, 2}, {100, 0, 100, 0}}}, 1.0f, 1.0f, 1.0f},
    {"Thirds", {{{4, -12, 12, 1}, {0, -12, 12, 2}, {50, 0, 100, 0}}}, 0.665789f, 0.5f, 1.0f},
    {"Tritones", {{{6, -12, 12, 1}, {-2, -12, 12, 2}, {50, 0, 100, 0}}}, 0.75f, 0.437063f, 1.0f},
    {"Octaves", {{{12, -12, 12, 1}, {4, -12, 12, 2}, {50, 0, 100, 0}}}, 1.0f, 0.667832f, 1.0f},
};

constexpr BuiltinEffectDescription<kFormant_Params> kFormantDescription{
    "Formant Pitch Shifter", "kFormant_Params", kFormantParams, kFormantPresets};

// Grain engine limits, in frames: periods searched and grain lengths.
constexpr long kMinPeriod = 100;
constexpr long kMaxPeriod = 1000;
constexpr long kMinGrain = 50;
constexpr long kMaxGrain = 2000;

// Gives the factor for a period, not for a frequency: 12 semitones up give 0.5, 12 down give 2,
// and the limits of 24 give 0.25 and 4.
float Ratio(float semitones) {
  return static_cast<float>(std::pow(2.0, -static_cast<double>(semitones) / 12.0));
}

}  // namespace

FormantPlugin::FormantPlugin(const FormantPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, kFormantDescription),
      fShifter(std::make_unique<ZIKUformantpitchshift>(kMinPeriod, kMaxPeriod, kMinGrain,
                                                       kMaxGrain)) {}

bool FormantPlugin::FormatChange() {
  // A negative frame count becomes 0 here instead of a huge size_t. While the buffer is empty,
  // ProcessFramesAdd adds nothing to the output.
  fWork.assign(static_cast<size_t>(std::max<int32_t>(fMaxFramesPerCall, 0)), 0.0f);
  return true;
}

// Searches the ring for the distance at which the input repeats and eases fSmoothedPeriod towards
// it. The smoothed value in turn decides which period the next search favours.
void FormantPlugin::MeasurePeriod() {
  ZIKUformantpitchshift& s = *fShifter;
  // With a smoothed period of 300 and a longest period of 1000, the favoured period is 200 and the
  // tent peaks at lag 800.
  const int32_t favoured = static_cast<int32_t>(s.fSmoothedPeriod / 1.5f);
  // The tent peaks at the lag of the favoured period and falls to zero towards the longest
  // and the shortest period.
  s.fSync.fEdgeWeight = 0.0f;
  s.fSync.fCentreWeight = 1.0f;
  s.fSync.fBreakpoint = s.fMaxPeriod - favoured;
  const long mask = static_cast<long>(s.fMask);
  const long reference = static_cast<long>(s.fWriteIndex) - (s.fMaxPeriod - s.fMinPeriod) - 1;
  const long lag = s.fSync.GetSyncOffsetCircular(s.fRing.data(), s.fRing.data(), reference,
                                                 reference - s.fMaxPeriod, mask, mask);
  // The search starts one longest period before the reference and the lag counts forward from
  // there, so a lag of 800 out of 1000 means a period of 200.
  s.fPeriod = s.fMaxPeriod - static_cast<int32_t>(lag);
  s.fSmoothedPeriod += s.fPeriodSmoothing * (static_cast<float>(s.fPeriod) - s.fSmoothedPeriod);
}

void FormantPlugin::StartNextGrain() {
  ZIKUformantpitchshift& s = *fShifter;
  s.fCurrentGrain = 1 - s.fCurrentGrain;
  s.fCrossfadePosition = 0;
  if (s.fFrameCounter >= s.fMeasureInterval) {
    // The remainder keeps the frames counted past the interval, so the measurements do not drift
    // later and later.
    s.fFrameCounter %= s.fMeasureInterval;
    MeasurePeriod();
  }
  s.GrainTick();
  s.BuildGrain();
  s.WindowGrain();
  // After the swap, 1 - fCurrentGrain is the outgoing grain, and its length sets the fade. The
  // pair starts at angle 0 with radius 0.5 and turns half a circle over that length, so fFadeCos
  // runs from 0.5 to -0.5.
  const double fadeLength = s.fGrainLength[1 - s.fCurrentGrain];
  s.fFadeCos = 0.5f;
  s.fFadeSin = 0.0f;
  s.fFadeCosStep = static_cast<float>(std::cos(std::numbers::pi / fadeLength));
  s.fFadeSinStep = static_cast<float>(std::sin(std::numbers::pi / fadeLength));
}

void FormantPlugin::Shift(float* work, long n) {
  ZIKUformantpitchshift& s = *fShifter;
  float* ring = s.fRing.data();
  const uint32_t mask = s.fMask;
  long done = 0;
  for (;;) {
    const int c = s.fCurrentGrain, o = 1 - c;
    // A chunk stops at the end of the fade or of the block. If both fall together the function
    // returns first; the next call then begins with an empty chunk and starts the new grain.
    const long chunk = std::min<long>(n - done, s.fGrainLength[o] - s.fCrossfadePosition);
    const float* fadingIn = s.fGrain[c].data() + s.fCrossfadePosition;
    const float* fadingOut = s.fGrain[o].data() + s.fGrainOffset[o] + s.fCrossfadePosition;
    float cosine = s.fFadeCos, sine = s.fFadeSin;
    const float cosStep = s.fFadeCosStep, sinStep = s.fFadeSinStep;
    for (long j = 0; j < chunk; ++j) {
      // The input sample must reach the ring before the next line overwrites it, as work is both
      // input and output.
      ring[static_cast<uint32_t>(s.fWriteIndex + j) & mask] = work[done + j];
      // The two weights add up to 1: they are 0 and 1 at the start of the fade and 0.5 each half
      // way.
      work[done + j] = (0.5f - cosine) * fadingIn[j] + (0.5f + cosine) * fadingOut[j];
      const float nextCos = cosine * cosStep - sine * sinStep;
      sine = cosine * sinStep + sine * cosStep;
      cosine = nextCos;
    }
    s.fFadeCos = cosine;
    s.fFadeSin = sine;
    s.fWriteIndex = static_cast<int32_t>(static_cast<uint32_t>(s.fWriteIndex + chunk) & mask);
    s.fCrossfadePosition += static_cast<int32_t>(chunk);
    s.fFrameCounter += static_cast<int32_t>(chunk);
    done += chunk;
    if (done == n) {
      return;
    }
    StartNextGrain();
  }
}

void FormantPlugin::ProcessFramesAdd(long n) {
  if (n <= 0 || fWork.empty()) {
    return;
  }
  const auto p = Params();
  fShifter->fFormantRatio = Ratio(BuiltinClamp(p[1], -24.0f, 24.0f));
  fShifter->fPitchRatio = Ratio(BuiltinClamp(p[0], -24.0f, 24.0f));
  const float mixTarget = BuiltinClamp(p[2], 0.0f, 100.0f) * 0.01f;
  const int inChannels = fNbInChannels[0] == 1 ? 1 : 2;
  const int outChannels = fNbOutChannels[0] == 1 ? 1 : 2;
  // The work buffer holds one call of the size the owner announced; a longer call (which
  // the owner never makes) is taken in pieces of that size.
  const long piece = static_cast<long>(fWork.size());
  for (long start = 0; start < n; start += piece) {
    ProcessPiece(fInBufferPtr[0] + start * inChannels, inChannels,
                 fOutBufferPtr[0] + start * outChannels, outChannels, std::min(piece, n - start),
                 mixTarget);
  }
  fMix = DSPMFlushTiny(fMix);
}

void FormantPlugin::ProcessPiece(const float* in, int inChannels, float* out, int outChannels,
                                 long n, float mixTarget) {
  const bool monoIn = inChannels == 1;
  float* work = fWork.data();
  for (long i = 0; i < n; ++i) {
    work[i] = monoIn ? in[i] : 0.5f * (in[2 * i] + in[2 * i + 1]);
  }
  Shift(work, n);
  for (long i = 0; i < n; ++i) {
    // The dry sum is formed again because Shift has overwritten the one in work.
    const float dry = monoIn ? in[i] : 0.5f * (in[2 * i] + in[2 * i + 1]);
    const float y = fMix * work[i] + (1.0f - fMix) * dry;
    if (outChannels == 1) {
      out[i] += y;
    } else {
      out[2 * i] += y;
      out[2 * i + 1] += y;
    }
    // The mix closes 1% of the gap per frame, so a parameter change does not step. It starts from
    // 0, so the first frames are dry.
    fMix += (mixTarget - fMix) * 0.01f;
  }
}

FormantPluginClass::FormantPluginClass() : BuiltinEffectClass(kFormantDescription) {}
