// The export menu actions' work, timed on real documents.
//
// BM_TenTracksToSoundFile: ten stereo 16-bit WAVE files of 30 s used in place as clips of a
// 48 kHz document, rendered through the mixing model and written as one 16-bit AIFF.
// `realtime_x` is seconds of sound per second of work (the goal is at least 20).
//
// BM_MovieExportJob: a document of one DV PAL clip (two seconds) and one stereo sound,
// exported by the movie export job (DV pictures and 32-bit float sound in a movie file).
// The peer is the ffmpeg command line encoding the same picture and sound into the same
// kind of file, its start-up taken out by subtracting a run on a one-frame input.
// `ratio_vs_ffmpeg` is our time / ffmpeg's time (below 1 is faster; the goal is at most
// 1 / 0.9).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Source/MI/Dialogs/MIMovieExport.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVostAudioFileHandler.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostDocVideoDocument.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Source/Vost/_ME/MEExportToExternalFile.h"
#include "Vost/MEMixingTestSupport.h"
#include "Zz/ZzException.h"
#include "Zz/ZzString.h"
#include "bench/BenchMovieSources.h"
#include "bench/BenchPeers.h"
#include "bench/BenchReferencingServices.h"
#include "support/TestFolder.h"

namespace {

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string Tone(const TestFolder& folder, const std::string& name, double seconds, int frequency) {
  const std::string path = folder.File(name);
  const std::string command = "ffmpeg -v error -y -f lavfi -i 'sine=frequency=" + std::to_string(frequency) +
                              ":sample_rate=48000:duration=" + std::to_string(seconds) + "' -ac 2 '" + path + "'";
  return Run(command) ? path : std::string();
}

bool UseInPlace(TVostDoc& doc, const std::string& path, int vpos) {
  TVostAudioFileHandler handler;
  ZzArchPtrArray clips;
  const ZzString file(path.c_str());
  try {
    return handler.CreateWSObjsFromFile(&doc, &clips, &file, nullptr, {doc.GetTLC(), 0, 0, vpos}, nullptr).IsOK() &&
           clips.CountItems() >= 1;
  } catch (ZzException* e) {
    delete e;
    return false;
  }
}

void BM_TenTracksToSoundFile(benchmark::State& state) {
  constexpr double kSeconds = 30.0;
  VostRegisterDocumentModelClasses();
  mixing_test::UseDevice(48000, 2, 256, "Bench");
  TestFolder folder("ten-track-export-bench");
  std::vector<std::string> tracks;
  for (int i = 0; i < 10; ++i) {
    tracks.push_back(Tone(folder, "track" + std::to_string(i) + ".wav", kSeconds, 110 * (i + 1)));
    if (tracks.back().empty()) {
      state.SkipWithError("ffmpeg could not make the tracks");
      return;
    }
  }
  ReferencingServices services;
  TVostMediaEngine::SetApplicationServices(&services);
  TestFolder project("ten-track-export-project");
  {
    TVostDoc doc(48000, project.Path().c_str());
    doc.CoreAudioHasChanged();
    bool ok = true;
    for (int i = 0; i < 10 && ok; ++i) ok = UseInPlace(doc, tracks[size_t(i)], i);
    ZzArchPtrArray objects;
    for (long i = 0; i < doc.GetTLC()->GetChildrenCount(); ++i) objects.AddItem(doc.GetTLC()->GetChild(i));
    if (!ok) state.SkipWithError("the tracks could not be used in place");
    const std::string output = folder.File("Mix.aiff");
    std::vector<double> times;
    for (auto _ : state) {
      if (!ok) break;
      std::remove(output.c_str());
      const auto start = std::chrono::steady_clock::now();
      try {
        MEExportToExternalFile(&objects, ZzString(output.c_str()), false, 0, 0, false, false, false, 2, 48000,
                               kMEExportFileTypeAIFF, kMEExportSample16Bit, nullptr);
      } catch (ZzException* e) {
        state.SkipWithError("the export failed");
        delete e;
        break;
      }
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      times.push_back(seconds);
      state.SetIterationTime(seconds);
    }
    if (!times.empty()) {
      const double realtime = kSeconds / bench_peers::Median(times);
      state.counters["realtime_x"] = realtime;
      std::printf("ten tracks to a sound file: %.1fx real time (goal 20x)\n", realtime);
    }
  }
  TVostMediaEngine::SetApplicationServices(nullptr);
}
BENCHMARK(BM_TenTracksToSoundFile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_MovieExportJob(benchmark::State& state) {
  constexpr int kFrames = 50;
  VostRegisterDocumentModelClasses();
  mixing_test::UseDevice(48000, 2, 256, "Bench");
  movie_bench::Sources sources("movie-export-job-bench", 25, kFrames);
  const std::string tone = sources.ready ? Tone(sources.folder, "tone.wav", kFrames / 25.0, 440) : std::string();
  const std::string tinyTone = sources.ready ? Tone(sources.folder, "tiny.wav", 1 / 25.0, 440) : std::string();
  const std::string tinyDV = sources.folder.File("tiny.dv");
  if (tone.empty() || tinyTone.empty() ||
      !movie_bench::MakeSource("testsrc", "720x576", 25, 1, "-c:v dvvideo -pix_fmt yuv420p", tinyDV)) {
    state.SkipWithError("no sources (ffmpeg command line missing?)");
    return;
  }
  ReferencingServices services;
  TVostMediaEngine::SetApplicationServices(&services);
  const std::string package = sources.folder.File("Bench.ZOK");
  std::filesystem::create_directory(package);
  {
    TVostDoc doc(48000, package.c_str());
    doc.CoreAudioHasChanged();
    VostErr err;
    TVostWSObjPos pos{doc.GetTLC(), 0, 0, 0};
    new TVideoClip("picture", sources.dvA, doc.GetVideoDocument(), nullptr, &err, pos);
    const bool ok = UseInPlace(doc, tone, 1);
    if (!ok) state.SkipWithError("the sound could not be used in place");
    MIMovieExportRequest request;
    request.doc = &doc;
    const std::string target = MIMovieExportJob::TargetPathFor(package);
    std::vector<double> ours;
    for (auto _ : state) {
      if (!ok) break;
      std::remove(target.c_str());
      MIMovieExportJob job;
      const auto start = std::chrono::steady_clock::now();
      const MIMovieExportResult result = job.run(request);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (result != MIMovieExportResult::kExported) {
        state.SkipWithError("the export failed");
        break;
      }
      ours.push_back(seconds);
      state.SetIterationTime(seconds);
    }
    if (!ours.empty()) {
      auto peer = [&](const std::string& video, const std::string& sound, const std::string& out) {
        return "ffmpeg -v error -y -i '" + video + "' -i '" + sound + "' -map 0:v -map 1:a -c:v dvvideo -c:a pcm_f32be '" +
               out + "'";
      };
      const double theirs = bench_peers::CommandWorkSeconds(peer(sources.dvA, tone, sources.folder.File("peer.mov")),
                                                            peer(tinyDV, tinyTone, sources.folder.File("tiny.mov")));
      const double mine = bench_peers::Median(ours);
      state.counters["ours_fps"] = kFrames / mine;
      state.counters["ffmpeg_fps"] = kFrames / theirs;
      state.counters["ratio_vs_ffmpeg"] = mine / theirs;
    }
  }
  TVostMediaEngine::SetApplicationServices(nullptr);
}
BENCHMARK(BM_MovieExportJob)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
