// Speed of the offline processors through their API, beside peers doing the same work on
// the same frames in the same run. Counters: "x_realtime" seconds of audio per second of
// processing; "ratio_vs_<peer>" our time / the peer's time (below 1 is faster); for the
// resamplers "rejection_dB" how far an 18 kHz tone folds down when shrinking by 2.

#include <benchmark/benchmark.h>
#include <rubberband/RubberBandStretcher.h>
#include <samplerate.h>
#include <sox.h>
#include <soxr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "OfflineProcessing/OfflineAudioProcessorGain.h"
#include "OfflineProcessing/OfflineAudioProcessorNormalize.h"
#include "OfflineProcessing/OfflineAudioProcessorReverse.h"
#include "OfflineProcessing/OfflineAudioResample.h"
#include "OfflineProcessing/OfflineAudioTimeStretch.h"

namespace {

// Every generated signal is made at this rate, and SoX and Rubber Band are told it. Halving it
// leaves room only below 12 kHz, which is why RejectionDB can use an 18 kHz tone as pure unwanted
// content.
constexpr double kRate = 48000.0;
// MusicLike and RejectionDB write samples 2 * f and 2 * f + 1 by hand, so another channel count
// needs changes there too; with 1 they would write past the end of their vectors.
constexpr long kChannels = 2;

// Frames read straight from a caller's buffer.
class BufferReader : public OfflineAudioReader {
 public:
  // Keeps a reference to the samples, not a copy, so the vector must outlive the reader and must
  // not be resized while it is being read.
  BufferReader(const std::vector<float>& samples, long channels) : fSamples(samples), fChannels(channels) {}
  VostErr ReadFrames(float* dst, VostTime start, VostTime n) const override {
    if (!IsInside(start, n)) return VostErr{kVostErrErrorReadingInFile, 0};
    // Positions and lengths are in frames, the vector holds interleaved samples: in stereo, frame
    // 100 starts at float 200, and 50 frames are 100 floats.
    std::memcpy(dst, fSamples.data() + start * fChannels, size_t(n * fChannels) * sizeof(float));
    return VostErr{};
  }
  // The length in frames, not samples: ten minutes of stereo is 57,600,000 floats, hence
  // 28,800,000 frames.
  VostTime GetDuration() const override { return VostTime(fSamples.size()) / fChannels; }
  long GetNbChannels() const override { return fChannels; }

 private:
  const std::vector<float>& fSamples;
  long fChannels;
};

// Frames written straight into a caller's buffer, which grows only when it must.
class BufferWriter : public OfflineAudioWriter {
 public:
  BufferWriter(std::vector<float>& samples, long channels) : fSamples(samples), fChannels(channels) {}
  long GetNbChannels() const override { return fChannels; }
  VostErr WriteFrames(const float* src, VostTime start, VostTime n) override {
    const size_t end = size_t((start + n) * fChannels);
    // Blocks may arrive in any order, since each write grows the vector just far enough for its
    // own end: 10 stereo frames at frame 10 need 40 floats. A vector that is already long enough
    // is not reallocated, which keeps allocation out of the timing. It is never shortened, so a
    // longer earlier result would keep its tail.
    if (end > fSamples.size()) fSamples.resize(end);
    std::memcpy(fSamples.data() + start * fChannels, src, size_t(n * fChannels) * sizeof(float));
    return VostErr{};
  }
  // Nothing to flush or close: the frames are in the caller's vector as soon as WriteFrames
  // returns.
  VostErr CloseAudioFile() override { return VostErr{}; }
  void DiscardOutput() override {}

