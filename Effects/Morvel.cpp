/*
 * Feeds audio through a spectral core in small chunks and adds the result to the output.
 * FormatChange has to run first, since it creates the work buffers and the core. After that each
 * ProcessFramesAdd call copies the parameters into the core's atomics, splits the block, and lets
 * RunChunk fit the channel layout to a mono or stereo core call.
 */
#include "Effects/Morvel.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr QUEXParamInfo kMorvelParams[kMorvel_Params] = {
    {"Drive (dB)", kUnitDecibel, -100.0f, 100.0f, -100.0f, 100.0f, 0.0f, 0, nullptr},
    {"Sweep Rate (Hz)", kUnitSignedHertz, -20.0f, 20.0f, -20.0f, 20.0f, 0.0f, 0, nullptr},
    {"Nb Notches", kUnitCount, 1.0f, 200.0f, 1.0f, 200.0f, 3.0f, 0, nullptr},
    {"Notch Width (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 50.0f, 0, nullptr},
    {"Level (dB)", kUnitDecibel, -50.0f, 50.0f, -50.0f, 50.0f, 0.0f, 0, nullptr},
};

constexpr BuiltinFactoryPreset<kMorvel_Params> kMorvelPresets[] = {
    {"Smooth Sweep Up",
     {{{0.0f, 0.0f, 10.0f, 2}, {0.102703f, 0.0f, 0.3f, 0}, {20.0f, 10.0f, 20.0f, 0},
       {0.0f, 0.0f, 30.0f, 1}, {10.0f, -10.0f, 10.0f, 0}}},
     0.0f, 0.0f, 1.0f},
    {"Voco Flange",
     {{{20.0f, 10.0f, 30.0f, 2}, {0.1f, -0.1f, 0.1f, 1}, {75.0f, 75.0f, 100.0f, 0},
       {90.0f, 50.0f, 100.0f, 0}, {0.0f, -10.0f, 10.0f, 0}}},
     1.0f, 0.5f, 1.0f},
    {"Deep Drive Cut",
     {{{38.39161f, 30.0f, 50.0f, 2}, {-0.047368f, -1.0f, 1.0f, 1}, {5.0f, 1.0f, 10.0f, 0},
       {16.783216f, 0.0f, 40.0f, 2}, {-4.774776f, -10.0f, 10.0f, 0}}},
     0.476316f, 0.41958f, 1.0f},
    {"Drive Sweep Up",
     {{{20.0f, 20.0f, 40.0f, 2}, {4.0f, 0.0f, 4.0f, 1}, {3.0f, 1.0f, 10.0f, 0},
       {0.0f, 0.0f, 100.0f, 0}, {0.0f, -10.0f, 10.0f, 0}}},
     1.0f, 0.0f, 1.0f},
    {"Drive Sweep Down",
     {{{24.125874f, 20.0f, 40.0f, 2}, {-3.684211f, -4.0f, 0.0f, 1}, {3.0f, 1.0f, 10.0f, 0},
       {0.0f, 0.0f, 100.0f, 0}, {0.0f, -10.0f, 10.0f, 0}}},
     0.078947f, 0.206294f, 1.0f},
    {"Arcade Phaser",
     {{{17.567568f, 0.0f, 50.0f, 0}, {-3.263158f, -10.0f, 10.0f, 1}, {126.92308f, 10.0f, 200.0f, 2},
       {3.603604f, 0.0f, 100.0f, 0}, {-6.576576f, -10.0f, 10.0f, 0}}},
     0.336842f, 0.615385f, 1.0f},
    {"Galactic Atomizer",
     {{{40.0f, 0.0f, 50.0f, 0}, {3.14f, -4.0f, 4.0f, 0}, {119.28671f, 1.0f, 200.0f, 2},
       {23.157894f, 0.0f, 100.0f, 1}, {-6.576576f, -10.0f, 10.0f, 0}}},
     0.231579f, 0.594406f, 1.0f},
};

}  // namespace

// Stands outside the unnamed namespace because the header declares it extern and
// MorvelPluginClass's inline constructor uses it from there.
constexpr BuiltinEffectDescription<kMorvel_Params> kMorvelDescription{
    "Inharmoniques", "kMorvel_Params", kMorvelParams, kMorvelPresets};

MorvelPlugin::MorvelPlugin(const VQUEXPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, kMorvelDescription) {}

