// The document package: saving a long document and opening it again (the master movie of
// an empty working movie is a few bytes, so its copy is not what is timed), and the copy
// of a large working movie over the master against cp of the same file.

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchGrowth.h"
#include "bench/BenchPeers.h"
#include "Source/Vost/Archive/DivirizArchiveHandler.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"
#include "Source/MI/Document/MIFileOps.h"
#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostTLC.h"

namespace {

// A private scratch folder, removed afterwards.
class Scratch {
public:
  Scratch() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/mi-doc-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr)
      fPath = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    if (!fPath.empty())
      std::filesystem::remove_all(fPath, ignored);
  }
  const std::string& Path() const { return fPath; }

private:
  std::string fPath;
};

// Groups of containers under the top-level container, each with its interface object.
void FillDocument(MIDivirizDocument* document, long objects) {
  TVostDoc* doc = document->vostDocument();
  MIObject* root = document->topLevelContainer();
  constexpr long kPerGroup = 100;
  for (long g = 0; g * kPerGroup < objects; ++g) {
    auto* groupWS = new TVostContainer("group", doc);
    groupWS->_SetPos(TVostWSObjPos{doc->GetTLC(), 0, 0, static_cast<int32_t>(g) * 60});
    auto group = VostObjCPtr<MIObject>::Adopt(new MIObject(groupWS));
    group->setDivirizDoc(document);
    group->setVerticalPos(static_cast<MIVPos>(g) * 60);
    root->addChild(group.get());
    for (long i = 1; i < kPerGroup && g * kPerGroup + i < objects; ++i) {
      auto* ws = new TVostContainer("clip", doc);
      ws->_SetPos(TVostWSObjPos{groupWS, 0, i * 48000, 0});
      auto child = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
      child->setDivirizDoc(document);
      group->addChild(child.get());
    }
  }
}

// Seconds of processor time of this thread: on a shared machine it holds better than wall
// time, and the file writer's waits on the disk are not what the comparison is about.
double ThreadSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The document's archive written by the file writer and by the memory writer, in turns,
// each the fastest of several rounds: "ratio_vs_memory_writer" is file ÷ memory in
// processor time (wall-time figures beside it). The two must hold the same bytes.
void CompareArchiveWriters(benchmark::State& state, const MIDocumentModel* model, const std::string& path) {
  DivirizArchiveHandler sizing;
  if (sizing.WriteArchiveWithObjCHead(path.c_str(), model) != 0) {
    state.SkipWithError("the archive could not be written");
    return;
  }
  std::ifstream written(path, std::ios::binary);
  const std::vector<char> fileBytes((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  // The memory writer uses at most one byte less than its block.
  std::vector<char> block(fileBytes.size() + 1);
  double fileCPU = 1e300, memoryCPU = 1e300, fileWall = 1e300, memoryWall = 1e300;
  auto timed = [](double& cpu, double& wall, auto&& write) {
    const double cpuStart = ThreadSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    const bool ok = write();
    wall = std::min(wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count());
    cpu = std::min(cpu, ThreadSeconds() - cpuStart);
    return ok;
  };
  bool ok = true;
  for (int round = 0; round < 7 && ok; ++round) {
    ok = timed(fileCPU, fileWall, [&] {
      DivirizArchiveHandler file;
      return file.WriteArchiveWithObjCHead(path.c_str(), model) == 0;
    });
    ok = ok && timed(memoryCPU, memoryWall, [&] {
      VostMemArchiveHandler memory(block.data(), block.size(), true);
      return memory.WriteArchiveWithObjCHead("", model) == 0 && memory.GetSizeWritten() == fileBytes.size();
    });
  }
  if (!ok || !std::equal(fileBytes.begin(), fileBytes.end(), block.begin())) {
    state.SkipWithError("the two writers did not write the same archive");
    return;
  }
  state.counters["archive_bytes"] = static_cast<double>(fileBytes.size());
  state.counters["archive_file_cpu_ms"] = 1000.0 * fileCPU;
  state.counters["archive_memory_cpu_ms"] = 1000.0 * memoryCPU;
  state.counters["archive_file_wall_ms"] = 1000.0 * fileWall;
  state.counters["archive_memory_wall_ms"] = 1000.0 * memoryWall;
  state.counters["ratio_vs_memory_writer"] = fileCPU / memoryCPU;
  state.counters["wall_ratio_vs_memory_writer"] = fileWall / memoryWall;
}

void BM_PackageSaveAndReopen(benchmark::State& state) {
  Scratch scratch;
  std::unique_ptr<MIDivirizDocument> document =
      MIDivirizDocument::newDocument(scratch.Path() + "/Long", 0);
  if (document == nullptr) {
    state.SkipWithError("the document could not be made");
    return;
  }
  FillDocument(document.get(), state.range(0));
  const std::string package = document->fileName();
  double saveSeconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!document->saveDocument()) {
      state.SkipWithError("the save failed");
      return;
    }
    saveSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::unique_ptr<MIDivirizDocument> reopened = MIDivirizDocument::openDocument(package);
    if (reopened == nullptr || reopened->topLevelContainer() == nullptr) {
      state.SkipWithError("the package did not open");
      return;
    }
    // Letting go of the read document deletes its trees, which is not part of opening.
    state.PauseTiming();
    reopened.reset();
    state.ResumeTiming();
  }
  state.counters["save_ms"] = 1000.0 * saveSeconds / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * state.range(0));
  CompareArchiveWriters(state, document->model(), scratch.Path() + "/ArchiveAlone");
}

void BM_MasterCopyOfAWorkingMovie(benchmark::State& state) {
  Scratch scratch;
  const std::string working = scratch.Path() + "/WorkingMaster.mov";
  const std::string master = scratch.Path() + "/Master.mov";
  const std::string tiny = scratch.Path() + "/tiny.mov";
  {
    std::ofstream out(working, std::ios::binary);
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i)
      block[i] = static_cast<char>((i * 2654435761u) >> 13);
    for (long mb = 0; mb < state.range(0); ++mb) {
      block[0] = static_cast<char>(mb);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    std::ofstream(tiny) << "x";
  }
  MIPosixFileOps ops;
  std::vector<double> ours;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!ops.copy(working, master)) {
      state.SkipWithError("the copy failed");
      return;
    }
    ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  // cp does not flush; ours does (the master must be on disk before the archive names it).
  const std::string peerCopy = "cp '" + working + "' '" + master + ".cp' && sync '" + master + ".cp'";
  const std::string peerTiny = "cp '" + tiny + "' '" + master + ".tiny' && sync '" + master + ".tiny'";
  const double peer = bench_peers::CommandWorkSeconds(peerCopy, peerTiny);
  if (peer <= 0) {
    state.SkipWithError("cp could not be timed");
    return;
  }
  state.counters["ratio_vs_cp"] = bench_peers::Median(ours) / peer;
  state.SetBytesProcessed(state.iterations() * state.range(0) * (1 << 20));
}

}  // namespace

BENCHMARK(BM_PackageSaveAndReopen)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MasterCopyOfAWorkingMovie)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) { return bench_growth::RunWithGrowth(argc, argv); }