 private:
  std::vector<float>& fSamples;
  long fChannels;
};

std::vector<float> MusicLike(double seconds) {
  // The frame count is truncated to a whole number before it is multiplied by the channels, so the
  // vector never ends in half a frame.
  std::vector<float> x(size_t(seconds * kRate) * kChannels);
  // The fixed seed gives the same noise on each run, so timings compare like with like. Tone and
  // noise together stay within about 0.45 of full scale, which leaves headroom.
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
  for (size_t f = 0; f < x.size() / kChannels; ++f) {
    const double t = double(f) / kRate;
    x[2 * f] = float(0.4 * std::sin(2.0 * std::numbers::pi * 440.0 * t)) + noise(gen);
    x[2 * f + 1] = float(0.4 * std::sin(2.0 * std::numbers::pi * 554.37 * t)) + noise(gen);
  }
  return x;
}

const std::vector<float>& TenMinutes() {
  // Built on the first call and kept until the process ends, so the benchmarks that share it pay
  // once for about 230 MB of samples. They fetch it before their loops, outside the measured time.
  static const std::vector<float> x = MusicLike(600.0);
  return x;
}
const std::vector<float>& FiveMinutes() {
  static const std::vector<float> x = MusicLike(300.0);
  return x;
}
const std::vector<float>& OneMinute() {
  static const std::vector<float> x = MusicLike(60.0);
  return x;
}

template <class F>
double Seconds(F&& f) {
  // This is elapsed time, not processor time: work spread over several threads counts by how long
  // the caller waits. The steady clock is not moved by changes to the system time.
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One run of our processor over `input`, timed around PerformAudioProcessing only.
template <class Params>
double RunOurs(OfflineAudioProcessor& processor, Params& params, const std::vector<float>& input,
               std::vector<float>& output) {
  // The reader and writer are set up before the clock starts. They only refer to `input` and
  // `output`, so both vectors must live as long as `params` may use them.
  params.AdoptReader(new BufferReader(input, kChannels));
  params.AdoptWriter(new BufferWriter(output, kChannels));
  double seconds = 0;
  seconds = Seconds([&] {
    // A failed run stops the whole program, because one that ended early would otherwise be
    // reported as a very fast one.
    if (!processor.PerformAudioProcessing(&params).IsOK()) std::abort();
  });
  return seconds;
}

// SoX's effect chain over raw float frames in memory: input, the effect, output.
struct SoxLibrary {
  SoxLibrary() { ok = sox_init() == SOX_SUCCESS; }
  ~SoxLibrary() { sox_quit(); }
  bool ok;
};

bool SoxAvailable(const char* effect) {
  // The first call initialises SoX, and later calls reuse the result. Call this before RunSox,
  // which looks its effect up without checking that it exists.
  static SoxLibrary library;
  return library.ok && sox_find_effect(effect) != nullptr;
}

// Seconds spent by SoX running `effect args` over the frames; the output lands in `output`.
double RunSox(const char* effect, std::vector<std::string> args, const std::vector<float>& input,
              std::vector<float>& output) {
  // Raw data has no header, so the rate, channel count and 32-bit float encoding must all be given
  // here. The length of 0 leaves it unspecified.
  sox_signalinfo_t signal{kRate, unsigned(kChannels), 32, 0, nullptr};
  sox_encodinginfo_t encoding{SOX_ENCODING_FLOAT, 32, 0.0, sox_option_default, sox_option_default,
                              sox_option_default, sox_false};
  // SoX allocates and fills this buffer. Its address and its size in bytes are final only once the
  // output has been closed, so they are read after the timed part, and the buffer is released with
  // free.
  char* outBytes = nullptr;
  size_t outSize = 0;
  double seconds = 0;
  // The time covers opening both streams, building the chain, running it and closing, but not the
  // copy into `output`.
  seconds = Seconds([&] {
    sox_format_t* in = sox_open_mem_read(const_cast<float*>(input.data()), input.size() * sizeof(float), &signal,
                                         &encoding, "raw");
    sox_format_t* out = sox_open_memstream_write(&outBytes, &outSize, &in->signal, &encoding, "raw", nullptr);
    sox_effects_chain_t* chain = sox_create_effects_chain(&in->encoding, &out->encoding);
    // A working copy, because sox_add_effect updates the signal it is given to describe what
    // leaves the effect just added. The next effect then takes that as its input.
    sox_signalinfo_t interm = in->signal;
    char* inArg[] = {reinterpret_cast<char*>(in)};
    sox_effect_t* e = sox_create_effect(sox_find_effect("input"));
    sox_effect_options(e, 1, inArg);
    sox_add_effect(chain, e, &interm, &in->signal);
    // The chain holds its own copy of the effect, so only the outer structure is freed here; the
    // same goes for the two below.
    std::free(e);
    std::vector<char*> argv;
    // The pointers lead into the strings of `args`, which is taken by value so that they are
    // writable. `args` must stay unchanged until the options have been parsed.
    for (std::string& a : args) argv.push_back(a.data());
    e = sox_create_effect(sox_find_effect(effect));
    sox_effect_options(e, int(argv.size()), argv.data());
    sox_add_effect(chain, e, &interm, &in->signal);
    std::free(e);
    char* outArg[] = {reinterpret_cast<char*>(out)};
    e = sox_create_effect(sox_find_effect("output"));
    sox_effect_options(e, 1, outArg);
    sox_add_effect(chain, e, &interm, &out->signal);
    std::free(e);
    sox_flow_effects(chain, nullptr, nullptr);
    sox_delete_effects_chain(chain);
    // Closing flushes the last samples and settles outBytes and outSize, so it has to come before
    // they are read.
    sox_close(out);
    sox_close(in);
  });
  output.assign(reinterpret_cast<float*>(outBytes), reinterpret_cast<float*>(outBytes) + outSize / sizeof(float));
  std::free(outBytes);
  return seconds;
}

void Report(benchmark::State& state, double ours, double audioSeconds) {
  // The benchmarks are registered with UseManualTime, so this value is the time reported for the
  // iteration. The counter is overwritten each time and ends up holding the last iteration: 600
  // seconds of audio done in 0.5 gives 1200.
  state.SetIterationTime(ours);
  state.counters["x_realtime"] = audioSeconds / ours;
}

void BM_Gain10MinStereo(benchmark::State& state) {
  if (!SoxAvailable("gain")) return state.SkipWithError("SoX's gain effect is missing");
  const std::vector<float>& input = TenMinutes();
  // Sized in advance so that BufferWriter does not have to grow it while the clock runs.
  std::vector<float> output(input.size()), peer;
  double ours = 0;
  for (auto _ : state) {
    OfflineAudioProcessorGainParams params;
    params.fGainDB = -6.0f;
    ours = RunOurs(*OfflineAudioProcessorGain::GetInstance(), params, input, output);
    Report(state, ours, 600.0);
  }
  // Runs once after the loop, so SoX adds nothing to the reported time. `ours` is the last
  // iteration alone: 0.2 s against 0.4 s gives 0.5.
  state.counters["ratio_vs_sox"] = ours / RunSox("gain", {"-6"}, input, peer);
}

void BM_Reverse10MinStereo(benchmark::State& state) {
  if (!SoxAvailable("reverse")) return state.SkipWithError("SoX's reverse effect is missing");
  const std::vector<float>& input = TenMinutes();
  std::vector<float> output(input.size()), peer;
  double ours = 0;
  for (auto _ : state) {
    OfflineAudioProcessorParams params;
    ours = RunOurs(*OfflineAudioProcessorReverse::GetInstance(), params, input, output);
    Report(state, ours, 600.0);
  }
  state.counters["ratio_vs_sox"] = ours / RunSox("reverse", {}, input, peer);
}

void BM_Normalize10MinStereo(benchmark::State& state) {
  if (!SoxAvailable("gain")) return state.SkipWithError("SoX's gain effect is missing");
  const std::vector<float>& input = TenMinutes();
  std::vector<float> output(input.size()), peer;
  double ours = 0;
  for (auto _ : state) {
    OfflineAudioProcessorNormalizeParams params;
    params.fLevelDB = -1.0f;
    ours = RunOurs(*OfflineAudioProcessorNormalize::GetInstance(), params, input, output);
    Report(state, ours, 600.0);
  }
  // With -n SoX first finds the peak and then scales it to the given level, so it too has to go
  // through the audio before it can write any.
  state.counters["ratio_vs_sox"] = ours / RunSox("gain", {"-n", "-1"}, input, peer);
}

// --- Resampling: the same input to the same length, and the rejection each reaches.

using Resampler = double (*)(const std::vector<float>& in, VostTime newFrames, std::vector<float>& out);

double OursResample(const std::vector<float>& in, VostTime newFrames, std::vector<float>& out) {
  OfflineAudioResampleParams params;
  params.fNewDuration = newFrames;
  out.assign(size_t(newFrames * kChannels), 0.0f);
  return RunOurs(*OfflineAudioResample::GetInstance(), params, in, out);
}

double LibsamplerateResample(const std::vector<float>& in, VostTime newFrames, std::vector<float>& out) {
  out.assign(size_t(newFrames * kChannels), 0.0f);
  SRC_DATA data{};
  data.data_in = in.data();
  data.input_frames = long(in.size() / kChannels);
  data.data_out = out.data();
  data.output_frames = long(newFrames);
  // Output length over input length, so 0.5 when 2,880,000 frames become 1,440,000.
  data.src_ratio = double(newFrames) / double(data.input_frames);
  return Seconds([&] { src_simple(&data, SRC_SINC_MEDIUM_QUALITY, int(kChannels)); });
}

double SoxrResample(const std::vector<float>& in, VostTime newFrames, std::vector<float>& out) {
  out.assign(size_t(newFrames * kChannels), 0.0f);
  const size_t inFrames = in.size() / kChannels;
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  size_t done = 0, made = 0;
  return Seconds([&] {
    // Only the ratio of the two rates matters, so the frame counts stand in for them: 2,880,000 to
    // 1,440,000 is the same as 48000 to 24000. The null format argument means soxr's default,
    // interleaved 32-bit floats.
    soxr_oneshot(double(inFrames), double(newFrames), unsigned(kChannels), in.data(), inFrames, &done, out.data(),
                 size_t(newFrames), &made, nullptr, &quality, nullptr);
  });
}

// Shrinking a full-scale 18 kHz tone by 2 would put it at 36 kHz: everything left in the
// middle of the output is aliasing. Returned in dB below the input level (larger is better).
double RejectionDB(Resampler resampler) {
  // Two seconds at 48 kHz. The halved output runs at 24 kHz, where an unfiltered 18 kHz tone would
  // fold down to 6 kHz.
  constexpr VostTime kFrames = 96000;
  std::vector<float> tone(size_t(kFrames * kChannels));
  for (VostTime f = 0; f < kFrames; ++f) {
    tone[size_t(2 * f)] = tone[size_t(2 * f + 1)] = float(std::sin(2.0 * std::numbers::pi * 18000.0 * double(f) / kRate));
  }
  std::vector<float> out;
  resampler(tone, kFrames / 2, out);
  double power = 0;
  // Only the middle half of the 48,000 output frames is summed, 12,000 up to 36,000, so the
  // filter's response to the abrupt start and end of the tone is left out. One channel is enough,
  // as both carry the same tone.
  for (VostTime j = kFrames / 8; j < 3 * kFrames / 8; ++j) power += double(out[size_t(2 * j)]) * out[size_t(2 * j)];
  // The mean power is compared with 0.5, that of a full-scale sine: a mean of 5e-11 gives 100 dB.
  // The floor of 1e-30 keeps the logarithm finite for a silent output and caps the result near 297
  // dB.
  return -10.0 * std::log10(std::max(power / double(kFrames / 4), 1e-30) / 0.5);
}

void RunResample(benchmark::State& state, Resampler resampler) {
  const std::vector<float>& input = OneMinute();
  // The benchmark argument is the new length in thousandths of the old: 500 halves the minute to
  // 1,440,000 frames, 1370 stretches it to 3,945,600.
  const VostTime newFrames = VostTime(double(input.size() / kChannels) * double(state.range(0)) / 1000.0);
  std::vector<float> out;
  double seconds = 0;
  for (auto _ : state) {
    seconds = resampler(input, newFrames, out);
    Report(state, seconds, 60.0);
  }
  // Measured at a halving whatever the argument, so the rows for 500 and 1370 show the same
  // quantity.
  state.counters["rejection_dB"] = RejectionDB(resampler);
}

void BM_ResampleOurs(benchmark::State& state) { RunResample(state, OursResample); }
void BM_ResampleLibsamplerateMedium(benchmark::State& state) { RunResample(state, LibsamplerateResample); }
void BM_ResampleSoxrHQ(benchmark::State& state) { RunResample(state, SoxrResample); }

// Ours beside both peers on the same job in one run.
void BM_ResampleRatios(benchmark::State& state) {
  const std::vector<float>& input = OneMinute();
  const VostTime newFrames = VostTime(double(input.size() / kChannels) * double(state.range(0)) / 1000.0);
  std::vector<float> out;
  double ours = 0;
  for (auto _ : state) {
    ours = OursResample(input, newFrames, out);
    Report(state, ours, 60.0);
  }
  // The peers may reuse `out`, since each resampler sizes and clears it again before its own clock
  // starts.
  state.counters["ratio_vs_libsamplerate"] = ours / LibsamplerateResample(input, newFrames, out);
  state.counters["ratio_vs_soxr"] = ours / SoxrResample(input, newFrames, out);
}

// --- Time stretching: five minutes of stereo to 1.25 times the length, pitch kept.

constexpr double kStretch = 1.25;

double RubberbandStretch(const std::vector<float>& input, std::vector<float>& out) {
  const size_t frames = input.size() / kChannels;
  // Rubber Band takes one array per channel, while the input is interleaved. The arrays are
  // allocated before the clock starts, the output ones with 8192 spare frames in case the result
  // runs past the exact length.
  std::vector<std::vector<float>> planes(kChannels, std::vector<float>(frames));
  std::vector<std::vector<float>> outPlanes(kChannels, std::vector<float>(size_t(double(frames) * kStretch) + 8192));
  size_t made = 0;
  const double seconds = Seconds([&] {
    // Splitting the channels is counted in the time, as part of what it costs to use the library
    // on interleaved audio.
    for (size_t f = 0; f < frames; ++f) {
      for (long c = 0; c < kChannels; ++c) planes[size_t(c)][f] = input[f * kChannels + size_t(c)];
    }
    RubberBand::RubberBandStretcher stretcher(size_t(kRate), kChannels,
                                              RubberBand::RubberBandStretcher::OptionProcessOffline, kStretch, 1.0);
    stretcher.setExpectedInputDuration(frames);
    constexpr size_t kPiece = 16384;
    const float* in[kChannels];
    float* outp[kChannels];
    // Offline mode studies the whole input before processing any of it, hence two passes over the
    // same pieces. The last argument marks the final piece: of 14,400,000 frames, the one at
    // 14,385,152 holds the remaining 14,848.
    for (size_t pos = 0; pos < frames; pos += kPiece) {
      for (long c = 0; c < kChannels; ++c) in[c] = planes[size_t(c)].data() + pos;
      stretcher.study(in, std::min(kPiece, frames - pos), pos + kPiece >= frames);
    }
    for (size_t pos = 0; pos < frames; pos += kPiece) {
      for (long c = 0; c < kChannels; ++c) in[c] = planes[size_t(c)].data() + pos;
      stretcher.process(in, std::min(kPiece, frames - pos), pos + kPiece >= frames);
      // Output is drained after each piece. available() gives 0 when more input is needed and -1
      // when all has been retrieved, and both end the loop.
      for (int avail = stretcher.available(); avail > 0; avail = stretcher.available()) {
        const size_t take = std::min(size_t(avail), outPlanes[0].size() - made);
        // Once the output arrays are full, `take` is 0; without this exit the loop would spin
        // forever on frames it has no room for.
        if (take == 0) break;
        for (long c = 0; c < kChannels; ++c) outp[c] = outPlanes[size_t(c)].data() + made;
        made += stretcher.retrieve(outp, take);
      }
    }
  });
  out.assign(made * kChannels, 0.0f);
  return seconds;
}

void BM_TimeStretch5MinStereo(benchmark::State& state) {
  if (!SoxAvailable("tempo")) return state.SkipWithError("SoX's tempo effect is missing");
  const std::vector<float>& input = FiveMinutes();
  const VostTime newFrames = VostTime(double(input.size() / kChannels) * kStretch);
  std::vector<float> output, peer;
  double ours = 0;
  for (auto _ : state) {
    OfflineAudioTimeStretchParams params;
    params.fNewDuration = newFrames;
    // Resized and cleared before RunOurs starts its clock, so each iteration begins with the same
    // zeroed buffer of 18,000,000 frames.
    output.assign(size_t(newFrames * kChannels), 0.0f);
    ours = RunOurs(*OfflineAudioTimeStretch::GetInstance(), params, input, output);
    Report(state, ours, 300.0);
  }
  char factor[32];
  // SoX's tempo takes a speed, the inverse of a stretch in length: 1.25 times as long is 0.8 times
  // as fast, passed as the text "0.800000".
  std::snprintf(factor, sizeof factor, "%.6f", 1.0 / kStretch);
  state.counters["ratio_vs_sox"] = ours / RunSox("tempo", {factor}, input, peer);
  state.counters["ratio_vs_rubberband"] = ours / RubberbandStretch(input, peer);
}

// Iteration counts are fixed because each pass handles minutes of audio; the library would
// otherwise choose the number itself.
BENCHMARK(BM_Gain10MinStereo)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Reverse10MinStereo)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Normalize10MinStereo)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_ResampleOurs)->Arg(500)->Arg(1370)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_ResampleLibsamplerateMedium)->Arg(500)->Arg(1370)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_ResampleSoxrHQ)->Arg(500)->Arg(1370)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_ResampleRatios)->Arg(500)->Arg(1370)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_TimeStretch5MinStereo)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
