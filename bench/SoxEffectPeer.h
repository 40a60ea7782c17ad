#pragma once

// One effect of libsox driven in-process through its handler, without a chain or files,
// for benchmarks that run it beside our effects. Effects that handle all channels at once
// get one flow over interleaved samples; others get one flow per channel.

#include <sox.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

class SoxEffectPeer {
 public:
  SoxEffectPeer(const char* name, std::vector<std::string> options, double rate, unsigned channels, size_t block)
      : fBlock(block)
  {
    static const bool initialised = sox_init() == SOX_SUCCESS;
    // Errors only: the options here are chosen, not typed, and need no advice.
    sox_get_globals()->verbosity = 1;
    if (!initialised) {
      fError = "sox_init failed";
      return;
    }
    const sox_effect_handler_t* handler = sox_find_effect(name);
    if (handler == nullptr) {
      fError = std::string("libsox has no effect ") + name;
      return;
    }
    const bool allChannels = (handler->flags & SOX_EFF_MCHAN) != 0;
    fFlowChannels = allChannels ? channels : 1;
    const unsigned flows = allChannels ? 1 : channels;
    std::vector<char*> argv;
    for (std::string& option : options) {
      argv.push_back(option.data());
    }
    for (unsigned f = 0; f < flows; ++f) {
      sox_effect_t* effect = sox_create_effect(handler);
      if (sox_effect_options(effect, static_cast<int>(argv.size()), argv.data()) != SOX_SUCCESS) {
        fError = std::string("bad options for ") + name;
        sox_delete_effect(effect);
        return;
      }
      effect->in_signal = {rate, fFlowChannels, 32, SOX_UNSPEC, nullptr};
      effect->out_signal = effect->in_signal;
      effect->flows = 1;
      if (effect->handler.start(effect) != SOX_SUCCESS) {
        fError = std::string("cannot start ") + name;
        sox_delete_effect(effect);
        return;
      }
      fEffects.push_back(effect);
      fInputs.emplace_back(block * fFlowChannels, 0);
      fOutputs.emplace_back(block * fFlowChannels, 0);
    }
  }

  SoxEffectPeer(const SoxEffectPeer&) = delete;
  SoxEffectPeer& operator=(const SoxEffectPeer&) = delete;

  ~SoxEffectPeer()
  {
    for (sox_effect_t* effect : fEffects) {
      sox_delete_effect(effect);
    }
  }

  bool Ok() const { return fError.empty() && !fEffects.empty(); }
  const std::string& Error() const { return fError; }

  // Converts an interleaved float block into each flow's 32-bit samples.
  void Feed(const float* interleaved, unsigned channels)
  {
    for (size_t f = 0; f < fEffects.size(); ++f) {
      for (size_t t = 0; t < fBlock; ++t) {
        for (unsigned c = 0; c < fFlowChannels; ++c) {
          const float x = interleaved[t * channels + (fFlowChannels == 1 ? f : c)];
          fInputs[f][t * fFlowChannels + c] = static_cast<sox_sample_t>(std::lrint(x * 2147483647.0 * 0.5));
        }
      }
    }
  }

  void Run()
  {
    for (size_t f = 0; f < fEffects.size(); ++f) {
      size_t in = fBlock * fFlowChannels;
      size_t out = in;
      fEffects[f]->handler.flow(fEffects[f], fInputs[f].data(), fOutputs[f].data(), &in, &out);
    }
  }

 private:
  size_t fBlock;
  unsigned fFlowChannels = 1;
  std::vector<sox_effect_t*> fEffects;
  std::vector<std::vector<sox_sample_t>> fInputs;
  std::vector<std::vector<sox_sample_t>> fOutputs;
  std::string fError;
};
