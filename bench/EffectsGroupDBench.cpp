// Speed of the delay and dynamics effects: stereo at 48 kHz in 512-frame blocks, as a
// real-time factor ("x_realtime": seconds of audio processed per second), beside their
// nearest peers run on the same input in the same process. "ratio_vs_<peer>" is our time
// per block over the peer's (below 1 is faster). A peer that cannot be loaded is an error.
//
// Peers matched to each effect:
//   Single Delay     sox echo (one tap)            swh delay_l (linear-interpolating line)
//   Multi Delay      sox echo (three taps)         tap_stereo_echo
//   GranuDelay       sox echos (feedback chain)    swh fadDelay (fractional line, feedback)
//   Limiter          sox compand (look-ahead)      swh fastLookaheadLimiter, tap_limiter
//   Noise Gate       sox compand (gate curve)      swh gate, caps Noisegate
//   Stereo Dynamics  sox vol                       swh amp

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Effects/GranDelay.h"
#include "Effects/Limiter.h"
#include "Effects/MultiDelay.h"
#include "Effects/SingleDelay.h"
#include "Effects/StereoDyn.h"
#include "bench/EffectBenchSupport.h"
#include "bench/LadspaPeer.h"
#include "bench/SoxEffectPeer.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr long kBlock = 512;
// Blocks each side runs for the ratio: about 21 s of audio.
constexpr int64_t kRatioBlocks = 2000;

std::vector<float> Noise(size_t count)
{
  std::mt19937 generator(5);
  std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
  std::vector<float> samples(count);
  for (float& s : samples) {
    s = uniform(generator);
  }
  return samples;
}

template <typename F>
double NanosecondsPerCall(F&& f, int64_t calls)
{
  const auto start = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < calls; ++i) {
    f();
  }
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(end - start).count() / static_cast<double>(calls);
}

// One of our effects set up as the engine sets one up, with a factory preset applied.
struct OurEffect {
  OurEffect(const VQUEXPluginClass& pluginClass, long preset) : input(Noise(kBlock * 2)), output(kBlock * 2)
  {
    plugin = effect_bench::MakeEffect(pluginClass, kRate, kBlock, preset);
    plugin->fInBufferPtr[0] = input.data();
    plugin->fOutBufferPtr[0] = output.data();
  }

  void Block()
  {
    plugin->ProcessFramesOverwrite(kBlock);
    benchmark::DoNotOptimize(output.data());
  }

  std::unique_ptr<VQUEXPlugin> plugin;
  std::vector<float> input, output;
};

struct LadspaSpec {
  const char* file;
  const char* label;
  const char* counter;
  std::vector<std::pair<const char*, float>> controls;
};

struct SoxSpec {
  const char* name;
  std::vector<std::string> options;
  const char* counter;
};

// Runs ours in the timed loop, then ours and every peer for kRatioBlocks blocks each.
void RunBeside(benchmark::State& state, const VQUEXPluginClass& pluginClass, long preset,
               const std::vector<SoxSpec>& soxPeers, const std::vector<LadspaSpec>& ladspaPeers)
{
  OurEffect ours(pluginClass, preset);
  std::vector<std::pair<std::string, std::function<void()>>> peers;
  std::vector<std::unique_ptr<SoxEffectPeer>> sox;
  std::vector<std::vector<std::unique_ptr<LadspaPeer>>> ladspa;
  // The peers' closures hold on to these elements, which must not move.
  ladspa.reserve(ladspaPeers.size());
  for (const SoxSpec& spec : soxPeers) {
    auto& peer = sox.emplace_back(std::make_unique<SoxEffectPeer>(spec.name, spec.options, kRate, 2, kBlock));
    if (!peer->Ok()) {
      state.SkipWithError(peer->Error().c_str());
      return;
    }
    peer->Feed(ours.input.data(), 2);
    peers.emplace_back(spec.counter, [p = peer.get()] { p->Run(); });
  }
  for (const LadspaSpec& spec : ladspaPeers) {
    auto& instances = ladspa.emplace_back();
    // A mono plug-in runs once per channel; a stereo one once.
    instances.push_back(std::make_unique<LadspaPeer>(LadspaPeer::Library(spec.file), spec.label, kRate, kBlock));
    if (instances[0]->Ok() && instances[0]->NbInputs() == 1) {
      instances.push_back(std::make_unique<LadspaPeer>(LadspaPeer::Library(spec.file), spec.label, kRate, kBlock));
    }
    for (size_t channel = 0; channel < instances.size(); ++channel) {
      LadspaPeer& peer = *instances[channel];
      bool ok = peer.Ok();
      for (const auto& [name, value] : spec.controls) {
        ok = ok && peer.Set(name, value);
      }
      if (!ok) {
        state.SkipWithError(peer.Error().c_str());
        return;
      }
      for (size_t i = 0; i < peer.NbInputs(); ++i) {
        peer.Feed(i, ours.input.data(), 2, static_cast<int>(instances.size() == 1 ? i : channel));
      }
    }
    peers.emplace_back(spec.counter, [&instances] {
      for (auto& peer : instances) {
        peer->Run();
        benchmark::DoNotOptimize(peer->Output(0));
      }
    });
  }
  for (auto _ : state) {
    ours.Block();
  }
  const double blockSeconds = static_cast<double>(kBlock) / kRate;
  const double ourNs = NanosecondsPerCall([&] { ours.Block(); }, kRatioBlocks);
  state.counters["x_realtime"] = blockSeconds / (ourNs * 1e-9);
  for (auto& [name, run] : peers) {
    const double peerNs = NanosecondsPerCall(run, kRatioBlocks);
    state.counters[name + "_x_realtime"] = blockSeconds / (peerNs * 1e-9);
    state.counters["ratio_vs_" + name] = ourNs / peerNs;
  }
}

