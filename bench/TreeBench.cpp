// The document tree: a cached absolute start as the output callback reads it, a move of a
// container with many children as an edit does it, and saving and opening a tree of
// 10,000 workspace objects.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Source/Vost/Archive/VostMemArchiveHandler.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDocumentModelClasses.h"

namespace {

constexpr uint32_t kRate = 48000;

// The tree is eight containers deep below the root, each starting 1000 after its parent, so the
// object asked sits at the bottom of the longest parent chain.
void BM_CachedAbsoluteStartTime(benchmark::State& state) {
  TVostDoc doc(kRate);
  TVostTLC root("TopLevelContainer", &doc);
  TVostWSObj* parent = &root;
  for (int depth = 0; depth < 8; ++depth) {
    auto* child = new TVostContainer("level", &doc);
    child->_SetPos(TVostWSObjPos{parent, 0, 1000, 0});
    parent = child;
  }
  // One call before the loop pays for the first computation, so the timed calls measure only the
  // repeated read.
  benchmark::DoNotOptimize(parent->GetAbsoluteStartTime());
  for (auto _ : state)
    benchmark::DoNotOptimize(parent->GetAbsoluteStartTime());
}

void BM_SetPosOfContainerWithChildren(benchmark::State& state) {
  TVostDoc doc(kRate);
  TVostTLC root("TopLevelContainer", &doc);
  auto* track = new TVostContainer("track", &doc);
  track->_SetPos(TVostWSObjPos{&root, 0, 0, 0});
  for (long i = 0; i < state.range(0); ++i) {
    auto* child = new TVostContainer("clip", &doc);
    child->_SetPos(TVostWSObjPos{track, 0, i * 100, 0});
  }
  VostTime start = 0;
  for (auto _ : state) {
    // The start steps through 4800, 9600 and so on to 475200 and then wraps to 0. That gives 100
    // different positions, and two iterations in a row never set the same one.
    start = (start + 4800) % 480000;
    track->_SetPos(TVostWSObjPos{&root, 0, start, 0});
  }
  // Counting the children as items makes the reported rate one per child, so runs with another Arg
  // stay comparable.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A root with 100 tracks of 99 containers each: 10,000 workspace objects.
std::unique_ptr<TVostTLC> MakeTree(long tracks, long perTrack) {
  auto root = std::make_unique<TVostTLC>("TopLevelContainer", nullptr);
  for (long t = 0; t < tracks; ++t) {
    auto* track = new TVostContainer("track");
    // The cast is needed because narrowing a long inside braces does not compile.
    track->_SetPos(TVostWSObjPos{root.get(), 0, 0, static_cast<int32_t>(t)});
    for (long c = 0; c < perTrack; ++c) {
      auto* clip = new TVostContainer("clip");
      clip->_SetPos(TVostWSObjPos{track, 0, c * 48000, 0});
    }
  }
  return root;
}

constexpr long kTracks = 100;
constexpr long kPerTrack = 99;
// The root counts as well: 1 + 100 * (99 + 1) = 10,001.
constexpr long kObjects = 1 + kTracks * (kPerTrack + 1);

void BM_WriteTree(benchmark::State& state) {
  const auto root = MakeTree(kTracks, kPerTrack);
  // 512 bytes are set aside per object, 5,120,512 in all, allocated once so that the loop times no
  // allocation.
  std::vector<uint8_t> block(static_cast<size_t>(kObjects) * 512);
  for (auto _ : state) {
    // A new writer starts on the same block in each iteration and overwrites the previous archive.
    VostMemArchiveHandler writer(block.data(), block.size(), true);
    if (writer.WriteArchiveWithCPPHead(nullptr, root.get()) != kVostArchiveWriteOK)
      state.SkipWithError("the archive did not fit");
    benchmark::DoNotOptimize(block.data());
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_ReadTree(benchmark::State& state) {
  // The classes are registered before the loop, ahead of the first read and outside the timing.
  VostRegisterDocumentModelClasses();
  std::vector<uint8_t> block(static_cast<size_t>(kObjects) * 512);
  {
    // The source tree and its writer live only in this scope, so both are gone before reading is
    // timed.
    const auto root = MakeTree(kTracks, kPerTrack);
    VostMemArchiveHandler writer(block.data(), block.size(), true);
    if (writer.WriteArchiveWithCPPHead(nullptr, root.get()) != kVostArchiveWriteOK) {
      state.SkipWithError("the archive did not fit");
      return;
    }
    block.resize(writer.GetSizeWritten() + 1);
  }
  for (auto _ : state) {
    VostMemArchiveHandler reader(block.data(), block.size(), false);
    // The unique_ptr deletes what was read at the end of the iteration, so that deletion is part
    // of the measured time.
    std::unique_ptr<VostArchivable> root(reader.ReadArchiveWithCPPHead(nullptr));
    if (root == nullptr)
      state.SkipWithError(reader.GetFailureReason().c_str());
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}

}  // namespace

BENCHMARK(BM_CachedAbsoluteStartTime);
BENCHMARK(BM_SetPosOfContainerWithChildren)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTree)->Unit(benchmark::kMillisecond);
