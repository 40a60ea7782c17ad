// Speed of the DSP modules at 48 kHz stereo, processed in blocks of 512 frames as their
// owners do. Counters: "ns_per_frame" is the time per stereo frame, "realtime_x" how many
// seconds of audio one core processes per second. The noise reducer also runs `sox
// noisered` (after `sox noiseprof`) on the same input and prints "sox_ns_per_frame" and
// "ratio_vs_sox" (ours / sox; below 1 is faster). sox's share is its work alone: a run over
// a long input less a run over a short one (start-up, profile and file opening), with the
// output discarded, as ours stays in memory.

#include "DSP/DSPM/DSPMBassMax.h"
#include "DSP/DSPM/DSPMDispersion.h"
#include "DSP/DSPM/DSPMExciter.h"
#include "DSP/DSPM/DSPMFilterHum.h"
#include "DSP/DSPM/DSPMFilterRumble.h"
#include "DSP/DSPM/DSPMMorvel.h"
#include "DSP/DSPM/DSPMNoiseReduction.h"
#include "DSP/DSPM/DSPMPopRemoval.h"
#include "DSP/DSPM/DSPMQuasiStereo.h"
#include "DSP/DSPM/DSPMSpecMax.h"
#include "bench/BenchPeers.h"
#include "tests/support/TestFolder.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr int kFrames = 48000;
constexpr int kBlock = 512;

// One second of a tone with a click now and then, over a noise floor, interleaved stereo.
const std::vector<float>& Input()
{
  static const std::vector<float> x = [] {
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> noise(-0.01f, 0.01f);
    std::vector<float> v(2 * kFrames);
    for (int i = 0; i < kFrames; ++i) {
      const float tone = 0.3f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * i / kRate));
      const float click = (i % 9000 == 4500) ? 0.8f : 0.0f;
      v[2 * i] = tone + noise(gen) + click;
      v[2 * i + 1] = 0.8f * tone + noise(gen);
    }
    return v;
  }();
  return x;
}

// Runs one second of audio per iteration through process(in, out, frames); sets the
// counters from the measured time and returns the nanoseconds per frame.
template <typename F>
double RunSeconds(benchmark::State& state, F&& process)
{
  return bench_peers::TimeStereoBlocks(state, Input(), kBlock, kRate,
                                       [&](const float* in, float* out, long n) {
                                         process(in, out, static_cast<int>(n));
                                       });
}

void WriteFloatWav(const std::filesystem::path& path, const std::vector<float>& interleaved, int seconds)
{
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t bytes = static_cast<uint32_t>(interleaved.size() * sizeof(float) * seconds);
  f.write("RIFF", 4);
  u32(36 + bytes);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(3);
  u16(2);
  u32(static_cast<uint32_t>(kRate));
  u32(static_cast<uint32_t>(kRate) * 8);
  u16(8);
  u16(32);
  f.write("data", 4);
  u32(bytes);
  for (int s = 0; s < seconds; ++s) {
    f.write(reinterpret_cast<const char*>(interleaved.data()),
            static_cast<std::streamsize>(interleaved.size() * sizeof(float)));
  }
}

// Nanoseconds per frame of `sox noisered` on the same input, measured once per run, or a
// negative value when sox does not run.
double SoxNoiseReductionNsPerFrame()
{
  static const double ns = [] {
    const TestFolder dir("strovane-dspm-bench");
    constexpr int kLong = 20;
    constexpr int kShort = 1;
    const std::string in = dir.File("in.wav");
    const std::string shortIn = dir.File("short.wav");
    const std::string profile = dir.File("noise.prof");
    WriteFloatWav(in, Input(), kLong);
    WriteFloatWav(shortIn, Input(), kShort);
    const std::string makeProfile = "sox '" + in + "' -n trim 0 0.5 noiseprof '" + profile + "' 2>/dev/null";
    if (std::system(makeProfile.c_str()) != 0)
      return -1.0;
    const auto reduce = [&profile](const std::string& from) {
      return "sox '" + from + "' -n noisered '" + profile + "' 0.21 2>/dev/null";
    };
    const double seconds = bench_peers::CommandWorkSeconds(reduce(in), reduce(shortIn));
    return seconds > 0 ? seconds * 1e9 / ((kLong - kShort) * double(kFrames)) : -1.0;
  }();
  return ns;
}