void BM_SingleDelay(benchmark::State& state)
{
  const SingleDelayPluginClass pluginClass;
  RunBeside(state, pluginClass, 1,  // "120 BPM 2": 375 ms
            {{"echo", {"1", "0.5", "375", "0.5"}, "sox_echo"}},
            {{"delay_1898.so", "delay_l", "swh_delay_l", {{"Max Delay", 4.0f}, {"Delay Time", 0.375f}}}});
}

void BM_MultiDelay(benchmark::State& state)
{
  const MultiDelayPluginClass pluginClass;
  RunBeside(state, pluginClass, 0,  // "Classic": 200, 500 and 700 ms
            {{"echo", {"1", "0.5", "200", "0.5", "500", "0.5", "700", "0.25"}, "sox_echo3"}},
            {{"tap_echo.so", "tap_stereo_echo", "tap_stereo_echo",
              {{"L Delay", 200.0f}, {"R/Haas Delay", 500.0f}, {"L Feedback", 0.0f}, {"R/Haas Feedback", 0.0f}}}});
}

void BM_GranDelay(benchmark::State& state)
{
  const GranDelayPluginClass pluginClass;
  RunBeside(state, pluginClass, 0,  // "Random Tap Delay": 750 ms, feedback at its bound
            {{"echos", {"1", "0.5", "750", "0.5", "1500", "0.25"}, "sox_echos"}},
            {{"fad_delay_1192.so", "fadDelay", "swh_fadDelay", {{"Delay", 0.75f}, {"Feedback", -6.0f}}}});
}

void BM_Limiter(benchmark::State& state)
{
  const LimiterPluginClass pluginClass;
  RunBeside(state, pluginClass, 0,  // "Maximize"
            {{"compand", {"0,0.01", "6:-3,-3,0,-3", "3", "0", "0.00133"}, "sox_compand"}},
            {{"fast_lookahead_limiter_1913.so", "fastLookaheadLimiter", "swh_fastLookaheadLimiter",
              {{"Input gain", 3.0f}, {"Limit", -3.0f}, {"Release time", 0.01f}}},
             {"tap_limiter.so", "tap_limiter", "tap_limiter", {{"Limit Level", -3.0f}, {"Output Volume", 3.0f}}}});
}

void BM_Noisegate(benchmark::State& state)
{
  const NoisegatePluginClass pluginClass;
  RunBeside(state, pluginClass, 0,  // "Mild"
            {{"compand", {"0.1,0.1", "-inf,-72.1,-inf,-72,-72", "0", "-90", "0.00133"}, "sox_compand"}},
            {{"gate_1410.so", "gate", "swh_gate", {{"Threshold", -70.0f}, {"Attack", 100.0f}, {"Decay", 100.0f}}},
             {"caps.so", "Noisegate", "caps_Noisegate", {{"open", -55.0f}, {"close", -72.0f}}}});
}

void BM_StereoDyn(benchmark::State& state)
{
  const StereoDynPluginClass pluginClass;
  RunBeside(state, pluginClass, 0,  // "Wider"
            {{"vol", {"0.5"}, "sox_vol"}},
            {{"amp_1181.so", "amp", "swh_amp", {{"Amps gain", -6.0f}}}});
}

BENCHMARK(BM_SingleDelay)->MinTime(0.2);
BENCHMARK(BM_MultiDelay)->MinTime(0.2);
BENCHMARK(BM_GranDelay)->MinTime(0.2);
BENCHMARK(BM_Limiter)->MinTime(0.2);
BENCHMARK(BM_Noisegate)->MinTime(0.2);
BENCHMARK(BM_StereoDyn)->MinTime(0.2);

}  // namespace
