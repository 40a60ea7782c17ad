// Saving and opening a document is writing and reading one archive of the whole object
// graph: a tree of engine objects with back pointers to their parents, and the interface
// side's arrays and strings. Both must stay linear in the number of objects (shared
// objects are looked up by hash), so each benchmark runs at several sizes and reports
// objects per second and the fitted complexity.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Source/Vost/Archive/VostArchiveClassTable.h"
#include "Source/Vost/Archive/VostCocoaValues.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"
#include "tests/support/TVostContainer.h"

namespace {

constexpr long kFanOut = 50;

// A tree of about `count` archived objects (each node and each child list counts).
std::unique_ptr<TVostContainer> MakeTree(long count) {
  auto root = std::make_unique<TVostContainer>();
  std::vector<TVostContainer*> open = {root.get()};
  long made = 1;
  for (size_t next = 0; made < count; ++next) {
    TVostContainer* parent = open[next];
    parent->fChildren = new ZzArchPtrArray;
    ++made;
    for (long i = 0; i < kFanOut && made < count; ++i, ++made) {
      auto* child = new TVostContainer;
      child->fValue = made;
      child->fParent = parent;
      parent->fChildren->AddItem(child);
      open.push_back(child);
    }
  }
  return root;
}

void RegisterTree() {
  static const bool once = VostRegisterCPPClass(
      "TVostContainer", [](VostArchiveHandler* h) -> VostArchivable* { return new TVostContainer(h); });
  (void)once;
}

std::vector<uint8_t> WriteTree(const TVostContainer& root, long count) {
  std::vector<uint8_t> block(static_cast<size_t>(count) * 64 + 1024);
  VostMemArchiveHandler writer(block.data(), block.size(), true);
  if (writer.WriteArchiveWithCPPHead(nullptr, &root) != kVostArchiveWriteOK)
    return {};
  block.resize(writer.GetSizeWritten() + 1);
  return block;
}

void BM_WriteEngineTree(benchmark::State& state) {
  RegisterTree();
  const long count = state.range(0);
  const auto root = MakeTree(count);
  std::vector<uint8_t> block(static_cast<size_t>(count) * 64 + 1024);
  for (auto _ : state) {
    VostMemArchiveHandler writer(block.data(), block.size(), true);
    if (writer.WriteArchiveWithCPPHead(nullptr, root.get()) != kVostArchiveWriteOK)
      state.SkipWithError("the archive did not fit");
    benchmark::DoNotOptimize(block.data());
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.SetComplexityN(count);
}

void BM_ReadEngineTree(benchmark::State& state) {
  RegisterTree();
  const long count = state.range(0);
  std::vector<uint8_t> block = WriteTree(*MakeTree(count), count);
  for (auto _ : state) {
    VostMemArchiveHandler reader(block.data(), block.size(), false);
    std::unique_ptr<VostArchivable> root(reader.ReadArchiveWithCPPHead(nullptr));
    if (root == nullptr)
      state.SkipWithError(reader.GetFailureReason().c_str());
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.SetComplexityN(count);
}

// The interface side: one array of strings, every tenth string shared.
VostObjCPtr<VostObjCMutableArray> MakeStrings(long count) {
  auto array = VostObjCPtr<VostObjCMutableArray>::Adopt(new VostObjCMutableArray);
  std::vector<VostObjCPtr<VostObjCString>> made;
  for (long i = 0; i + 1 < count; ++i) {
    if (i % 10 == 9) {
      array->addObject(made[made.size() / 2].get());
      continue;
    }
    made.push_back(VostObjCPtr<VostObjCString>::Adopt(new VostObjCString("Clip " + std::to_string(i))));
    array->addObject(made.back().get());
  }
  return array;
}

void BM_WriteAndReadStrings(benchmark::State& state) {
  const long count = state.range(0);
  const auto array = MakeStrings(count);
  std::vector<uint8_t> block(static_cast<size_t>(count) * 48 + 1024);
  for (auto _ : state) {
    VostMemArchiveHandler writer(block.data(), block.size(), true);
    if (writer.WriteArchiveWithObjCHead(nullptr, array.get()) != kVostArchiveWriteOK)
      state.SkipWithError("the archive did not fit");
    VostMemArchiveHandler reader(block.data(), writer.GetSizeWritten() + 1, false);
    if (!reader.ReadArchiveWithObjCHead(nullptr))
      state.SkipWithError(reader.GetFailureReason().c_str());
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.SetComplexityN(count);
}

}  // namespace

BENCHMARK(BM_WriteEngineTree)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadEngineTree)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteAndReadStrings)->RangeMultiplier(10)->Range(1000, 100000)
    ->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
