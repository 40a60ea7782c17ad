// Speed of the DSP building blocks, with the peers run on the same input in the same
// process. Counters: "<peer>_ns" is the peer's time per call, "ratio_vs_<peer>" our time /
// the peer's time on the same work (below 1 is faster).
//
// The resampler is compared with libsamplerate and libsoxr at their usual settings and at
// settings whose stop-band rejection is near ours ("stopband_dB" of each benchmark tells
// it), each side timed as the median of several runs.

#include "DSP/DSP_1stOrderFilter.h"
#include "DSP/DSP_2ndOrderFilter.h"
#include "DSP/DSP_OverSample.h"
#include "DSP/DSP_antiAlias.h"
#include "DSP/DSP_resample.h"
#include "DSP/DSP_rfft.h"
#include "DSP/ZIKUfilterSeries.h"
#include "bench/BenchPeers.h"
#include "tests/support/WhiteNoise.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <samplerate.h>
#include <soxr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <time.h>

namespace {

constexpr double kPi = std::numbers::pi;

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

struct FFTSetup {
  explicit FFTSetup(long n) : n(n), sine(n), cosine(n), input(WhiteNoise(n, 1)), work(n), fftwIn(n), fftwOut(n / 2 + 1)
  {
    for (long k = 0; k < n; ++k) {
      sine[k] = static_cast<float>(std::sin(2.0 * kPi * k / n));
      cosine[k] = static_cast<float>(std::cos(2.0 * kPi * k / n));
    }
    dsp_rfft::Prepare(n, sine.data(), cosine.data());
  }
  long n;
  std::vector<float> sine, cosine, input, work, fftwIn;
  std::vector<fftwf_complex> fftwOut;
};

// Processor time of this thread per call: on a shared machine it holds better than wall
// time.
template <typename F>
double ThreadNanosecondsPerCall(F&& f, int64_t calls)
{
  timespec start{}, end{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
  for (int64_t i = 0; i < calls; ++i) {
    f();
  }
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
  const double ns =
      1e9 * static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec);
  return ns / static_cast<double>(calls);
}

// Ours and the peer timed in turns, in processor time of this thread; each ratio is the
// median over the rounds of ours ÷ the peer's in the same round, so that a load that comes
// and goes on a shared machine weighs on both sides alike. The portable path (for processors
// without AVX2) and both AVX2 builds are reported beside the one Prepare picked (the label).
void SetFFTCounters(benchmark::State& state, bool inverse, const std::function<void(dsp_rfft::Path)>& ours,
                    const std::function<void()>& peer)
{
  const int64_t calls = std::max<int64_t>(4, 50000 / state.range(0));
  const bool wide = dsp_rfft::WideAvailable();
  std::vector<double> best, portable, full, inLane, fftw;
  for (int round = 0; round < 41; ++round) {
    const double peerNs = ThreadNanosecondsPerCall(peer, calls);
    fftw.push_back(peerNs);
    best.push_back(ThreadNanosecondsPerCall([&] { ours(dsp_rfft::Path::Best); }, calls) / peerNs);
    portable.push_back(ThreadNanosecondsPerCall([&] { ours(dsp_rfft::Path::Portable); }, calls) / peerNs);
    if (wide) {
      full.push_back(ThreadNanosecondsPerCall([&] { ours(dsp_rfft::Path::Wide); }, calls) / peerNs);
      inLane.push_back(ThreadNanosecondsPerCall([&] { ours(dsp_rfft::Path::InLane); }, calls) / peerNs);
    }
  }
  state.counters["fftw_ns"] = bench_peers::Median(fftw);
  state.counters["ratio_vs_fftw"] = bench_peers::Median(best);
  state.counters["portable_ratio_vs_fftw"] = bench_peers::Median(portable);
  if (wide) {
    state.counters["wide_ratio_vs_fftw"] = bench_peers::Median(full);
    state.counters["inlane_ratio_vs_fftw"] = bench_peers::Median(inLane);
  }
  const dsp_rfft::Path chosen = dsp_rfft::Chosen(inverse, state.range(0));
  state.SetLabel(chosen == dsp_rfft::Path::Portable ? "portable"
                 : chosen == dsp_rfft::Path::InLane ? "avx2 in-lane"
                                                    : "avx2");
}

void BM_RealFFTForward(benchmark::State& state)
{
  FFTSetup s(state.range(0));
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(static_cast<int>(s.n), s.fftwIn.data(), s.fftwOut.data(), FFTW_MEASURE);
  if (!plan) {
    state.SkipWithError("FFTW (the peer) made no plan");
    return;
  }
  auto ours = [&](dsp_rfft::Path path) {
    std::memcpy(s.work.data(), s.input.data(), s.n * sizeof(float));
    dsp_rfft::Transform(path, false, s.work.data() - 1, s.n, s.sine.data(), s.cosine.data(), 1.0f);
    benchmark::DoNotOptimize(s.work.data());
  };
  auto peer = [&] {
    std::memcpy(s.fftwIn.data(), s.input.data(), s.n * sizeof(float));
    fftwf_execute(plan);
    benchmark::DoNotOptimize(s.fftwOut.data());
  };
  for (auto _ : state) {
    ours(dsp_rfft::Path::Best);
  }
  SetFFTCounters(state, false, ours, peer);
  fftwf_destroy_plan(plan);
}

void BM_RealFFTInverse(benchmark::State& state)
{
  FFTSetup s(state.range(0));
  std::vector<fftwf_complex> spectrum(s.n / 2 + 1);
  fftwf_plan plan = fftwf_plan_dft_c2r_1d(static_cast<int>(s.n), spectrum.data(), s.fftwIn.data(), FFTW_MEASURE);
  if (!plan) {
    state.SkipWithError("FFTW (the peer) made no plan");
    return;
  }
  std::vector<float> halfComplex = s.input;
  rfft(halfComplex.data() - 1, s.n, s.sine.data(), s.cosine.data());
  std::vector<fftwf_complex> packed(s.n / 2 + 1);
  for (long k = 0; k <= s.n / 2; ++k) {
    packed[k][0] = halfComplex[k];
    packed[k][1] = k == 0 || k == s.n / 2 ? 0.0f : halfComplex[s.n - k];
  }
  const float scale = 1.0f / static_cast<float>(s.n);
  auto ours = [&](dsp_rfft::Path path) {
    std::memcpy(s.work.data(), halfComplex.data(), s.n * sizeof(float));
    dsp_rfft::Transform(path, true, s.work.data() - 1, s.n, s.sine.data(), s.cosine.data(), scale);
    benchmark::DoNotOptimize(s.work.data());
  };
  // The c2r plan overwrites its input, so it is refreshed each call like ours.
  auto peer = [&] {
    std::memcpy(spectrum.data(), packed.data(), packed.size() * sizeof(fftwf_complex));
    fftwf_execute(plan);
    benchmark::DoNotOptimize(s.fftwIn.data());
  };
  for (auto _ : state) {
    ours(dsp_rfft::Path::Best);
  }
  SetFFTCounters(state, true, ours, peer);
  fftwf_destroy_plan(plan);
}

BENCHMARK(BM_RealFFTForward)->Arg(256)->Arg(1024)->Arg(4096)->Arg(16384);
BENCHMARK(BM_RealFFTInverse)->Arg(256)->Arg(1024)->Arg(4096)->Arg(16384);

constexpr long kBlock = 4096;

// Runs `block` once per iteration over samplesPerIteration samples and reports the wall
// time per sample in nanoseconds.
template <typename Block>
void RunPerSample(benchmark::State& state, long samplesPerIteration, Block&& block)
{
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    block();
  }
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  state.SetItemsProcessed(state.iterations() * samplesPerIteration);
  state.counters["ns_per_sample"] = ns / static_cast<double>(state.iterations() * samplesPerIteration);
}

