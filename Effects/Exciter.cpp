/*
 * Drives a stereo exciter core and adapts it to mono or stereo buffers. For each block,
 * ProcessFramesAdd passes the clamped settings to the core, copies the input in chunks into a
 * stack buffer, lets the core process it in place and adds the result to the output. It then
 * records the oversampling factor, which LatencyNbFrames falls back on when the quality setting
 * names no known level. A change of sample rate replaces the core, and the next block hands the
 * new one its settings.
 */
#include "Effects/Exciter.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr QUEXParamInfo kExciterParams[kExciter_Params] = {
    {"Harmonics (%)", kUnitPercent, 0.0f, 200.0f, 0.0f, 200.0f, 55.0f, 0, nullptr},
    {"Dynamics (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 75.0f, 0, nullptr},
    {"Crossover (Hz)", kUnitHertz, 0.0f, 10000.0f, 0.0f, 10000.0f, 2000.0f, 0, nullptr},
    {"Spectral Mix (dB)", kUnitDecibel, -12.0f, 12.0f, -12.0f, 12.0f, -2.0f, 0, nullptr},
    {"Harmonic Type", kUnitChoice, 1.0f, 2.0f, 1.0f, 2.0f, 1.0f, 0, nullptr},
    {"Quality Level", kUnitChoice, 1.0f, 3.0f, 1.0f, 3.0f, 1.0f, 0, nullptr},
};

constexpr BuiltinFactoryPreset<kExciter_Params> kExciterPresets[] = {
    {"Ultra High End Sparkle",
     {{{100.0f, 0.0f, 100.0f, 1}, {40.0f, 0.0f, 100.0f, 2}, {6500.0f, 5000.0f, 10000.0f, 0},
       {0.0f, -12.0f, 6.0f, 0}, {1.0f, 1.0f, 2.0f, 0}, {1.0f, 1.0f, 3.0f, 0}}},
     1.0f, 0.398601f, 1.0f},
    {"Air",
     {{{60.0f, 0.0f, 100.0f, 1}, {65.0f, 0.0f, 100.0f, 2}, {3300.0f, 1000.0f, 5000.0f, 0},
       {-2.0f, -12.0f, 6.0f, 0}, {1.0f, 1.0f, 2.0f, 0}, {1.0f, 1.0f, 3.0f, 0}}},
     0.6f, 0.65035f, 1.0f},
    {"Subtle High End Boost",
     {{{30.0f, 0.0f, 100.0f, 0}, {75.0f, 0.0f, 100.0f, 2}, {2700.0f, 1000.0f, 5000.0f, 0},
       {-4.0f, -12.0f, 6.0f, 1}, {1.0f, 1.0f, 2.0f, 0}, {1.0f, 1.0f, 3.0f, 0}}},
     0.463158f, 0.769231f, 1.0f},
    {"Sizzle",
     {{{150.0f, 0.0f, 200.0f, 1}, {35.0f, 0.0f, 100.0f, 2}, {2000.0f, 1000.0f, 4000.0f, 0},
       {1.5f, -12.0f, 6.0f, 1}, {1.0f, 1.0f, 2.0f, 0}, {1.0f, 1.0f, 3.0f, 0}}},
     0.75f, 0.34965f, 1.0f},
};

// The whole-number part of a choice; anything that is not a finite number near the
// choices becomes 0, which selects no choice.
int32_t ChoiceOf(float value) {
  // Comparisons with NaN are false, so NaN yields 0. The range test also keeps the cast defined,
  // since converting a float too large for int32_t is undefined behaviour. Fractions are cut off:
  // 2.9 gives 2.
  return value > -8.0f && value < 8.0f ? static_cast<int32_t>(value) : 0;
}

// Frames per call to the core: stereo work buffers of this size live on the stack.
constexpr long kExciterChunk = 256;

}  // namespace

constexpr BuiltinEffectDescription<kExciter_Params> kExciterDescription{
    "Harmonic Exciter", "kExciter_Params", kExciterParams, kExciterPresets};