void BM_NoiseReduction(benchmark::State& state)
{
  auto nr = std::make_unique<DSPMNoiseReduction>();
  nr->Init(kRate, 10);
  nr->fEnable = 1;
  nr->fThreshold = -40.0f;
  nr->fAttenuation = -24.0f;
  const double peer = SoxNoiseReductionNsPerFrame();
  if (peer <= 0.0) {
    state.SkipWithError("sox noisered (the peer) did not run");
    return;
  }
  const double ours = RunSeconds(state, [&](const float* i, float* o, int n) { nr->ProcessStereo(i, o, n); });
  state.counters["sox_ns_per_frame"] = peer;
  state.counters["ratio_vs_sox"] = ours / peer;
}

void BM_RumbleAndHum(benchmark::State& state)
{
  auto rumble = std::make_unique<DSPMFilterRumble>(kRate);
  auto hum = std::make_unique<DSPMFilterHum>(kRate);
  hum->setFrequency(50.0f);
  hum->setWidth(2.0f);
  std::vector<float> scratch(2 * kBlock);
  RunSeconds(state, [&](const float* i, float* o, int n) {
    rumble->Process(i, scratch.data(), 2, n);
    hum->Process(scratch.data(), o, 2, n);
  });
}

void BM_PopRemoval(benchmark::State& state)
{
  auto pop = std::make_unique<DSPMPopRemoval>(kRate);
  pop->setSensitivity(0.5f);
  RunSeconds(state, [&](const float* i, float* o, int n) { pop->Process(i, o, 2, n); });
}

void BM_QuasiStereo(benchmark::State& state)
{
  auto q = std::make_unique<DSPMQuasiStereo>(kRate);
  RunSeconds(state, [&](const float* i, float* o, int n) { q->ProcessStereo(i, o, n); });
}

void BM_BassMax(benchmark::State& state)
{
  auto b = std::make_unique<DSPMBassMax>(kRate);
  RunSeconds(state, [&](const float* i, float* o, int n) { b->ProcessStereo(i, o, n); });
}

void BM_Exciter(benchmark::State& state)
{
  auto e = std::make_unique<DSPMExciter>(kRate);
  e->fQualityLevel = static_cast<int32_t>(state.range(0));
  RunSeconds(state, [&](const float* i, float* o, int n) { e->ProcessStereo(i, o, n); });
}

void BM_Dispersion(benchmark::State& state)
{
  auto d = std::make_unique<DSPMDispersion>();
  d->Init(kRate, 10, 20);
  d->fLowFreqDelay = 200.0f;
  d->fHighFreqDelay = 10.0f;
  d->fFeedback = 0.3f;
  RunSeconds(state, [&](const float* i, float* o, int n) { d->ProcessStereo(i, o, n); });
}

void BM_Morvel(benchmark::State& state)
{
  auto m = std::make_unique<DSPMMorvel>();
  m->Init(kRate, 11);
  m->fNbNotches = 8;
  m->fSweepRate = 1.0f;
  m->fNotchExponent = 4.0f;
  RunSeconds(state, [&](const float* i, float* o, int n) { m->ProcessStereo(i, o, n); });
}

void BM_SpecMax(benchmark::State& state)
{
  auto s = std::make_unique<DSPMSpecMax>();
  s->Init(kRate, 10);
  s->fDriveGain = 12.0f;
  s->fDriveSlope = 3.0f;
  RunSeconds(state, [&](const float* i, float* o, int n) { s->ProcessStereo(i, o, n); });
}

} // namespace

BENCHMARK(BM_NoiseReduction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RumbleAndHum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PopRemoval)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuasiStereo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BassMax)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Exciter)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dispersion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Morvel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpecMax)->Unit(benchmark::kMillisecond);
