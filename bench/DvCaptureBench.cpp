// DV capture benchmark. A camera sends 25 frames a second (PAL); capture keeps up when, on the
// source's thread, it decodes each frame's 360×270 preview and muxes the frame into the take,
// as the capture panel does. The DV file is ten seconds of a moving test pattern with a tone
// (made with the ffmpeg command line; the project's own flat-colour fixture without it).
//
// BM_DvCaptureFromReplay: the file replayed as fast as the capture takes it (the source at
// speed 0), three times. "cpu_share_of_one_core" is CPU time over the real time the frames
// stand for (0.25: a quarter of one core at real pace).
//
// BM_DvCaptureRealTime: the replay source at real pace, looping the file, for
// STROVANE_DV_CAPTURE_BENCH_SECONDS seconds (default 4; 600 for the ten-minute run). The goals:
// no frame dropped from the file, at most a quarter of one core, preview latency at most
// 100 ms. "cpu_share_of_one_core" is the process's CPU time over the run's real time;
// "preview_latency_ms" the longest time from the moment a frame was due to its decoded preview
// (the source's own lateness included), "preview_latency_p99_ms" its 99th percentile; for the
// frame of the longest latency, "worst_late_delivery_ms" (how late the source handed it
// over), "worst_decode_ms" and "worst_decode_cpu_ms" (the preview's decoding, real and CPU
// time), "worst_previous_write_ms" (the writing of the frame before it), and how often the
// source's thread was taken off the processor ("worst_preempted") or blocked beyond its own
// wait ("worst_blocked") between the frame before and this one's arrival.
//
// Both: "frames_dropped" = frames due less the video frames demuxed from the closed take.
#include "Platform/Capture/DvFileSource.h"
#include "Platform/Capture/DvPreviewDecoder.h"
#include "Platform/Capture/DvTakeWriter.h"
#include "tests/Platform/Capture/DvFixture.h"
#include "tests/support/TestFolder.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

constexpr int kFileFrames = 250;
constexpr double kFrameRate = 25.0;

double CpuSeconds()
{
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double ThreadCpuMs()
{
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// Ten seconds of DV PAL with sound; false when neither way could write it.
bool WriteSource(const std::string& path)
{
  const std::string command =
      "ffmpeg -v error -y -f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 "
      "-frames:v " + std::to_string(kFileFrames) +
      " -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ar 48000 -ac 2 -f dv '" + path + "' 2>/dev/null";
  if (std::system(command.c_str()) == 0 &&
      std::filesystem::file_size(path) == std::uintmax_t(kFileFrames) * DvFrameSize(DvSystem::kPal))
    return true;
  std::filesystem::remove(path);
  return WriteDvFixture(path, kFileFrames);
}

// Video frames in a movie file, demuxed; -1 when it does not open.
int64_t VideoFramesIn(const std::string& path)
{
  av_log_set_level(AV_LOG_ERROR);
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
    return -1;
  int64_t frames = 0;
  const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  AVPacket* packet = av_packet_alloc();
  while (video >= 0 && av_read_frame(format, packet) >= 0) {
    frames += packet->stream_index == video ? 1 : 0;
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
  return video >= 0 ? frames : -1;
}

// One capture: the source's frames up to `frames` go to the preview decoder and the take,
// the rest are left alone. Answers the latencies in ms and the frames in the closed take.
struct CaptureRun {
  std::vector<double> latencies;
  // Where the frame of the longest latency spent it, in ms: how late the source delivered it,
  // the preview's decoding (real and thread CPU time) and the writing of the frame before it.
  double worstLateDelivery = 0;
  double worstDecode = 0;
  double worstDecodeCpu = 0;
  double worstPreviousWrite = 0;
  // Context switches of the source's thread between the frame before and this one's
  // arrival: involuntary ones (taken off the processor) and voluntary ones beyond the
  // source's own wait (blocked, on a read for instance).
  long worstPreempted = 0;
  long worstBlocked = 0;
  int64_t framesInTake = 0;
  double cpuSeconds = 0;
  double realSeconds = 0;
  bool sourceFailed = false;
};

CaptureRun Capture(const std::string& file, const std::string& take, DvFileSource::Options options, int64_t frames)
{
  CaptureRun run;
  run.latencies.reserve(size_t(frames));
  DvTakeWriter writer;
  if (writer.Open(take, DvSystem::kPal, 48000) != kQTNoErr) {
    run.sourceFailed = true;
    return run;
  }
  DvPreviewDecoder preview;
  QTImage picture;
  std::atomic<int64_t> taken{0};
  const double cpuBefore = CpuSeconds();
  DvFileSource source(file, options);
  const auto start = std::chrono::steady_clock::now();
  double previousWrite = 0;
  double longest = -1e9;
  rusage before{};
  source.Start([&](const DvSourceFrame& frame) {
    if (frame.index >= frames)
      return;
    const auto arrived = std::chrono::steady_clock::now();
    rusage now{};
    getrusage(RUSAGE_THREAD, &now);
    const double threadCpu = ThreadCpuMs();
    preview.Decode(frame.data, frame.size, picture);
    const auto shown = std::chrono::steady_clock::now();
    // At speed 0 a frame is due when it arrives; otherwise at its time stamp.
    const double due = double(frame.timeStamp) / 1000.0;
    const double ms = options.speed > 0 ? std::chrono::duration<double, std::milli>(shown - start).count() - due : 0.0;
    if (ms > longest) {
      longest = ms;
      run.worstLateDelivery = std::chrono::duration<double, std::milli>(arrived - start).count() - due;
      run.worstDecode = std::chrono::duration<double, std::milli>(shown - arrived).count();
      run.worstDecodeCpu = ThreadCpuMs() - threadCpu;
      run.worstPreviousWrite = previousWrite;
      run.worstPreempted = frame.index > 0 ? now.ru_nivcsw - before.ru_nivcsw : 0;
      run.worstBlocked = frame.index > 0 ? std::max(0L, now.ru_nvcsw - before.ru_nvcsw - 1) : 0;
    }
    run.latencies.push_back(ms);
    writer.WriteFrame(frame.data, frame.size, *frame.sound);
    previousWrite = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - shown).count();
    getrusage(RUSAGE_THREAD, &before);
    taken.fetch_add(1, std::memory_order_release);
  });
  while (source.GetState() == DvSourceState::kRunning && taken.load(std::memory_order_acquire) < frames)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  source.Stop();
  run.sourceFailed = source.GetState() == DvSourceState::kError;
  writer.Close();
  run.realSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpuSeconds = CpuSeconds() - cpuBefore;
  run.framesInTake = VideoFramesIn(take);
  std::filesystem::remove(take);
  return run;
}

double Percentile(std::vector<double> values, double fraction)
{
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, size_t(fraction * double(values.size())))];
}

