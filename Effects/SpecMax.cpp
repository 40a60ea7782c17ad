/*
 * Feeds the spectral core and adds its result to the output buffers. FormatChange must build the
 * core first; until then the processing call returns without touching the output. Each processing
 * call copies the parameters into the core's atomics, cuts the frames into blocks and hands them
 * to ProcessBlock, which uses the two work buffers in alternation.
 */
#include "Effects/SpecMax.h"

#include <algorithm>

#include "Effects/BuiltinEffect.h"

namespace {

constexpr QUEXParamInfo kSpecMaxParams[kSpecMax_Params] = {
    {"Drive Gain (dB)", kUnitDecibel, -100.0f, 100.0f, -100.0f, 100.0f, 0.0f, 0, nullptr},
    {"Drive Slope (dB/oct)", kUnitDecibel, -100.0f, 100.0f, -100.0f, 100.0f, 0.0f, 0, nullptr},
    {"Post Slope (dB/oct)", kUnitDecibel, -100.0f, 100.0f, -100.0f, 100.0f, 0.0f, 0, nullptr},
    {"Post Gain (dB)", kUnitDecibel, -100.0f, 100.0f, -100.0f, 100.0f, 0.0f, 0, nullptr},
    {"Mix (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 50.0f, 0, nullptr},
};

constexpr BuiltinFactoryPreset<kSpecMax_Params> kSpecMaxPresets[] = {
    {"Subtle Enhance",
     {{{10, 0, 10, 2}, {3, -3, 3, 1}, {0, 3, 0, 1}, {-10, 0, -10, 2}, {100, 0, 100, 0}}}, 1.0f,
     1.0f, 1.0f},
    {"Re-esser",
     {{{20, 0, 20, 0}, {5, 3, 6, 2}, {2.5f, 1.5f, 3, 2}, {-16, 0, -25, 2}, {48.94737f, 0, 100, 1}}},
     0.489474f, 0.671329f, 1.0f},
    {"20dB Squash",
     {{{-10, -10, 20, 2}, {5, 5, -5, 1}, {-5, -5, 5, 1}, {10, 10, -10, 2}, {100, 0, 100, 0}}},
     0.0f, 0.0f, 1.0f},
    {"50dB Squash",
     {{{25.174826f, 0, 50, 2}, {3, -3, 3, 1}, {0, 3, 0, 1}, {-15, 0, -30, 2}, {100, 0, 100, 0}}},
     1.0f, 0.503497f, 1.0f},
    {"100dB Side Lobe Disintegration",
     {{{0, 0, 100, 2}, {6, 3, 6, 1}, {0, 3, 0, 0}, {0, 0, -40, 2}, {100, 0, 100, 0}}}, 1.0f, 0.0f,
     1.0f},
};

constexpr BuiltinEffectDescription<kSpecMax_Params> kSpecMaxDescription{
    "Spectral Distortion", "kSpecMax_Params", kSpecMaxParams, kSpecMaxPresets};

}  // namespace

SpecMaxPlugin::SpecMaxPlugin(const SpecMaxPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, kSpecMaxDescription) {
  for (long i = 0; i < 4; ++i) {
    SetParamValue(i, 0.0f);
  }
  // Starts fully wet, although the table's default is 50.
  SetParamValue(4, 100.0f);
}

void SpecMaxPlugin::SyncSubModulesFromParamCache() {
  // Passed as they are inside their absolute ranges; beyond them (or NaN) held at the ends,
  // so that the core's gains stay finite and the dry share stays within [0, 1].
  const auto p = Params();
  // Needs an existing core, which both callers make sure of. Relaxed stores keep each value whole
  // but set no order among the five.
  fCore->fDriveGain.store(BuiltinClamp(p[0], -100.0f, 100.0f), std::memory_order_relaxed);
  fCore->fPostGain.store(BuiltinClamp(p[3], -100.0f, 100.0f), std::memory_order_relaxed);
  fCore->fDriveSlope.store(BuiltinClamp(p[1], -100.0f, 100.0f), std::memory_order_relaxed);
  fCore->fPostSlope.store(BuiltinClamp(p[2], -100.0f, 100.0f), std::memory_order_relaxed);
  // The core takes the dry share, so the percentage is turned round: a Mix of 75 gives 0.25.
  fCore->fDryProportion.store(1.0f - 0.01f * BuiltinClamp(p[4], 0.0f, 100.0f),
                              std::memory_order_relaxed);
}

bool SpecMaxPlugin::FormatChange() {
  fSelected = 0;
  fCore.reset();
  // fCore is set only once Init has returned, so an exception on the way leaves it null and
  // processing idle.
  auto core = std::make_unique<DSPMSpecMax>();
  core->Init(fSampleRate, kFrameOrder);
  fCore = std::move(core);
  SyncSubModulesFromParamCache();
  return true;
}

void SpecMaxPlugin::Reset() {
  if (fCore) {
    fCore->Reset();
  }
}

// Takes m of at most kBlock, since each work buffer holds 2 × kBlock floats. Only two channels in
// and two out run as interleaved stereo. The other pairings run mono: stereo input is averaged
// first (0.2 and 0.6 give 0.4), and a stereo output gets the same result on both channels.
void SpecMaxPlugin::ProcessBlock(const float* in, int inChannels, float* out, int outChannels,
                                 long m, bool stereo) {
  float* source = fBuffers[fSelected].data();
  float* result = fBuffers[1 - fSelected].data();
  if (inChannels == 2 && !stereo) {
    for (long i = 0; i < m; ++i) {
      source[i] = 0.5f * (in[2 * i] + in[2 * i + 1]);
    }
  } else {
    std::copy(in, in + m * inChannels, source);
  }
  if (stereo) {
    fCore->ProcessStereo(source, result, static_cast<int>(m));
  } else {
    fCore->ProcessMono(source, result, static_cast<int>(m));
  }
  // The buffer holding this result becomes the next block's source; result itself still points at
  // the samples added below.
  fSelected = 1 - fSelected;
  if (outChannels == 2 && !stereo) {
    for (long i = 0; i < m; ++i) {
      out[2 * i] += result[i];
      out[2 * i + 1] += result[i];
    }
  } else {
    for (long i = 0; i < m * outChannels; ++i) {
      out[i] += result[i];
    }
  }
}

void SpecMaxPlugin::ProcessFramesAdd(long n) {
  if (!fCore) {
    return;
  }
  // Done before the check on n, so parameter changes reach the core even when there are no frames.
  SyncSubModulesFromParamCache();
  if (n <= 0) {
    return;
  }
  const int inChannels = fNbInChannels[0] == 1 ? 1 : 2;
  const int outChannels = fNbOutChannels[0] == 1 ? 1 : 2;
  const bool stereo = inChannels == 2 && outChannels == 2;
  // For n = 1200 the blocks are 512, 512 and 176 frames.
  for (long start = 0; start < n; start += kBlock) {
    ProcessBlock(fInBufferPtr[0] + start * inChannels, inChannels,
                 fOutBufferPtr[0] + start * outChannels, outChannels,
                 std::min(kBlock, n - start), stereo);
  }
}

SpecMaxPluginClass::SpecMaxPluginClass() : BuiltinEffectClass(kSpecMaxDescription) {}
