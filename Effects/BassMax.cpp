/*
 * Wraps a bass-enhancing core as a built-in stereo effect. Parameters travel one way, from the
 * held values through SyncCore into the core's atomic fields, at each format change and at the
 * start of each processing call. Audio is copied from the bus into an interleaved work buffer,
 * processed there in place, and added back to the bus. The plug-in owns the core and replaces it
 * when the sample rate changes.
 */
#include "Effects/BassMax.h"

#include <algorithm>

#include "Effects/BuiltinEffectIO.h"

namespace {

// The rate the first core is built for; FormatChange swaps that core if the real rate differs.
constexpr float kConstructionRate = 44100.0f;

// SyncCore copies these by index, so a change of order here needs the same change there and in
// MakePreset.
constexpr QUEXParamInfo kBassMaxParams[kBassMax_Params] = {
    {"Compression (ratio)", kUnitNone, 0.0f, 10.0f, 0.0f, 10.0f, 0.0f, 0, nullptr},
    {"Harmonics (%)", kUnitPercent, 0.0f, 200.0f, 0.0f, 200.0f, 100.0f, 0, nullptr},
    {"Crossover (Hz)", kUnitHertz, 40.0f, 400.0f, 40.0f, 400.0f, 100.0f, 0, nullptr},
    {"Low Cut (Hz)", kUnitHertz, 5.0f, 200.0f, 5.0f, 200.0f, 5.0f, 0, nullptr},
    {"Resonance (dB)", kUnitDecibel, 1.0f, 20.0f, 1.0f, 20.0f, 2.0f, 0, nullptr},
    {"Mix (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 50.0f, 0, nullptr},
    {"Odd Harmonics (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 0.0f, 0, nullptr},
};

using BassMaxPreset = BuiltinFactoryPreset<kBassMax_Params>;
using State = QUEXRuroVudoriParamState;

// Every preset shares all but its first four values.
constexpr BassMaxPreset MakePreset(const char* name, State compression, State harmonics,
                            State crossover, State lowCut) {
  // The states follow parameter order: the four arguments fill indexes 0 to 3, the shared values 4
  // to 6.
  return BassMaxPreset{name,
                {{compression, harmonics, crossover, lowCut, {4.0f, 1.0f, 5.0f, 2},
                  {70.0f, 0.0f, 100.0f, 0}, {70.0f, 0.0f, 100.0f, 0}}},
                0.5f,
                0.5f,
                1.0f};
}

// "Subtle Bass Enhancement" raises quiet passages by at most the Compression's 10 dB.
constexpr BassMaxPreset kBassMaxPresets[] = {
    MakePreset("Ultra Low End Punch", {1.0f, 0.0f, 5.0f, 0}, {100.0f, 0.0f, 100.0f, 1},
               {50.0f, 40.0f, 60.0f, 2}, {40.0f, 20.0f, 40.0f, 0}),
    MakePreset("Cheap Multimedia Speakers", {1.0f, 0.0f, 5.0f, 0}, {100.0f, 0.0f, 100.0f, 1},
               {100.0f, 50.0f, 150.0f, 2}, {80.0f, 40.0f, 100.0f, 0}),
    MakePreset("Multimedia Speakers + Sub", {1.0f, 0.0f, 5.0f, 0}, {80.0f, 0.0f, 100.0f, 1},
               {70.0f, 40.0f, 100.0f, 2}, {30.0f, 5.0f, 80.0f, 0}),
    MakePreset("Low Rider", {1.0f, 0.0f, 10.0f, 0}, {100.0f, 0.0f, 100.0f, 1},
               {70.0f, 40.0f, 100.0f, 2}, {40.0f, 5.0f, 80.0f, 0}),
    MakePreset("Extreme Bass Enhancement", {3.0f, 0.0f, 10.0f, 0}, {120.0f, 0.0f, 200.0f, 1},
               {80.0f, 40.0f, 100.0f, 2}, {5.0f, 5.0f, 80.0f, 0}),
    MakePreset("Moderate Bass Enhancement", {3.0f, 0.0f, 10.0f, 0}, {100.0f, 0.0f, 100.0f, 1},
               {80.0f, 40.0f, 100.0f, 2}, {5.0f, 5.0f, 80.0f, 0}),
    MakePreset("Subtle Bass Enhancement", {10.0f, 0.0f, 10.0f, 0}, {100.0f, 0.0f, 100.0f, 1},
               {70.0f, 40.0f, 100.0f, 2}, {5.0f, 5.0f, 80.0f, 0}),
};

constexpr BuiltinEffectDescription<kBassMax_Params> kBassMaxDescription{
    "Bass Maximizer", "kBassMax_Params", kBassMaxParams, kBassMaxPresets};

}  // namespace

BassMaxPlugin::BassMaxPlugin(const BassMaxPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, pluginClass->GetDescription()),
      fCore(std::make_unique<DSPMBassMax>(kConstructionRate)),
      fCoreRate(kConstructionRate) {
  SetParamValue(6, 1.0f);
}

void BassMaxPlugin::SyncCore() {
  const auto p = HeldParams();
  // Relaxed stores make each value atomic on its own but give no order between them, so a reader
  // on another thread could see some new values beside old ones.
  fCore->fCompression.store(p[0], std::memory_order_relaxed);
  fCore->fHarmonics.store(p[1], std::memory_order_relaxed);
  fCore->fCrossover.store(p[2], std::memory_order_relaxed);
  fCore->fLowCut.store(p[3], std::memory_order_relaxed);
  fCore->fResonance.store(p[4], std::memory_order_relaxed);
  fCore->fMix.store(p[5], std::memory_order_relaxed);
  // A percentage used as a switch: 49.9 selects the asymmetric curve, 50 the odd one.
  fCore->fCurveSelect.store(p[6] >= 50.0f ? kOddCurve : kAsymmetricCurve,
                            std::memory_order_relaxed);
}

bool BassMaxPlugin::FormatChange() {
  // The core derives its filters and release from the rate it is built with, so a new
  // rate needs a new core; at the same rate the designs are refreshed and the history
  // cleared.
  if (!(fSampleRate > 0.0f)) {
    // A rate that is zero, negative or NaN leaves the present core and its history untouched, and
    // still reports success.
    return true;
  }
  if (fCoreRate != fSampleRate) {
    fCore = std::make_unique<DSPMBassMax>(fSampleRate);
    fCoreRate = fSampleRate;
  }
  // A core just built has not yet received the held parameters, so they go in before Reset.
  SyncCore();
  fCore->Reset();
  return true;
}

void BassMaxPlugin::ProcessFramesAdd(long n) {
  if (n <= 0) {
    return;
  }
  // Parameters are read once per call, so a change is heard from the next call on, not in the
  // middle of one.
  SyncCore();
  const BuiltinBus bus(*this);
  // Long calls are cut into pieces of at most kBlock frames, and the last piece takes what
  // remains. The same core handles them in order, so its history runs on from piece to piece.
  for (long first = 0; first < n; first += kBlock) {
    const long len = std::min(kBlock, n - first);
    for (long i = 0; i < len; ++i) {
      // Left goes to even slots and right to odd ones: frame 3 of a piece sits in fWork[6] and
      // fWork[7].
      fWork[2 * i] = bus.Left(first + i);
      fWork[2 * i + 1] = bus.Right(first + i);
    }
    // Input and output are the same array, so the dry samples in fWork are overwritten by the
    // result.
    fCore->ProcessStereo(fWork, fWork, static_cast<int>(len));
    for (long i = 0; i < len; ++i) {
      bus.Add(first + i, fWork[2 * i], fWork[2 * i + 1]);
    }
  }
}

BassMaxPluginClass::BassMaxPluginClass() : BuiltinEffectClass(kBassMaxDescription) {}
