/*
 * Builds the replacing and bypassable forms of processing on an effect's ProcessFramesAdd. For
 * each block, ProtectedProcessFramesOverwrite compares the requested bypass with the previous
 * block's and then copies the dry input, processes, or processes and crossfades. The owner must
 * have set the buffer pointers and channel counts first; samples are interleaved, so a bus holds
 * channels times n floats.
 */
#include "Source/QUEX/VQUEXPlugin.h"

#include <algorithm>
#include <cassert>

#include "Source/QUEX/VQUEXPluginClass.h"

VQUEXPlugin::VQUEXPlugin(const VQUEXPluginClass* pluginClass) : fPluginClass(pluginClass) {}

VQUEXPlugin::~VQUEXPlugin() = default;

bool VQUEXPlugin::FormatChange() { return true; }

void VQUEXPlugin::Reset() {}

long VQUEXPlugin::NbInputBuses() const {
  // A class may declare any number of buses, but the per-bus arrays hold four, so the clamp keeps
  // every loop over them in range.
  return std::clamp(fPluginClass->GetNbAudioInputs(), 0L, static_cast<long>(kMaxBuses));
}

long VQUEXPlugin::NbOutputBuses() const {
  return std::clamp(fPluginClass->GetNbAudioOutputs(), 0L, static_cast<long>(kMaxBuses));
}

void VQUEXPlugin::OutputBuffersClear(long n) {
  if (n <= 0) {
    return;
  }
  const long buses = NbOutputBuses();
  for (long k = 0; k < buses; ++k) {
    std::fill_n(fOutBufferPtr[k], static_cast<long>(fNbOutChannels[k]) * n, 0.0f);
  }
}

void VQUEXPlugin::ProcessFramesOverwrite(long n) {
  // The output is cleared before the input is read, so a shared buffer would lose its input.
  assert(fInBufferPtr[0] != fOutBufferPtr[0]);
  OutputBuffersClear(n);
  ProcessFramesAdd(n);
}

void VQUEXPlugin::ProtectedProcessFramesAdd(long n) { ProcessFramesAdd(n); }

void VQUEXPlugin::ProtectedProcessFramesOverwrite(long n) {
  // An empty block leaves fPrevByPass alone, so a pending bypass change still fades in the next
  // real block; it also keeps n = 0 out of the division below.
  if (n <= 0) {
    return;
  }
  // Read once so that a change from the interface thread lands at a block boundary.
  const bool byPass = fByPass.load(std::memory_order_relaxed);
  if (byPass && fPrevByPass) {
    CopyInputToOutput(n);
  } else {
    ProcessFramesOverwrite(n);
    if (byPass != fPrevByPass) {
      // With n = 4 the step is 0.25: the dry gain runs 0, 0.25, 0.5, 0.75 when bypass turns on and
      // 1, 0.75, 0.5, 0.25 when it turns off. The next block supplies the end value.
      const float step = 1.0f / static_cast<float>(n);
      if (byPass) {
        CrossfadeInputOutput(n, 0.0f, step);
      } else {
        CrossfadeInputOutput(n, 1.0f, -step);
      }
    }
  }
  fPrevByPass = byPass;
}

// The held-bypass case: the dry input exactly, whatever the output buffer held before
// (a crossfade with gain 1 would carry a stale NaN or infinity of the output through).
void VQUEXPlugin::CopyInputToOutput(long n) {
  const long shared = std::min(NbInputBuses(), NbOutputBuses());
  for (long k = 0; k < shared; ++k) {
    assert(fNbInChannels[k] == fNbOutChannels[k]);
    std::copy_n(fInBufferPtr[k], static_cast<long>(fNbOutChannels[k]) * n, fOutBufferPtr[k]);
  }
  for (long k = shared; k < NbOutputBuses(); ++k) {
    std::fill_n(fOutBufferPtr[k], static_cast<long>(fNbOutChannels[k]) * n, 0.0f);
  }
}

void VQUEXPlugin::CrossfadeInputOutput(long n, float g0, float step) {
  const long shared = std::min(NbInputBuses(), NbOutputBuses());
  for (long k = 0; k < shared; ++k) {
    assert(fNbInChannels[k] == fNbOutChannels[k]);
    const int32_t channels = fNbOutChannels[k];
    const float* in = fInBufferPtr[k];
    float* out = fOutBufferPtr[k];
    float g = g0;
    for (long frame = 0; frame < n; ++frame) {
      for (int32_t c = 0; c < channels; ++c) {
        const long i = frame * channels + c;
        out[i] = in[i] * g + out[i] * (1.0f - g);
      }
      g += step;
    }
  }
  for (long k = shared; k < NbOutputBuses(); ++k) {
    const int32_t channels = fNbOutChannels[k];
    float* out = fOutBufferPtr[k];
    // An output bus with no matching input fades against silence, so its factor is the processed
    // signal's share, 1 - g.
    float factor = 1.0f - g0;
    for (long frame = 0; frame < n; ++frame) {
      for (int32_t c = 0; c < channels; ++c) {
        out[frame * channels + c] *= factor;
      }
      factor -= step;
    }
  }
}

// Relaxed order is enough because the flag publishes no other data.
void VQUEXPlugin::SetByPass(bool byPass) { fByPass.store(byPass, std::memory_order_relaxed); }

bool VQUEXPlugin::GetByPass() const { return fByPass.load(std::memory_order_relaxed); }

void VQUEXPlugin::IncrParamValue(long index, float delta) {
  SetParamValue(index, GetParamValue(index) + delta);
}
