// Export to a camera, with the fake deck standing for the camera and the "DV File" output for
// the device. The movie is a DV PAL test pattern with a tone (made with the ffmpeg command
// line).
//
// BM_CameraOutputPacing: MIExportMovieToCamera plays the movie out; the "DV File" output
// sends it to a fake sink that stamps each whole DV frame with the real clock as it
// arrives. Frame k is due k × 40 ms after the start of the device's grid (the median of the
// frames' own offsets from it); "pacing_error_frames" is the largest difference between a
// frame's arrival and its due time, in frames (the goal is within ± 1 over 60 s);
// "first_frame_error_frames" and "drift_frames" are the first and the last frame's,
// "pacing_error_after_first_frames" the largest but the first's (the first frame also pays
// for opening the stream's decoder on the output's thread). The movie lasts
// STROVANE_CAMERA_PACING_BENCH_SECONDS seconds (default 4; 60 for the goal's run).
// "prepare_realtime_x": seconds of movie per second of the export's
// preparing stage (the movie written as a DV PAL stream file); "play_cpu_share_of_one_core":
// the process's CPU time while the frames play out over the real time they take.
//
// BM_DvPalExportToFileSink: the work of the output for each frame without its pacing: the
// movie's picture and sound at the frame's time, encoded as DV PAL and written to a file
// sink. "realtime_x" is seconds of movie per second of work (the goal is at least 2).
#include "Platform/Capture/FakeDeck.h"
#include "Platform/Capture/QTDVFileSink.h"
#include "Platform/Capture/QTDVSink.h"
#include "Platform/Capture/QTDVStreamEncoder.h"
#include "Platform/Capture/QTVideoOutput.h"
#include "Platform/Movie/QTMediaFile.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTMovieRenderer.h"
#include "Platform/Movie/QTMovieSound.h"
#include "Source/MI/Model/MICameraExport.h"
#include "Zz/ZzException.h"
#include "tests/support/TestFolder.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr size_t kPalFrameBytes = 144000;

