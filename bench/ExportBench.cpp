// Export of a document to a sound file: sixteen stereo 16-bit WAVE files of one minute,
// used in place as clips under four Echo processors (four clips each) of a 48 kHz document,
// rendered through the mixing model, converted to 44.1 kHz and written as one 24-bit WAVE.
// Reported as a real-time factor (`realtime_x`: seconds of sound per second of work).
//
// The peer is `sox -m` mixing the same sixteen files into a 24-bit 44.1 kHz WAVE in the
// same temporary folder. It runs no Echo, so it does somewhat less work than we do. sox's
// start-up and file opening are taken out by subtracting a run on sixteen tiny files.
//
// An export flushes its file to the disk before it names it (a replaced file is never left
// half-written): each peer command ends with `sync FILE` to do the same.
//
// Each round runs our export and then the peer on the full and on the tiny input, so that a
// change in the machine's load or in the disk's backlog meets both sides alike; the ratios
// are medians of the rounds' ratios, and their spread is printed beside them (`_min`, `_max`).
//
// `ratio_vs_sox` is our processor time (every thread's, user and system) / sox's (below 1 is
// faster): wall time on a shared machine swings with the disk and the neighbours.
// `wall_ratio_vs_sox` is the same on wall time.
//
// BM_ExportOneClipTo16BitAiff: the raw export of one stereo 16-bit WAVE clip of five minutes
// used in place, at the document's rate, written as 16-bit AIFF: the peer `sox in.wav out.aiff`
// writes the same samples (equal work: read, convert, write), its start-up taken out as above.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Effects/Echo.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"
#include "Source/Vost/TVostAudioFileHandler.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Source/Vost/_ME/MEExportToExternalFile.h"
#include "Vost/MEMixingTestSupport.h"
#include "Zz/ZzException.h"
#include "Zz/ZzString.h"
#include "bench/BenchPeers.h"
#include "bench/BenchReferencingServices.h"
#include "support/TestFolder.h"