void BM_Biquad(benchmark::State& state)
{
  DSP_2ndOrderFilter<double> f{};
  f.fType = 4;
  f.fMaxFrequency = 24000.0;
  f.fFrequencyScale = 2.0 * kPi / 48000.0;
  f.ClearState();
  f.SetFilterParametersNS(1000.0, 1.0, 6.0);
  const std::vector<float> in = WhiteNoise(kBlock, 2);
  std::vector<float> out(kBlock);
  RunPerSample(state, kBlock, [&] {
    for (long i = 0; i < kBlock; ++i) {
      out[i] = static_cast<float>(f.ProcessFrame(0, in[i]));
    }
    benchmark::DoNotOptimize(out.data());
  });
}

void BM_FirstOrder(benchmark::State& state)
{
  DSP_1stOrderFilter<float> f{};
  f.fType = 1;
  f.SetSampleRate(48000.0);
  f.ClearState();
  f.SetFilterParametersNS(50.0f);
  const std::vector<float> in = WhiteNoise(kBlock, 3);
  std::vector<float> out(kBlock);
  RunPerSample(state, kBlock, [&] {
    for (long i = 0; i < kBlock; ++i) {
      out[i] = f.ProcessFrame(0, in[i]);
    }
    benchmark::DoNotOptimize(out.data());
  });
}