// The work buffers hold one chunk whatever the host's largest block, so no block size can
// overrun them.
bool MorvelPlugin::FormatChange() {
  // The size doesn't depend on the format, so a later format change reuses the buffers already
  // allocated.
  for (auto& work : fWork) {
    if (!work) {
      work = std::make_unique<float[]>(2 * kChunk);
    }
  }
  // Replacing the core destroys the old one, so pointers obtained from Core() end here, and this
  // must not overlap with a running ProcessFramesAdd. The fresh core is given the current
  // parameters before anything is processed.
  fCore = std::make_unique<DSPMMorvel>();
  fCore->Init(fSampleRate, kFFTOrder);
  SyncSubModulesFromParamCache();
  return true;
}

// Without a core the call does nothing; the values aren't lost, because FormatChange pushes the
// cache once it has built one.
void MorvelPlugin::SyncSubModulesFromParamCache() {
  if (!fCore) {
    return;
  }
  const auto p = Params();
  // Relaxed stores set no order among the five values, so another thread reading them may see some
  // new and some old.
  fCore->fDrive.store(BuiltinClamp(p[kDrive], -100.0f, 100.0f), std::memory_order_relaxed);
  fCore->fLevel.store(BuiltinClamp(p[kLevel], -50.0f, 50.0f), std::memory_order_relaxed);
  // The cast drops the fraction, so 126.9 becomes 126. Clamping first keeps the count at 1 or more
  // and the conversion within range.
  fCore->fNbNotches.store(static_cast<int32_t>(BuiltinClamp(p[kNbNotches], 1.0f, 200.0f)),
                          std::memory_order_relaxed);
  // The core's sweep runs with the opposite sign: a setting of 4 Hz is stored as -4.
  fCore->fSweepRate.store(-BuiltinClamp(p[kSweepRate], -20.0f, 20.0f), std::memory_order_relaxed);
  // Maps the width exponentially: 0% gives an exponent of 1, 50% about 6.3 and 100% gives 40.
  fCore->fNotchExponent.store(std::pow(40.0f, BuiltinClamp(p[kNotchWidth], 0.0f, 100.0f) * 0.01f),
                              std::memory_order_relaxed);
}

void MorvelPlugin::Reset() {
  if (fCore) {
    fCore->Reset();
  }
}

void MorvelPlugin::ProcessFramesAdd(long n) {
  // Comes before the early return, so even a call with no frames updates an existing core.
  SyncSubModulesFromParamCache();
  if (n <= 0 || !fCore) {
    return;
  }
  const int ci = fNbInChannels[0] == 1 ? 1 : 2;
  const int co = fNbOutChannels[0] == 1 ? 1 : 2;
  const float* in = fInBufferPtr[0];
  float* out = fOutBufferPtr[0];
  // A block of 1200 frames runs as 512, 512 and 176. Input and output advance by their own channel
  // counts, which may differ.
  for (long start = 0; start < n; start += kChunk) {
    const long m = std::min(kChunk, n - start);
    RunChunk(in + start * ci, out + start * co, m, ci, co);
  }
}

// The core runs in stereo only when both sides are stereo; otherwise on one channel, a
// stereo input as the average of its channels and a stereo output fed on both sides.
void MorvelPlugin::RunChunk(const float* in, float* out, long m, int ci, int co) {
  const bool stereo = ci == 2 && co == 2;
  float* source = fWork[0].get();
  float* result = fWork[1].get();
  // Covers stereo to stereo and both mono inputs, where m * ci samples can be copied unchanged.
  // What remains is stereo into mono, which is averaged.
  if (stereo || ci == 1) {
    std::copy(in, in + m * ci, source);
  } else {
    for (long k = 0; k < m; ++k) {
      source[k] = (in[2 * k] + in[2 * k + 1]) * 0.5f;
    }
  }
  // The core writes to its own buffer first because the output already holds audio that this
  // effect must add to, not replace.
  if (stereo) {
    fCore->ProcessStereo(source, result, static_cast<int>(m));
    for (long k = 0; k < 2 * m; ++k) {
      out[k] += result[k];
    }
    return;
  }
  fCore->ProcessMono(source, result, static_cast<int>(m));
  for (long k = 0; k < m; ++k) {
    if (co == 1) {
      out[k] += result[k];
    } else {
      out[2 * k] += result[k];
      out[2 * k + 1] += result[k];
    }
  }
}
