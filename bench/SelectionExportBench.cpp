// A document of two DV PAL clips laid over each other for two seconds (a cross-fade joins
// them). Exporting the upper clip alone lays the document out afresh for the export and
// encodes two seconds of DV; exporting the whole document encodes the same two seconds of
// the working movie. Both run in the same process on the same document.
//
// `selection_fps` and `whole_document_fps` are pictures exported per second;
// `throughput_ratio` = selection / whole document (the goal is at least 0.9);
// `ratio_vs_whole_document` is our time / the whole document's time (below 1 is faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "Source/Vost/MovieHelper.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostDocVideoDocument.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Source/Vost/VostMovieExport.h"
#include "bench/BenchMovieSources.h"

namespace {

constexpr uint32_t kRate = 48000;
constexpr int kFrames = 50;

void BM_SelectionExportAgainstWholeDocument(benchmark::State& state) {
  movie_bench::Sources sources("selection-export-bench", 25, kFrames);
  if (!sources.ready) {
    state.SkipWithError("no DV sources (ffmpeg command line missing?)");
    return;
  }
  VostRegisterDocumentModelClasses();
  const std::string project = sources.folder.File("project");
  std::filesystem::create_directory(project);
  TVostDoc doc(kRate, project.c_str());
  VostErr err;
  TVostWSObjPos upperPos{doc.GetTLC(), 0, 0, 1};
  auto* upper = new TVideoClip("upper", sources.dvA, doc.GetVideoDocument(), nullptr, &err, upperPos);
  TVostWSObjPos lowerPos{doc.GetTLC(), 0, 0, 0};
  new TVideoClip("lower", sources.dvB, doc.GetVideoDocument(), nullptr, &err, lowerPos);
  TVostMasterMovie& working = *doc.GetMasterMovie();
  const VostTime end = VostTime{kRate} * kFrames / 25;
  const VostVisibility selection = VostSelectionVisibility({upper});
  const std::string path = sources.folder.File("export.dv");

  double selectionSeconds = 0;
  double wholeSeconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const QTStatus selected = VostExportMovie(working, selection, 0, end, path, 0);
    const auto t1 = std::chrono::steady_clock::now();
    const QTStatus whole = VostExportMovie(working, nullptr, 0, end, path, 0);
    const auto t2 = std::chrono::steady_clock::now();
    if (selected != kQTNoErr || whole != kQTNoErr) {
      state.SkipWithError("export failed");
      return;
    }
    selectionSeconds += std::chrono::duration<double>(t1 - t0).count();
    wholeSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  const double pictures = double(kFrames) * double(state.iterations());
  state.counters["selection_fps"] = pictures / selectionSeconds;
  state.counters["whole_document_fps"] = pictures / wholeSeconds;
  state.counters["throughput_ratio"] = wholeSeconds / selectionSeconds;
  state.counters["ratio_vs_whole_document"] = selectionSeconds / wholeSeconds;
}
BENCHMARK(BM_SelectionExportAgainstWholeDocument)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
