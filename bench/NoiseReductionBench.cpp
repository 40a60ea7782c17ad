// Speed of the noise-reduction plug-in: stereo at 48 kHz in 512-frame blocks, as a
// real-time factor ("x_realtime": seconds of audio processed per second), beside sox's
// spectral noise reducer (`noisered`, its profile taken by `noiseprof` from the same noise)
// driven in-process through libsox on the same input. "ratio_vs_sox_noisered" is our time
// per block over sox's (below 1 is faster). A peer that cannot be set up is an error.
//
//   AllStages       every stage on: rumble, hum, pop, noise reduction, enhancement
//   NoiseOnly       only the spectral noise reducer, the work sox's noisered does

#include <benchmark/benchmark.h>
#include <sox.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Effects/ZeptorPro.h"
#include "Source/QUEX/QUEXRuroVudoriPreset.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr long kBlock = 512;
constexpr long kInputBlocks = 400;  // a little over four seconds, run round and round
constexpr int64_t kRatioBlocks = 2000;

// Hiss with a 60 Hz hum and a tune on top, stereo.
std::vector<float> NoisyTune() {
  std::mt19937 generator(17);
  std::normal_distribution<float> gauss(0.0f, 0.03f);
  std::vector<float> samples(kInputBlocks * kBlock * 2);
  for (size_t i = 0; i < samples.size() / 2; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double tune = 0.3 * std::sin(2.0 * M_PI * 440.0 * t) * (0.5 + 0.5 * std::sin(2.0 * M_PI * 0.7 * t));
    const double hum = 0.05 * std::sin(2.0 * M_PI * 60.0 * t);
    samples[2 * i] = static_cast<float>(tune + hum) + gauss(generator);
    samples[2 * i + 1] = static_cast<float>(0.8 * tune + hum) + gauss(generator);
  }
  return samples;
}

template <typename F>
double NanosecondsPerCall(F&& f, int64_t calls) {
  const auto start = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < calls; ++i) {
    f();
  }
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(end - start).count() / static_cast<double>(calls);
}

struct Ours {
  Ours(const std::vector<float>& source, bool allStages) : input(source), output(kBlock * 2) {
    plugin.reset(pluginClass.CreatePlugin());
    plugin->fSampleRate = kRate;
    plugin->fMaxFramesPerCall = kBlock;
    plugin->FormatChange();
    // "Vinyl + 60Hz + Mild Enhance" turns every stage on.
    std::unique_ptr<QUEXRuroVudoriPreset> preset(pluginClass.CreatePresetFromFactoryPreset(1));
    for (long i = 0; i < kZeptorPro_Params; ++i) {
      plugin->SetParamValue(i, preset->GetParamValue(i));
    }
    if (!allStages) {
      for (long index : {kZeptorRumbleEnable, kZeptorHumEnable, kZeptorPopEnable, kZeptorEnhancementEnable}) {
        plugin->SetParamValue(index, 0.0f);
      }
    }
    plugin->fOutBufferPtr[0] = output.data();
    plugin->fNbInChannels[0] = plugin->fNbOutChannels[0] = 2;
  }

  void Block() {
    plugin->fInBufferPtr[0] = input.data() + next * kBlock * 2;
    next = (next + 1) % kInputBlocks;
    plugin->ProcessFramesOverwrite(kBlock);
    benchmark::DoNotOptimize(output.data());
  }

  ZeptorProPluginClass pluginClass;
  std::vector<float> input;
  std::vector<float> output;
  std::unique_ptr<VQUEXPlugin> plugin;
  long next = 0;
};