namespace {

constexpr int kTracks = 16;
constexpr int kProcessors = 4;
constexpr double kSeconds = 60.0;
constexpr VostTime kFrames = VostTime(kSeconds * 48000);

// Sixteen stereo WAVE files of `seconds`, each a different tone over a little noise.
bool MakeTracks(const TestFolder& folder, const std::string& prefix, double seconds, std::vector<std::string>* paths) {
  for (int i = 0; i < kTracks; ++i) {
    const std::string path = folder.File(prefix + std::to_string(i) + ".wav");
    const std::string command = "sox -n -r 48000 -c 2 -b 16 '" + path + "' synth " + std::to_string(seconds) +
                                " sine " + std::to_string(110 * (i + 1)) + " pinknoise vol 0.05 2>/dev/null";
    if (std::system(command.c_str()) != 0) return false;
    paths->push_back(path);
  }
  return true;
}

std::string SoxMix(const std::vector<std::string>& inputs, const std::string& output) {
  std::string command = "sox -m";
  for (const std::string& input : inputs) command += " '" + input + "'";
  return command + " -b 24 -r 44100 '" + output + "' 2>/dev/null";
}

// A peer's command: `command`, then its output file flushed as our export flushes its own.
std::string Flushed(const std::string& command, const std::string& output) {
  return command + " && sync '" + output + "'";
}

// A peer's command line on the full input, and the same on a tiny input, which pays the same
// process start-up, option parsing and file opening.
struct PeerCommands {
  std::string full;
  std::string tiny;
};

// Sets `name` to the median of `values` and `name`_min, `name`_max to their spread.
void SetMedianAndSpread(benchmark::State& state, const std::string& name, const std::vector<double>& values) {
  state.counters[name] = bench_peers::Median(values);
  state.counters[name + "_min"] = *std::min_element(values.begin(), values.end());
  state.counters[name + "_max"] = *std::max_element(values.begin(), values.end());
}

// Each iteration is a round: our export of the objects to `output`, then the peer's commands.
// Sets `realtime_x` for `soundSeconds` of sound, the peer's counters and the ratios of each
// round (our time / the peer's full run less the median of its tiny runs).
void TimeExportsBesideSox(benchmark::State& state, ZzArchPtrArray& objects, const std::string& output,
                          unsigned long rate, unsigned long fileType, unsigned long sampleType, double soundSeconds,
                          const PeerCommands& peer) {
  std::vector<double> ours, oursProcessor;
  std::vector<bench_peers::CommandUse> full, tiny;
  for (auto _ : state) {
    std::remove(output.c_str());
    const double processorBefore = bench_peers::OwnProcessorSeconds();
    const auto start = std::chrono::steady_clock::now();
    try {
      MEExportToExternalFile(&objects, ZzString(output.c_str()), false, 0, 0, false, false, false, 2, rate, fileType,
                             sampleType, nullptr);
    } catch (ZzException* e) {
      state.SkipWithError(e->ErrorMessage() != nullptr ? e->ErrorMessage() : "cancelled");
      delete e;
      return;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    oursProcessor.push_back(bench_peers::OwnProcessorSeconds() - processorBefore);
    ours.push_back(seconds);
    state.SetIterationTime(seconds);
    full.push_back(bench_peers::MeasureCommand(peer.full));
    tiny.push_back(bench_peers::MeasureCommand(peer.tiny));
    if (full.back().seconds < 0 || tiny.back().seconds < 0) {
      state.SkipWithError("sox (the peer) did not run");
      return;
    }
  }
  if (ours.empty()) return;
  std::vector<double> tinySeconds, tinyProcessor;
  for (const bench_peers::CommandUse& use : tiny) {
    tinySeconds.push_back(use.seconds);
    tinyProcessor.push_back(use.processorSeconds);
  }
  const double startUp = bench_peers::Median(tinySeconds), startUpProcessor = bench_peers::Median(tinyProcessor);
  std::vector<double> peerSeconds, peerProcessor, ratios, wallRatios;
  for (size_t i = 0; i < ours.size(); ++i) {
    peerSeconds.push_back(full[i].seconds - startUp);
    peerProcessor.push_back(full[i].processorSeconds - startUpProcessor);
    if (peerSeconds.back() <= 0 || peerProcessor.back() <= 0) {
      state.SkipWithError("the peer's run on the full input took no longer than on the tiny one");
      return;
    }
    ratios.push_back(oursProcessor[i] / peerProcessor.back());
    wallRatios.push_back(ours[i] / peerSeconds.back());
  }
  state.counters["realtime_x"] = soundSeconds / bench_peers::Median(ours);
  state.counters["cpu_seconds"] = bench_peers::Median(oursProcessor);
  state.counters["sox_realtime_x"] = soundSeconds / bench_peers::Median(peerSeconds);
  state.counters["sox_cpu_seconds"] = bench_peers::Median(peerProcessor);
  SetMedianAndSpread(state, "ratio_vs_sox", ratios);
  SetMedianAndSpread(state, "wall_ratio_vs_sox", wallRatios);
}

void BM_ExportSixteenTracksWithFourEchoesTo24BitWave(benchmark::State& state) {
  VostRegisterDocumentModelClasses();
  mixing_test::UseDevice(48000, 2, 256, "Bench");
  TestFolder folder("export-bench");
  std::vector<std::string> tracks;
  std::vector<std::string> tiny;
  if (!MakeTracks(folder, "track", kSeconds, &tracks) || !MakeTracks(folder, "tiny", 0.01, &tiny)) {
    state.SkipWithError("sox could not make the tracks");
    return;
  }
  ReferencingServices services;
  TVostMediaEngine::SetApplicationServices(&services);
  TestFolder project("export-bench-project");
  {
    TVostDoc doc(48000, project.Path().c_str());
    doc.CoreAudioHasChanged();
    doc.GetTLC()->_SetLength(kFrames);
    EchoPluginClass echoClass;
    TVostAudioFileHandler handler;
    ZzArchPtrArray processors;
    bool ok = true;
    for (int p = 0; p < kProcessors && ok; ++p) {
      auto* processor = new TVostContainer("Echo", &doc);
      processor->_SetPos({doc.GetTLC(), 0, 0, 0});
      processor->_SetLength(kFrames);
      processor->SetVAORouting({int32_t(p), true});
      processor->InstallAudioPlugin(&echoClass);
      processor->GetRealTimePlugin()->SetParamValue(EchoPlugin::kMix, 40.0f);
      processor->GetRealTimePlugin()->SetParamValue(EchoPlugin::kDelay, 250.0f);
      processor->GetRealTimePlugin()->SetParamValue(EchoPlugin::kFeedback, 50.0f);
      processors.AddItem(processor);
      for (int t = 0; t < kTracks / kProcessors && ok; ++t) {
        ZzArchPtrArray clips;
        const ZzString path(tracks[size_t(p * (kTracks / kProcessors) + t)].c_str());
        try {
          ok = handler.CreateWSObjsFromFile(&doc, &clips, &path, nullptr, {processor, 0, 0, 0}, nullptr).IsOK();
        } catch (ZzException* e) {
          delete e;
          ok = false;
        }
        ok = ok && clips.CountItems() == 1;
      }
    }
    if (!ok) {
      state.SkipWithError("the tracks could not be used in place");
      TVostMediaEngine::SetApplicationServices(nullptr);
      return;
    }
    TimeExportsBesideSox(state, processors, folder.File("Mix.wav"), 44100, kMEExportFileTypeWAVE, kMEExportSample24Bit,
                         kSeconds,
                         {Flushed(SoxMix(tracks, folder.File("sox.wav")), folder.File("sox.wav")),
                          Flushed(SoxMix(tiny, folder.File("sox-tiny.wav")), folder.File("sox-tiny.wav"))});
  }
  TVostMediaEngine::SetApplicationServices(nullptr);
}
BENCHMARK(BM_ExportSixteenTracksWithFourEchoesTo24BitWave)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_ExportOneClipTo16BitAiff(benchmark::State& state) {
  constexpr double kClipSeconds = 300.0;
  VostRegisterDocumentModelClasses();
  mixing_test::UseDevice(48000, 2, 256, "Bench");
  TestFolder folder("export-raw-bench");
  const std::string clip = folder.File("clip.wav");
  const std::string tiny = folder.File("tiny.wav");
  if (std::system(("sox -n -r 48000 -c 2 -b 16 '" + clip + "' synth " + std::to_string(kClipSeconds) +
                   " sine 440 pinknoise vol 0.3 2>/dev/null").c_str()) != 0 ||
      std::system(("sox -n -r 48000 -c 2 -b 16 '" + tiny + "' synth 0.01 sine 440 2>/dev/null").c_str()) != 0) {
    state.SkipWithError("sox could not make the clip");
    return;
  }
  ReferencingServices services;
  TVostMediaEngine::SetApplicationServices(&services);
  TestFolder project("export-raw-bench-project");
  {
    TVostDoc doc(48000, project.Path().c_str());
    doc.CoreAudioHasChanged();
    TVostAudioFileHandler handler;
    ZzArchPtrArray clips;
    bool ok = false;
    const ZzString path(clip.c_str());
    try {
      ok = handler.CreateWSObjsFromFile(&doc, &clips, &path, nullptr, {doc.GetTLC(), 0, 0, 0}, nullptr).IsOK() &&
           clips.CountItems() == 1;
    } catch (ZzException* e) {
      delete e;
    }
    if (!ok) {
      state.SkipWithError("the clip could not be used in place");
      TVostMediaEngine::SetApplicationServices(nullptr);
      return;
    }
    TimeExportsBesideSox(state, clips, folder.File("Clip.aiff"), 48000, kMEExportFileTypeAIFF, kMEExportSample16Bit,
                         kClipSeconds,
                         {Flushed("sox '" + clip + "' '" + folder.File("sox.aiff") + "'", folder.File("sox.aiff")),
                          Flushed("sox '" + tiny + "' '" + folder.File("sox-tiny.aiff") + "'",
                                  folder.File("sox-tiny.aiff"))});
  }
  TVostMediaEngine::SetApplicationServices(nullptr);
}
// Twenty-one rounds: with three, the ratio's median swung by a factor of two from run to run.
BENCHMARK(BM_ExportOneClipTo16BitAiff)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(21);

}  // namespace
