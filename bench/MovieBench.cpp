// Movie layer benchmarks. The DV source is made once with the ffmpeg command line from its
// built-in test pattern; the peer of the export is the same command line encoding the
// same input to DV in the same run.
#include "Platform/Movie/QTAtomContainer.h"
#include "Platform/Movie/QTMediaFile.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTMovieExporter.h"
#include "Platform/Movie/QTMovieRenderer.h"
#include "tests/support/TestFolder.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/log.h>
}

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace {

constexpr int kFrames = 50;

class Fixture {
public:
  Fixture()
  {
    av_log_set_level(AV_LOG_ERROR);
    source = folder.File("source.dv");
    const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=720x576:rate=25 -frames:v " +
                                std::to_string(kFrames) + " -c:v dvvideo -pix_fmt yuv420p '" + source + "'";
    ready = std::system(command.c_str()) == 0;
  }
  TestFolder folder{"strovane-movie-bench"};
  std::string source;
  bool ready = false;
};

Fixture& Shared()
{
  static Fixture fixture;
  return fixture;
}

// A movie at scale 600 whose track `count` times shows the DV source from the start.
std::unique_ptr<QTMovie> MovieOfSource(int tracks)
{
  std::unique_ptr<QTMovie> loaded;
  if (QTMediaFile::LoadMovie(Shared().source, loaded) != kQTNoErr)
    return nullptr;
  auto movie = std::make_unique<QTMovie>(600);
  for (int i = 0; i < tracks; ++i) {
    QTTrack* track = movie->NewTrack(720, 576, 0);
    track->NewMedia(kQTVideoMediaType, 600);
    const QTTrack* from = loaded->GetIndTrack(1);
    track->InsertSegmentFrom(*from, 0, from->GetDuration(), 0);
  }
  return movie;
}

std::vector<uint8_t> CrossFadeDescription()
{
  QTAtomContainer container = nullptr;
  QTNewAtomContainer(&container);
  const uint8_t what[4] = {'d', 's', 'l', 'v'};
  QTInsertChild(container, kParentAtomIsContainer, QTMakeFourCC("what"), 1, 0, 4, what, nullptr);
  QTAtom progress = 0;
  QTInsertChild(container, kParentAtomIsContainer, QTMakeFourCC("pcnt"), 1, 0, 0, nullptr, &progress);
  const uint8_t range[8] = {0, 0, 0, 0, 0, 1, 0, 0};
  QTInsertChild(container, progress, QTMakeFourCC("data"), 1, 0, 8, range, nullptr);
  std::vector<uint8_t> bytes;
  QTFlattenAtomContainer(container, &bytes);
  QTDisposeAtomContainer(container);
  return bytes;
}

void BM_DVRandomFrameAccess(benchmark::State& state)
{
  const auto movie = Shared().ready ? MovieOfSource(1) : nullptr;
  if (!movie) {
    state.SkipWithError("no DV source (ffmpeg command line missing?)");
    return;
  }
  QTMovieRenderer renderer;
  std::mt19937 random(7);
  std::uniform_int_distribution<int> frame(0, kFrames - 1);
  for (auto _ : state) {
    const QTImage picture = renderer.GetTrackPicture(*movie->GetIndTrack(1), 24 * frame(random));
    benchmark::DoNotOptimize(picture.Data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DVRandomFrameAccess)->Unit(benchmark::kMillisecond);

void BM_DVCrossFadeRealTimeFactor(benchmark::State& state)
{
  auto movie = Shared().ready ? MovieOfSource(2) : nullptr;
  if (!movie) {
    state.SkipWithError("no DV source (ffmpeg command line missing?)");
    return;
  }
  QTTrack* effect = movie->NewTrack(720, 576, 0);
  QTMedia* media = effect->NewMedia(kQTVideoMediaType, 600);
  const uint32_t desc = media->AddSampleDescription({QTMakeFourCC("dslv"), media->AddDataRef("")});
  media->AddMediaSample(CrossFadeDescription(), 24 * kFrames, desc);
  effect->InsertMedia(0, 0, 24 * kFrames);
  const uint32_t a = effect->AddReference(kQTSourceReference, movie->GetIndTrack(1)->GetID());
  const uint32_t b = effect->AddReference(kQTSourceReference, movie->GetIndTrack(2)->GetID());
  effect->SetInputMap({{a, kQTVideoMediaType, QTMakeFourCC("srcA")}, {b, kQTVideoMediaType, QTMakeFourCC("srcB")}});
  QTMovieRenderer renderer;
  int64_t frame = 0;
  for (auto _ : state) {
    const QTImage picture = renderer.GetMoviePicture(*movie, 24 * (frame++ % kFrames));
    benchmark::DoNotOptimize(picture.Data());
  }
  // Seconds of movie composed per second of work: above 1 keeps up with playback.
  state.counters["realtime_factor"] = benchmark::Counter(double(state.iterations()) / 25.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DVCrossFadeRealTimeFactor)->Unit(benchmark::kMillisecond);

void BM_DVExportAgainstFFmpegCommandLine(benchmark::State& state)
{
  const auto movie = Shared().ready ? MovieOfSource(1) : nullptr;
  if (!movie) {
    state.SkipWithError("no DV source (ffmpeg command line missing?)");
    return;
  }
  const std::string ours = Shared().folder.File("ours.dv");
  const std::string theirs = Shared().folder.File("theirs.dv");
  const std::string command = "ffmpeg -v error -y -i '" + Shared().source +
                              "' -c:v dvvideo -pix_fmt yuv420p -s 720x576 -r 25 -an '" + theirs + "'";
  double oursSeconds = 0;
  double peerSeconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (QTMovieExporter::Export(*movie, ours, 0) != kQTNoErr) {
      state.SkipWithError("export failed");
      return;
    }
    const auto t1 = std::chrono::steady_clock::now();
    state.PauseTiming();
    const auto p0 = std::chrono::steady_clock::now();
    const bool peer = std::system(command.c_str()) == 0;
    const auto p1 = std::chrono::steady_clock::now();
    state.ResumeTiming();
    if (!peer) {
      state.SkipWithError("ffmpeg command line failed");
      return;
    }
    oursSeconds += std::chrono::duration<double>(t1 - t0).count();
    peerSeconds += std::chrono::duration<double>(p1 - p0).count();
  }
  state.counters["ffmpeg_ms"] = 1000.0 * peerSeconds / double(state.iterations());
  state.counters["ours_ms"] = 1000.0 * oursSeconds / double(state.iterations());
  // Above 1: we take that many times as long as the command line.
  state.counters["ratio_to_ffmpeg"] = peerSeconds > 0 ? oursSeconds / peerSeconds : 0.0;
}
BENCHMARK(BM_DVExportAgainstFFmpegCommandLine)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