// One libsox effect over interleaved stereo, driven in-process through its handler.
// noisered hands back half a 2048-sample window per channel at once, so the output
// buffer has room for that much beside one block.
class SoxStereoEffect {
 public:
  SoxStereoEffect(const char* name, std::vector<std::string> options) {
    static const bool initialised = sox_init() == SOX_SUCCESS;
    sox_get_globals()->verbosity = 1;
    const sox_effect_handler_t* handler = initialised ? sox_find_effect(name) : nullptr;
    if (handler == nullptr) {
      fError = std::string("libsox has no effect ") + name;
      return;
    }
    std::vector<char*> argv;
    for (std::string& option : options) {
      argv.push_back(option.data());
    }
    fEffect = sox_create_effect(handler);
    if (sox_effect_options(fEffect, static_cast<int>(argv.size()), argv.data()) != SOX_SUCCESS) {
      fError = std::string("bad options for ") + name;
      return;
    }
    fEffect->in_signal = {kRate, 2, 32, SOX_UNSPEC, nullptr};
    fEffect->out_signal = fEffect->in_signal;
    fEffect->flows = 1;
    if (fEffect->handler.start(fEffect) != SOX_SUCCESS) {
      fError = std::string("cannot start ") + name;
      return;
    }
    fStarted = true;
  }
  SoxStereoEffect(const SoxStereoEffect&) = delete;
  SoxStereoEffect& operator=(const SoxStereoEffect&) = delete;
  ~SoxStereoEffect() {
    if (fEffect == nullptr) {
      return;
    }
    // Stopping is what makes noiseprof write its profile.
    if (fStarted) {
      fEffect->handler.stop(fEffect);
    }
    fEffect->handler.kill(fEffect);
    free(fEffect->priv);
    free(fEffect);
  }

  const std::string& Error() const { return fError; }

  // One block of interleaved stereo floats in, whatever the effect hands back out.
  void Run(const float* interleaved) {
    for (size_t i = 0; i < fInput.size(); ++i) {
      fInput[i] = static_cast<sox_sample_t>(std::lrint(interleaved[i] * 1073741823.5));
    }
    size_t in = fInput.size();
    size_t out = fOutput.size();
    fEffect->handler.flow(fEffect, fInput.data(), fOutput.data(), &in, &out);
    benchmark::DoNotOptimize(fOutput.data());
  }

 private:
  sox_effect_t* fEffect = nullptr;
  bool fStarted = false;
  std::string fError;
  std::vector<sox_sample_t> fInput = std::vector<sox_sample_t>(kBlock * 2);
  std::vector<sox_sample_t> fOutput = std::vector<sox_sample_t>(4096 * 2);
};

// sox's noise reducer with a profile that noiseprof takes from a second of the same hiss.
struct SoxNoisered {
  explicit SoxNoisered(const std::vector<float>& source) : input(source) {
    char folder[] = "/tmp/strovane-nr-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
      error = "cannot make a temporary folder";
      return;
    }
    const std::string profile = std::string(folder) + "/profile";
    {
      SoxStereoEffect profiler("noiseprof", {profile});
      error = profiler.Error();
      std::mt19937 generator(23);
      std::normal_distribution<float> gauss(0.0f, 0.03f);
      std::vector<float> hiss(kBlock * 2);
      for (int b = 0; error.empty() && b < 100; ++b) {
        for (float& s : hiss) {
          s = gauss(generator);
        }
        profiler.Run(hiss.data());
      }
    }
    if (error.empty()) {
      reducer = std::make_unique<SoxStereoEffect>("noisered", std::vector<std::string>{profile, "0.21"});
      error = reducer->Error();
    }
    unlink(profile.c_str());
    rmdir(folder);
  }

  void Block() {
    reducer->Run(input.data() + next * kBlock * 2);
    next = (next + 1) % kInputBlocks;
  }

  std::vector<float> input;
  std::unique_ptr<SoxStereoEffect> reducer;
  std::string error;
  long next = 0;
};

void Run(benchmark::State& state, bool allStages) {
  const std::vector<float> input = NoisyTune();
  Ours ours(input, allStages);
  SoxNoisered sox(input);
  if (!sox.error.empty()) {
    state.SkipWithError(sox.error.c_str());
    return;
  }
  for (auto _ : state) {
    ours.Block();
  }
  const double ourNs = NanosecondsPerCall([&] { ours.Block(); }, kRatioBlocks);
  const double soxNs = NanosecondsPerCall([&] { sox.Block(); }, kRatioBlocks);
  const double blockSeconds = static_cast<double>(kBlock) / kRate;
  state.SetItemsProcessed(state.iterations() * kBlock);
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * blockSeconds, benchmark::Counter::kIsRate);
  state.counters["sox_x_realtime"] = blockSeconds * 1e9 / soxNs;
  state.counters["ratio_vs_sox_noisered"] = ourNs / soxNs;
}

void AllStages(benchmark::State& state) { Run(state, true); }
void NoiseOnly(benchmark::State& state) { Run(state, false); }

}  // namespace

BENCHMARK(AllStages)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(NoiseOnly)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