// Two-pole sections of the Butterworth cascade: one section, and the ten of the
// band-limiting stage of offline resampling.
void BM_TwoPoleSections(benchmark::State& state)
{
  ZIKUfilterSeries series(static_cast<int>(state.range(0)));
  series.setButterLP(0.2f);
  const std::vector<float> in = WhiteNoise(kBlock, 4);
  std::vector<float> out(kBlock);
  RunPerSample(state, kBlock, [&] {
    for (long i = 0; i < kBlock; ++i) {
      out[i] = series.ProcessFrame(in[i]);
    }
    benchmark::DoNotOptimize(out.data());
  });
}

BENCHMARK(BM_Biquad);
BENCHMARK(BM_FirstOrder);
BENCHMARK(BM_TwoPoleSections)->Arg(1)->Arg(10);

void BM_OverSampleUp4(benchmark::State& state)
{
  DSP_OverSample<float> os;
  const std::vector<float> in = WhiteNoise(kBlock, 5);
  std::vector<float> out(4 * kBlock);
  RunPerSample(state, kBlock, [&] {
    for (long i = 0; i < kBlock; ++i) {
      os.ProcessFrameUS4(in[i], out[4 * i], out[4 * i + 1], out[4 * i + 2], out[4 * i + 3]);
    }
    benchmark::DoNotOptimize(out.data());
  });
}

void BM_OverSampleDown4(benchmark::State& state)
{
  DSP_OverSample<float> os;
  const std::vector<float> in = WhiteNoise(4 * kBlock, 6);
  std::vector<float> out(kBlock);
  RunPerSample(state, kBlock, [&] {
    for (long i = 0; i < kBlock; ++i) {
      os.ProcessFrameDS4(in[4 * i], in[4 * i + 1], in[4 * i + 2], in[4 * i + 3], out[i]);
    }
    benchmark::DoNotOptimize(out.data());
  });
}

BENCHMARK(BM_OverSampleUp4);
BENCHMARK(BM_OverSampleDown4);

// Resampling 60 s of stereo from 48 kHz to 44.1 kHz. Ours: the anti-alias FIR (order 50,
// cut-off at 0.85 of the input's half rate) on each channel, then order-7 Lagrange
// interpolation. Stop-band rejection: the level left of a 23 kHz tone, which the output
// rate cannot carry.
constexpr double kInRate = 48000.0;
constexpr double kOutRate = 44100.0;
constexpr long kSeconds = 60;