void BM_DvCaptureFromReplay(benchmark::State& state)
{
  TestFolder folder("dv-bench");
  const std::string file = folder.Path() + "/ten-seconds.dv";
  if (!WriteSource(file)) {
    state.SkipWithError("the DV source could not be written");
    return;
  }
  int take = 0;
  double cpu = 0;
  double slowest = 0;
  int64_t dropped = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    CaptureRun run = Capture(file, folder.Path() + "/take" + std::to_string(++take) + ".mov", {.loop = false, .speed = 0},
                             kFileFrames);
    if (run.sourceFailed) {
      state.SkipWithError("the capture failed");
      return;
    }
    const double perFrame = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count() /
                            kFileFrames;
    cpu += run.cpuSeconds;
    slowest = std::max(slowest, perFrame);
    dropped += kFileFrames - run.framesInTake;
  }
  const double iterations = double(state.iterations());
  state.counters["frames_dropped"] = double(dropped);
  state.counters["cpu_share_of_one_core"] = cpu / iterations / (kFileFrames / kFrameRate);
  state.counters["ms_per_frame"] = slowest;
}
BENCHMARK(BM_DvCaptureFromReplay)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_DvCaptureRealTime(benchmark::State& state)
{
  double seconds = 4;
  if (const char* env = std::getenv("STROVANE_DV_CAPTURE_BENCH_SECONDS"))
    seconds = std::max(1.0, std::atof(env));
  const int64_t frames = int64_t(seconds * kFrameRate);
  TestFolder folder("dv-bench-real-time");
  const std::string file = folder.Path() + "/ten-seconds.dv";
  if (!WriteSource(file)) {
    state.SkipWithError("the DV source could not be written");
    return;
  }
  for (auto _ : state) {
    CaptureRun run = Capture(file, folder.Path() + "/take.mov", {.loop = true, .speed = 1.0}, frames);
    if (run.sourceFailed) {
      state.SkipWithError("the capture failed");
      return;
    }
    state.SetIterationTime(run.realSeconds);
    state.counters["seconds_captured"] = double(frames) / kFrameRate;
    state.counters["frames_dropped"] = double(frames - run.framesInTake);
    state.counters["cpu_share_of_one_core"] = run.cpuSeconds / run.realSeconds;
    state.counters["preview_latency_ms"] = Percentile(run.latencies, 1.0);
    state.counters["preview_latency_p99_ms"] = Percentile(run.latencies, 0.99);
    state.counters["worst_late_delivery_ms"] = run.worstLateDelivery;
    state.counters["worst_decode_ms"] = run.worstDecode;
    state.counters["worst_decode_cpu_ms"] = run.worstDecodeCpu;
    state.counters["worst_previous_write_ms"] = run.worstPreviousWrite;
    state.counters["worst_preempted"] = double(run.worstPreempted);
    state.counters["worst_blocked"] = double(run.worstBlocked);
    std::printf("DV capture, %.0f s at real pace: %lld of %lld frames in the take, %.1f %% of one core, preview "
                "latency max %.1f ms (p99 %.1f ms)\n",
                double(frames) / kFrameRate, static_cast<long long>(run.framesInTake), static_cast<long long>(frames),
                100.0 * run.cpuSeconds / run.realSeconds, Percentile(run.latencies, 1.0),
                Percentile(run.latencies, 0.99));
  }
}
BENCHMARK(BM_DvCaptureRealTime)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

} // namespace