ExciterPlugin::ExciterPlugin(const VQUEXPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, kExciterDescription),
      fCore(std::make_unique<DSPMExciter>(kInitialSampleRate)) {}

bool ExciterPlugin::FormatChange() {
  // An unusable rate leaves the existing core in place and still reports success.
  if (fSampleRate > 0.0f && std::isfinite(fSampleRate)) {
    fCore = std::make_unique<DSPMExciter>(fSampleRate);
    // 0 means that the new core has not processed a block yet; LatencyNbFrames reads it as a
    // factor of 1.
    fFactorInUse.store(0, std::memory_order_relaxed);
  }
  return true;
}

void ExciterPlugin::SetCore(const std::array<float, kExciter_Params>& p) {
  DSPMExciter& core = *fCore;
  core.fHarmonics.store(BuiltinClamp(p[kHarmonics], 0.0f, 200.0f), std::memory_order_relaxed);
  core.fDynamics.store(BuiltinClamp(p[kDynamics], 0.0f, 100.0f), std::memory_order_relaxed);
  // The lower limit is kMinCrossover rather than the 0 Hz the parameter table allows.
  core.fCrossover.store(BuiltinClamp(p[kCrossover], kMinCrossover, 10000.0f), std::memory_order_relaxed);
  core.fSpectralMix.store(BuiltinClamp(p[kSpectralMix], -12.0f, 12.0f), std::memory_order_relaxed);
  core.fHarmonicType.store(ChoiceOf(p[kHarmonicType]), std::memory_order_relaxed);
  core.fQualityLevel.store(ChoiceOf(p[kQualityLevel]), std::memory_order_relaxed);
}

long ExciterPlugin::LatencyNbFrames() const {
  // An unknown level keeps the factor in use (none before the first block: 1).
  const int32_t level = ChoiceOf(GetParamValue(kQualityLevel));
  const int32_t inUse = fFactorInUse.load(std::memory_order_relaxed);
  const int32_t factor = level == 1 ? 1 : level == 2 ? 2 : level == 3 ? 4 : inUse == 0 ? 1 : inUse;
  return fCore->LatencyFrames(factor);
}

// The core works on interleaved stereo: a mono input is doubled into both channels, and a
// mono output receives half of each processed channel.
void ExciterPlugin::ProcessFramesAdd(long n) {
  if (n <= 0) {
    return;
  }
  // Done once before the loop, so every chunk of a block gets the same settings.
  SetCore(Params());
  const float* in = fInBufferPtr[0];
  float* out = fOutBufferPtr[0];
  const bool monoIn = fNbInChannels[0] == 1;
  const bool monoOut = fNbOutChannels[0] == 1;
  float work[2 * kExciterChunk];
  for (long start = 0; start < n; start += kExciterChunk) {
    // The last chunk takes the remainder: 600 frames run as 256, 256 and 88.
    const long m = std::min(kExciterChunk, n - start);
    for (long k = 0; k < m; ++k) {
      work[2 * k] = monoIn ? in[start + k] : in[2 * (start + k)];
      work[2 * k + 1] = monoIn ? in[start + k] : in[2 * (start + k) + 1];
    }
    fCore->ProcessStereo(work, work, static_cast<int>(m));
    for (long k = 0; k < m; ++k) {
      if (monoOut) {
        // Halving keeps the level: a mono input doubled into both channels comes back as 0.5x +
        // 0.5x = x if the core leaves it unchanged.
        out[start + k] += 0.5f * work[2 * k] + 0.5f * work[2 * k + 1];
      } else {
        out[2 * (start + k)] += work[2 * k];
        out[2 * (start + k) + 1] += work[2 * k + 1];
      }
    }
  }
  // Stored after the last chunk, so the value belongs to a block that has really been processed.
  fFactorInUse.store(fCore->OversamplingFactor(), std::memory_order_relaxed);
}
