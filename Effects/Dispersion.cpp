/*
 * Feeds audio through a spectral core in blocks of at most 512 frames, using two work buffers that
 * swap roles. A format change builds the core; until then reset, parameter transfer and processing
 * do nothing. Each processing call first passes the parameters to the core, then for each block
 * gathers input into the current buffer, lets the core write to the other one, swaps them and adds
 * the result to the output.
 */
#include "Effects/Dispersion.h"

#include <algorithm>

namespace {

constexpr int kFFTOrder = 10;
constexpr int kDelayOrder = 20;

constexpr QUEXParamInfo kDispersionParams[kDispersion_Params] = {
    {"High Freq Delay (ms)", kUnitMillisecond, 0.0f, 4000.0f, 0.0f, 4000.0f, 0.0f, 0, nullptr},
    {"Low Freq Delay (ms)", kUnitMillisecond, 0.0f, 4000.0f, 0.0f, 4000.0f, 100.0f, 0, nullptr},
    {"Feedback (%)", kUnitPercent, -100.0f, 100.0f, -100.0f, 100.0f, 0.0f, 0, nullptr},
    {"Mix", kUnitPercent, -100.0f, 100.0f, -100.0f, 100.0f, 0.0f, 0, nullptr},
};

using DispersionPreset = BuiltinFactoryPreset<kDispersion_Params>;

// "Chirp Sweep" sweeps its feedback over the whole positive range on the vertical axis.
constexpr DispersionPreset kDispersionPresets[] = {
    {"Short Feedback Chirp",
     {{{0.0f, 0.0f, 10.0f, 0}, {100.0f, 0.0f, 100.0f, 0}, {0.0f, 0.0f, 90.0f, 1},
       {100.0f, 0.0f, 100.0f, 2}}},
     0.0f, 1.0f, 1.0f},
    {"Chirp Sweep",
     {{{0.0f, 0.0f, 200.0f, 1}, {200.0f, 0.0f, 200.0f, 2}, {100.0f, 0.0f, 100.0f, 2},
       {100.0f, 0.0f, 100.0f, 0}}},
     0.0f, 1.0f, 1.0f},
    {"Singing Steel Drum",
     {{{1000.0f, 0.0f, 1000.0f, 2}, {0.0f, 0.0f, 100.0f, 1}, {90.0f, 0.0f, 100.0f, 0},
       {50.0f, 0.0f, 100.0f, 0}}},
     0.0f, 1.0f, 1.0f},
    {"Close Space",
     {{{4000.0f, 0.0f, 4000.0f, 2}, {0.0f, 0.0f, 4000.0f, 1}, {90.0f, 0.0f, 100.0f, 0},
       {100.0f, 0.0f, 100.0f, 0}}},
     0.0f, 1.0f, 1.0f},
    {"Full Feedback Sweep",
     {{{4000.0f, 0.0f, 4000.0f, 1}, {4000.0f, 0.0f, 4000.0f, 2}, {90.0f, 0.0f, 90.0f, 0},
       {100.0f, 0.0f, 100.0f, 0}}},
     1.0f, 1.0f, 1.0f},
};

constexpr BuiltinEffectDescription<kDispersion_Params> kDispersionDescription{
    "Dispersion", "kDispersion_Params", kDispersionParams, kDispersionPresets};

}  // namespace

DispersionPlugin::DispersionPlugin(const DispersionPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, pluginClass->GetDescription()) {
  // Starts the high-frequency delay at 10 ms and the mix at 100%, where the parameter table gives
  // 0 for both.
  SetParamValue(0, 10.0f);
  SetParamValue(3, 100.0f);
}

// Replaces the core outright, so audio still held in the old one is dropped. The parameters are
// copied again because the new core has not received them yet.
bool DispersionPlugin::FormatChange() {
  fCurrent = 0;
  fCore = std::make_unique<DSPMDispersion>();
  fCore->Init(fSampleRate, kFFTOrder, kDelayOrder);
  SyncSubModulesFromParamCache();
  return true;
}

void DispersionPlugin::Reset() {
  if (fCore) {
    fCore->Reset();
  }
}

// Converts percentages to factors; a feedback of 100% becomes 1.0 and is then held at 0.99.
// Relaxed stores make each value atomic but do not order them, so a concurrent reader may see a
// new value beside an old one.
void DispersionPlugin::SyncSubModulesFromParamCache() {
  if (!fCore) {
    return;
  }
  const auto p = HeldParams();
  fCore->fHighFreqDelay.store(p[0], std::memory_order_relaxed);
  fCore->fLowFreqDelay.store(p[1], std::memory_order_relaxed);
  fCore->fFeedback.store(std::clamp(p[2] * 0.01f, -kMaxFeedback, kMaxFeedback),
                         std::memory_order_relaxed);
  fCore->fMix.store(p[3] * 0.01f, std::memory_order_relaxed);
}

void DispersionPlugin::FillInput(long first, long len, int channels) {
  float* work = fWork[fCurrent];
  const float* in = fInBufferPtr[0];
  const long inChannels = fNbInChannels[0];
  if (inChannels == channels) {
    std::copy_n(in + first * channels, len * channels, work);
    return;
  }
  // The layouts differ only when stereo input meets mono processing, so the two channels are
  // averaged; halving the sum keeps two equal full-scale channels at full scale.
  for (long i = 0; i < len; ++i) {
    work[i] = (in[2 * (first + i)] + in[2 * (first + i) + 1]) * 0.5f;
  }
}

void DispersionPlugin::AddOutput(long first, long len, int channels) {
  const float* result = fWork[fCurrent];
  float* out = fOutBufferPtr[0];
  if (fNbOutChannels[0] == channels) {
    for (long i = 0; i < len * channels; ++i) {
      out[first * channels + i] += result[i];
    }
    return;
  }
  // A mono result for a stereo output goes to both channels at full level.
  for (long i = 0; i < len; ++i) {
    out[2 * (first + i)] += result[i];
    out[2 * (first + i) + 1] += result[i];
  }
}

void DispersionPlugin::ProcessFramesAdd(long n) {
  // Comes before the frame check, so even a call with no frames passes parameter changes on.
  SyncSubModulesFromParamCache();
  if (n <= 0 || !fCore) {
    return;
  }
  // Stereo processing needs two channels on both sides; with mono at either end one channel is
  // processed.
  const int channels = fNbInChannels[0] == 2 && fNbOutChannels[0] == 2 ? 2 : 1;
  for (long first = 0; first < n; first += kBlock) {
    const long len = std::min(kBlock, n - first);
    FillInput(first, len, channels);
    float* from = fWork[fCurrent];
    float* to = fWork[1 - fCurrent];
    if (channels == 2) {
      fCore->ProcessStereo(from, to, static_cast<int>(len));
    } else {
      fCore->ProcessMono(from, to, static_cast<int>(len));
    }
    // The swap must sit between the core and AddOutput, which reads the buffer fCurrent names. The
    // next FillInput then overwrites that buffer, whose content has already been added.
    fCurrent = 1 - fCurrent;
    AddOutput(first, len, channels);
  }
}

DispersionPluginClass::DispersionPluginClass() : BuiltinEffectClass(kDispersionDescription) {}