struct ResampleJob {
  explicit ResampleJob(const std::vector<float>& input)
    : in(input), inFrames(static_cast<long>(input.size() / 2)),
      outFrames(static_cast<long>(std::floor(inFrames * kOutRate / kInRate))), out(2 * outFrames),
      filtered(input.size())
  {
  }
  const std::vector<float>& in;
  long inFrames, outFrames;
  std::vector<float> out, filtered;
};

void Ours(ResampleJob& job)
{
  DSP_antiAlias left, right;
  left.SetCutoff(0.85f);
  right.SetCutoff(0.85f);
  left.Rewind();
  right.Rewind();
  for (long i = 0; i < job.inFrames; ++i) {
    job.filtered[2 * i] = left.ProcessFrame(job.in[2 * i]);
    job.filtered[2 * i + 1] = right.ProcessFrame(job.in[2 * i + 1]);
  }
  // The FIR delays by order/2 + 1 frames; start the interpolation that much later.
  const double start = static_cast<double>(DSP_antiAlias::sAntiAliasOrder / 2 + 1);
  DSP_resample::Resample(job.filtered.data(), job.inFrames, 2, start, kInRate / kOutRate, job.out.data(),
                         job.outFrames);
}

bool LibSamplerate(ResampleJob& job, int converter)
{
  SRC_DATA data{};
  data.data_in = job.in.data();
  data.input_frames = job.inFrames;
  data.data_out = job.out.data();
  data.output_frames = job.outFrames;
  data.src_ratio = kOutRate / kInRate;
  return src_simple(&data, converter, 2) == 0;
}

// soxr at one of its recipes, or with its precision set to `bits` (about 6 dB of rejection
// per bit; soxr takes 15 to 33) when that is positive.
bool Soxr(ResampleJob& job, unsigned long recipe, double bits)
{
  size_t done = 0, made = 0;
  soxr_quality_spec_t quality = soxr_quality_spec(recipe, 0);
  if (bits > 0)
    quality.precision = bits;
  return soxr_oneshot(kInRate, kOutRate, 2, job.in.data(), static_cast<size_t>(job.inFrames), &done, job.out.data(),
                      static_cast<size_t>(job.outFrames), &made, nullptr, &quality, nullptr) == nullptr &&
         made > 0;
}

struct ResamplerPeer {
  const char* name;
  bool (*run)(ResampleJob& job);
};

// The peers: their usual settings, then the settings nearest our rejection (about −63 dB).
// Neither library filters more loosely than its cheapest windowed-sinc setting (about −100
// dB here: libsamplerate's fastest sinc, soxr's low quality at its lowest precision, 15
// bits); below those come only interpolators without an anti-alias filter (linear, soxr's
// quick cubic, about −5 dB). Ours lies between, so both neighbours are timed.
const ResamplerPeer kResamplerPeers[] = {
    {"libsamplerate_medium", [](ResampleJob& j) { return LibSamplerate(j, SRC_SINC_MEDIUM_QUALITY); }},
    {"soxr_hq", [](ResampleJob& j) { return Soxr(j, SOXR_HQ, 0); }},
    {"libsamplerate_fastest", [](ResampleJob& j) { return LibSamplerate(j, SRC_SINC_FASTEST); }},
    {"soxr_lq_15bit", [](ResampleJob& j) { return Soxr(j, SOXR_LQ, 15); }},
    {"libsamplerate_linear", [](ResampleJob& j) { return LibSamplerate(j, SRC_LINEAR); }},
    {"soxr_qq", [](ResampleJob& j) { return Soxr(j, SOXR_QQ, 0); }},
};

const std::vector<float>& SixtySecondsOfStereo()
{
  static const std::vector<float> signal = [] {
    std::vector<float> x(static_cast<size_t>(2 * kSeconds * kInRate));
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> dist(-0.1f, 0.1f);
    for (size_t i = 0; i < x.size() / 2; ++i) {
      const double t = static_cast<double>(i) / kInRate;
      x[2 * i] = static_cast<float>(0.5 * std::sin(2.0 * kPi * 440.0 * t)) + dist(gen);
      x[2 * i + 1] = static_cast<float>(0.5 * std::sin(2.0 * kPi * 1234.5 * t)) + dist(gen);
    }
    return x;
  }();
  return signal;
}