double CpuSeconds()
{
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A movie of `seconds` of DV PAL pictures and 48 kHz stereo sound; null when it cannot be made.
std::unique_ptr<QTMovie> MakeMovie(const TestFolder& folder, int seconds)
{
  av_log_set_level(AV_LOG_ERROR);
  const std::string path = folder.File("source.mov");
  const std::string command =
      "ffmpeg -v error -y -f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 "
      "-t " + std::to_string(seconds) + " -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 '" + path + "'";
  std::unique_ptr<QTMovie> movie;
  if (std::system(command.c_str()) != 0 || QTMediaFile::LoadMovie(path, movie) != kQTNoErr)
    return nullptr;
  return movie;
}

// The device: stamps each whole DV frame with the real clock as it arrives.
class StampingSink : public QTDVSink {
public:
  explicit StampingSink(std::vector<std::chrono::steady_clock::time_point>& stamps) : fStamps(stamps) {}
  QTStatus Open(bool pal) override { return pal ? kQTNoErr : kQTParamErr; }
  QTStatus WriteFrame(const uint8_t*, size_t size) override
  {
    if (size != kPalFrameBytes)
      return kQTParamErr;
    fStamps.push_back(std::chrono::steady_clock::now());
    return kQTNoErr;
  }
  QTStatus Close() override { return kQTNoErr; }

private:
  std::vector<std::chrono::steady_clock::time_point>& fStamps;
};

void BM_CameraOutputPacing(benchmark::State& state)
{
  int seconds = 4;
  if (const char* env = std::getenv("STROVANE_CAMERA_PACING_BENCH_SECONDS"))
    seconds = std::max(1, std::atoi(env));
  TestFolder folder("camera-pacing-bench");
  std::unique_ptr<QTMovie> movie = MakeMovie(folder, seconds);
  if (!movie) {
    state.SkipWithError("no source movie (ffmpeg command line missing?)");
    return;
  }
  const std::string project = folder.File("Project");
  std::filesystem::create_directory(project);
  // Written by the output's thread, read once the output has ended.
  std::vector<std::chrono::steady_clock::time_point> stamps;
  stamps.reserve(size_t(seconds) * 25 + 100);
  const QTComponent output =
      QTVideoOutputRegisterSink("DV File", [&stamps] { return std::make_unique<StampingSink>(stamps); });
  for (auto _ : state) {
    FakeDeck deck;
    stamps.clear();
    std::chrono::steady_clock::time_point preparing, playing;
    double cpuAtPlay = 0;
    MICameraExportHooks hooks;
    hooks.progress = [&](const char* stage, double) {
      if (std::string(stage) == "Preparing Export" && preparing.time_since_epoch().count() == 0)
        preparing = std::chrono::steady_clock::now();
      if (std::string(stage) == "Exporting to Camera" && playing.time_since_epoch().count() == 0) {
        playing = std::chrono::steady_clock::now();
        cpuAtPlay = CpuSeconds();
      }
      return true;
    };
    MICameraExportResult result;
    try {
      result = MIExportMovieToCamera(*movie, project, true, &deck, hooks);
    } catch (ZzException* e) {
      delete e;
      state.SkipWithError("the export to the camera failed");
      break;
    }
    const auto ended = std::chrono::steady_clock::now();
    const double playCpu = CpuSeconds() - cpuAtPlay;
    if (stamps.empty()) {
      state.SkipWithError("no frame reached the device");
      break;
    }
    // The device's grid: frame k due k × 40 ms after a start taken as the median of the
    // frames' own offsets, so that one late frame does not move every other one.
    std::vector<double> offsets;
    for (size_t k = 0; k < stamps.size(); ++k)
      offsets.push_back(std::chrono::duration<double>(stamps[k] - stamps[0]).count() - double(k) * 0.04);
    std::vector<double> sorted = offsets;
    std::sort(sorted.begin(), sorted.end());
    const double grid = sorted[sorted.size() / 2];
    double worst = 0;
    double worstAfterFirst = 0;
    for (size_t k = 0; k < offsets.size(); ++k) {
      worst = std::max(worst, std::fabs(offsets[k] - grid));
      if (k > 0)
        worstAfterFirst = std::max(worstAfterFirst, std::fabs(offsets[k] - grid));
    }
    const double first = offsets.front() - grid;
    const double last = offsets.back() - grid;
    const double playSeconds = std::chrono::duration<double>(ended - playing).count();
    state.SetIterationTime(playSeconds);
    state.counters["seconds_played"] = double(seconds);
    state.counters["frames_sent"] = double(result.framesPlayed);
    state.counters["frames_received"] = double(stamps.size());
    state.counters["pacing_error_frames"] = worst / 0.04;
    state.counters["drift_frames"] = last / 0.04;
    state.counters["first_frame_error_frames"] = first / 0.04;
    state.counters["pacing_error_after_first_frames"] = worstAfterFirst / 0.04;
    state.counters["prepare_realtime_x"] = double(seconds) / std::chrono::duration<double>(playing - preparing).count();
    state.counters["play_cpu_share_of_one_core"] = playCpu / playSeconds;
    std::printf("camera output over %d s: %zu frames, largest pacing error %.2f frames (first frame %.2f, the others "
                "within %.2f), drift %.2f frames, preparing %.1fx real time, %.1f %% of one core while playing\n",
                seconds, stamps.size(), worst / 0.04, first / 0.04, worstAfterFirst / 0.04, last / 0.04,
                double(seconds) / std::chrono::duration<double>(playing - preparing).count(), 100.0 * playCpu / playSeconds);
  }
  QTVideoOutputUnregister(output);
}
BENCHMARK(BM_CameraOutputPacing)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_DvPalExportToFileSink(benchmark::State& state)
{
  constexpr int kSeconds = 4;
  TestFolder folder("dv-file-sink-bench");
  std::unique_ptr<QTMovie> movie = MakeMovie(folder, kSeconds);
  if (!movie) {
    state.SkipWithError("no source movie (ffmpeg command line missing?)");
    return;
  }
  const int64_t frames = int64_t(kSeconds) * 25;
  const QTTimeScale scale = movie->GetTimeScale();
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    QTDVFileSink sink(folder.File("sink.dv"));
    QTDVStreamEncoder encoder;
    QTMovieRenderer renderer;
    QTMovieSound mixer(*movie, 48000, 2);
    std::vector<float> sound;
    bool ok = sink.Open(true) == kQTNoErr && encoder.Open(sink, true, 48000) == kQTNoErr;
    for (int64_t n = 0; ok && n < frames; ++n) {
      const QTTimeValue time = QTRescale(n, scale, 25);
      sound.assign(size_t(encoder.SoundFramesForFrame(n)) * 2, 0.0f);
      mixer.Mix(QTRescale(time, 48000, scale), int64_t(sound.size() / 2), sound.data());
      ok = encoder.WriteFrame(renderer.GetMoviePicture(*movie, time), sound.data()) == kQTNoErr;
    }
    ok = ok && encoder.Close() == kQTNoErr && sink.Close() == kQTNoErr;
    if (!ok) {
      state.SkipWithError("the file sink export failed");
      break;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    times.push_back(seconds);
    state.SetIterationTime(seconds);
  }
  if (!times.empty()) {
    std::sort(times.begin(), times.end());
    state.counters["realtime_x"] = kSeconds / times[times.size() / 2];
  }
}
BENCHMARK(BM_DvPalExportToFileSink)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
