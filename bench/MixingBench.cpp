// The real-time mixing arithmetic of one device buffer: 64 stereo virtual outputs, each
// attenuated, mirrored and panned into its own one of 64 stereo real outputs (or all into
// one), then the meters of all of them; at 48 kHz and 256 frames. Reported as a share of the period and
// in nanoseconds per VAO sample frame. Every parameter changes every buffer, so every
// ramp runs. Beside it, the output callback's own cost with nothing to mix.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Platform/Audio/AudioHardware.h"
#include "Source/Vost/_ME/MECoreAudioPlayer.h"

#include "Source/Vost/_ME/MEMixingInfo.h"
#include "Vost/MEMixingTestSupport.h"

namespace {

constexpr long kVAOs = 64;
constexpr long kFrames = 256;
constexpr double kRate = 48000.0;

// The argument is the number of real outputs: 64 (each VAO to its own) or 1 (all VAOs
// summed into one stereo pair, the common case of a stereo device).
void BM_MixStereoVAOsIntoRealOutputs(benchmark::State& state) {
  const long pairs = state.range(0);
  mixing_test::UseDevice(48000, uint32_t(2 * pairs), kFrames, "Bench");
  mixing_test::MixDoc doc;
  MEMixingInfo mix(&doc);
  for (long v = 0; v < kVAOs; ++v) {
    doc.fBroadcaster.Notify(1987, reinterpret_cast<void*>(v));
    mix._SetStereoRAOForStereoVAO(v, v % pairs);
  }
  std::vector<std::vector<float>> sources(kVAOs, std::vector<float>(2 * kFrames));
  for (long v = 0; v < kVAOs; ++v) {
    for (long i = 0; i < 2 * kFrames; ++i)
      sources[v][i] = 0.5f * std::sin(0.001f * float(i + 17 * v));
  }
  std::vector<float> work(2 * kFrames);
  std::vector<float> rao(2 * pairs * kFrames);
  long block = 0;
  for (auto _ : state) {
    const float step = float(block % 2);
    for (long v = 0; v < kVAOs; ++v) {
      mix._SetStereoVAOFaderValue(v, 70.0f + 5.0f * step, true);
      mix._SetStereoVAOPanning(v, 0.5f * step - 0.25f);
    }
    std::fill(rao.begin(), rao.end(), 0.0f);
    mix.ResetVAOMirrorBuffers(kFrames);
    for (long v = 0; v < kVAOs; ++v) {
      std::copy(sources[v].begin(), sources[v].end(), work.begin());
      mix.AttenuateVAOBuffer(true, v, work.data(), kFrames);
      mix.AddBufferToVAOMirrorBuffer(true, v, work.data(), 0, kFrames);
      mix.MixMapPanStereoVAOIntoRAOBuffer(rao.data(), v, work.data(), kFrames);
    }
    mix.AnalyzeRAOBuffer(rao.data(), kFrames);
    mix.AnalyzeVAOMirrorBuffers(kFrames);
    benchmark::DoNotOptimize(rao.data());
    ++block;
  }
  const double period = double(kFrames) / kRate;
  state.counters["period_share"] =
      benchmark::Counter(double(state.iterations()) * period, benchmark::Counter::kIsRate |
                                                                  benchmark::Counter::kInvert);
  state.counters["ns_per_vao_frame"] = benchmark::Counter(
      double(state.iterations()) * kVAOs * kFrames * 1e-9,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_MixStereoVAOsIntoRealOutputs)->Arg(64)->Arg(1)->Unit(benchmark::kMicrosecond);

// The output callback's own cost with no document, monitor or chunk-file player open: a
// stereo null device at 48 kHz and 64 frames, the callback called directly.
void BM_OutputCallbackWithoutDocuments(benchmark::State& state) {
  setenv("STROVANE_AUDIO", "null", 1);
  AudioNullDeviceConfig config;
  config.name = "Bench";
  config.bufferFrames = 64;
  const AudioDeviceID device = AudioHardware::AddNullDevice(config);
  unsigned long frames = 64;
  {
    MECoreAudioPlayer player(device, &frames);
    std::vector<float> out(2 * 64);
    AudioBufferList list;
    list.numberBuffers = 1;
    list.buffers[0] = {2, uint32_t(out.size() * sizeof(float)), out.data()};
    for (auto _ : state) {
      MECoreAudioPlayer::audioOutProc(device, nullptr, nullptr, nullptr, &list, nullptr, &player);
      benchmark::DoNotOptimize(out.data());
    }
  }
  AudioHardware::RemoveNullDevice(device);
  state.counters["period_share"] = benchmark::Counter(
      double(state.iterations()) * 64.0 / kRate,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_OutputCallbackWithoutDocuments);

}  // namespace