// Output level of a full-scale 23 kHz tone relative to the input, in dB (skipping the
// start-up transient).
template <typename Resampler>
double StopBandDb(Resampler resampler)
{
  std::vector<float> tone(static_cast<size_t>(2 * kInRate));
  for (size_t i = 0; i < tone.size() / 2; ++i) {
    tone[2 * i] = tone[2 * i + 1] = static_cast<float>(std::sin(2.0 * kPi * 23000.0 * i / kInRate));
  }
  ResampleJob job(tone);
  resampler(job);
  double power = 0;
  long counted = 0;
  for (long j = job.outFrames / 4; j < 3 * job.outFrames / 4; ++j) {
    power += job.out[2 * j] * job.out[2 * j];
    ++counted;
  }
  return 10.0 * std::log10(std::max(power / counted, 1e-30) / 0.5);
}

template <typename Resampler>
void RunResampler(benchmark::State& state, Resampler resampler)
{
  DSP_resample::Initialize(7, 1024, false);
  DSP_antiAlias::Initialize(50, 512);
  ResampleJob job(SixtySecondsOfStereo());
  for (auto _ : state) {
    resampler(job);
    benchmark::DoNotOptimize(job.out.data());
  }
  state.SetItemsProcessed(state.iterations() * job.inFrames);
  state.counters["seconds_of_audio_per_s"] =
      benchmark::Counter(static_cast<double>(kSeconds), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["stopband_dB"] = StopBandDb(resampler);
}

void BM_ResampleOurs(benchmark::State& state) { RunResampler(state, [](ResampleJob& job) { Ours(job); }); }
BENCHMARK(BM_ResampleOurs)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ResamplePeer(benchmark::State& state)
{
  const ResamplerPeer& peer = kResamplerPeers[state.range(0)];
  ResampleJob probe(SixtySecondsOfStereo());
  if (!peer.run(probe)) {
    state.SkipWithError((std::string(peer.name) + " failed").c_str());
    return;
  }
  RunResampler(state, [&peer](ResampleJob& job) { peer.run(job); });
  state.SetLabel(peer.name);
}
BENCHMARK(BM_ResamplePeer)->DenseRange(0, std::size(kResamplerPeers) - 1)->Unit(benchmark::kMillisecond)->Iterations(2);

// Ours against each peer in one run: the same job, each side timed as the median of five
// runs taken in turn.
void BM_ResampleRatios(benchmark::State& state)
{
  DSP_resample::Initialize(7, 1024, false);
  DSP_antiAlias::Initialize(50, 512);
  ResampleJob job(SixtySecondsOfStereo());
  constexpr int kRuns = 5;
  constexpr size_t kPeers = std::size(kResamplerPeers);
  std::vector<double> ours;
  std::vector<std::vector<double>> peers(kPeers);
  bool failed = false;
  for (auto _ : state) {
    for (int run = 0; run < kRuns; ++run) {
      ours.push_back(NanosecondsPerCall([&] { Ours(job); }, 1));
      for (size_t p = 0; p < kPeers; ++p)
        peers[p].push_back(NanosecondsPerCall([&] { failed = !kResamplerPeers[p].run(job) || failed; }, 1));
    }
  }
  if (failed) {
    state.SkipWithError("a resampling peer failed");
    return;
  }
  const double ourMedian = bench_peers::Median(ours);
  for (size_t p = 0; p < kPeers; ++p)
    state.counters[std::string("ratio_vs_") + kResamplerPeers[p].name] = ourMedian / bench_peers::Median(peers[p]);
}
BENCHMARK(BM_ResampleRatios)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
