// The interface model: time codes as the ruler and the time palette draw them, rectangle
// unions as layout does them, fitting a container to many children, and a command run
// through the protocol with nothing to do, a long document's model file written and read
// back with both of its trees, and the interface objects of its workspace objects found.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Model/MIGeometry.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIObjectIndex.h"
#include "Source/MI/Model/MITime.h"
#include "Source/MI/_Commands/MICommand.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDocumentModelClasses.h"

namespace {

constexpr uint32_t kRate = 48000;

void BM_SMPTEString(benchmark::State& state) {
  MITime time(kRate, static_cast<int32_t>(state.range(0)));
  double t = 0.0;
  char text[32];
  for (auto _ : state) {
    t += 1601.0;
    time.setDoubleTime(t);
    benchmark::DoNotOptimize(time.getSMPTEString(text, sizeof text));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_SMPTEStringAsString(benchmark::State& state) {
  MITime time(kRate, MITime::kVideoRate2997);
  double t = 0.0;
  for (auto _ : state) {
    t += 1601.0;
    time.setDoubleTime(t);
    benchmark::DoNotOptimize(time.getSMPTEString());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_MIUnionRect(benchmark::State& state) {
  std::vector<MIRect> rects;
  for (int i = 0; i < 1024; ++i)
    rects.push_back(MIMakeRect(i * 997 % 50000, i * 31 % 700, 1000 + i, 55));
  MIRect acc = MIZeroRect;
  size_t i = 0;
  for (auto _ : state) {
    acc = MIUnionRect(acc, rects[i++ & 1023]);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_MinimalRectToFitContent(benchmark::State& state) {
  TVostDoc doc(kRate);
  TVostTLC root("TopLevelContainer", &doc);
  auto* groupWS = new TVostContainer("group", &doc);
  groupWS->_SetPos(TVostWSObjPos{&root, 0, 0, 0});
  auto group = VostObjCPtr<MIObject>::Adopt(new MIObject(groupWS));
  for (long i = 0; i < state.range(0); ++i) {
    auto* ws = new TVostContainer("clip", &doc);
    ws->_SetPos(TVostWSObjPos{groupWS, 0, i * 1000, static_cast<int32_t>(i % 50) * 60});
    auto child = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
    group->addChild(child.get());
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(group->minimalRectToFitContent());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_EmptyCommandThroughTheProtocol(benchmark::State& state) {
  for (auto _ : state) {
    auto command = VostObjCPtr<MICommand>::Adopt(new MICommand(nullptr));
    benchmark::DoNotOptimize(command->_doIt());
    command->_undoIt();
    command->_redoIt();
  }
  state.SetItemsProcessed(state.iterations());
}

// A model over a new document whose top-level container holds groups of containers, every
// workspace object with its interface object: `objects` objects in each tree.
VostObjCPtr<MIDocumentModel> LongModel(long objects) {
  auto* doc = new TVostDoc(kRate);
  auto model = VostObjCPtr<MIDocumentModel>::Adopt(new MIDocumentModel(doc));
  auto root = VostObjCPtr<MIObject>::Adopt(new MIObject(doc->GetTLC()));
  model->setTopLevelContainer(root.get());
  constexpr long kPerGroup = 100;
  for (long g = 0; g * kPerGroup < objects; ++g) {
    auto* groupWS = new TVostContainer("group", doc);
    groupWS->_SetPos(TVostWSObjPos{doc->GetTLC(), 0, 0, static_cast<int32_t>(g) * 60});
    auto group = VostObjCPtr<MIObject>::Adopt(new MIObject(groupWS));
    group->setVerticalPos(static_cast<MIVPos>(g) * 60);
    root->addChild(group.get());
    for (long i = 1; i < kPerGroup && g * kPerGroup + i < objects; ++i) {
      auto* ws = new TVostContainer("clip", doc);
      ws->_SetPos(TVostWSObjPos{groupWS, 0, i * 48000, 0});
      auto child = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
      group->addChild(child.get());
    }
  }
  return model;
}

std::vector<uint8_t> ModelBytes(const MIDocumentModel* model) {
  std::vector<uint8_t> block(64 << 20);
  VostMemArchiveHandler handler(block.data(), block.size(), true);
  if (handler.WriteArchiveWithObjCHead(nullptr, model) != kVostArchiveWriteOK)
    return {};
  block.resize(handler.GetSizeWritten());
  return block;
}

void BM_LongDocumentModelWrite(benchmark::State& state) {
  VostRegisterDocumentModelClasses();
  MIRegisterModelClasses();
  const auto model = LongModel(state.range(0));
  std::vector<uint8_t> block(64 << 20);
  for (auto _ : state) {
    VostMemArchiveHandler handler(block.data(), block.size(), true);
    if (handler.WriteArchiveWithObjCHead(nullptr, model.get()) != kVostArchiveWriteOK) {
      state.SkipWithError(handler.GetFailureReason().c_str());
      return;
    }
    benchmark::DoNotOptimize(handler.GetSizeWritten());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LongDocumentModelRead(benchmark::State& state) {
  VostRegisterDocumentModelClasses();
  MIRegisterModelClasses();
  std::vector<uint8_t> bytes = ModelBytes(LongModel(state.range(0)).get());
  if (bytes.empty()) {
    state.SkipWithError("the model could not be written");
    return;
  }
  bytes.push_back(0);  // the memory archive never uses the last byte of its block
  for (auto _ : state) {
    VostMemArchiveHandler handler(bytes.data(), bytes.size(), false);
    auto root = handler.ReadArchiveWithObjCHead(nullptr, nullptr, "MIDocumentModel");
    if (root.get() == nullptr) {
      state.SkipWithError(handler.GetFailureReason().c_str());
      return;
    }
    // Letting go of the read model deletes both trees, which is not part of reading.
    state.PauseTiming();
    root.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Finding the interface objects of `range` workspace objects of a long document, in no
// particular order, through the index built once over the tree; beside it the recursive
// search of the tree on the same objects (a sample of them, scaled: it walks the tree each
// time).
void BM_WorkspaceToInterfaceLookups(benchmark::State& state) {
  const auto model = LongModel(state.range(0));
  std::vector<MIObject*> all;
  model->topLevelContainer()->putAllFamilyInFlatArrayIncludingSelf(&all);
  std::vector<const TVostWSObj*> wanted;
  for (MIObject* object : all)
    wanted.push_back(object->WSObject());
  std::shuffle(wanted.begin(), wanted.end(), std::mt19937(27));
  const MIObjectIndex index(model->topLevelContainer());
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    for (const TVostWSObj* ws : wanted)
      benchmark::DoNotOptimize(index.find(ws));
  }
  const double indexSeconds = std::chrono::duration<double>(Clock::now() - start).count() /
                              static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  constexpr size_t kSearched = 200;
  const Clock::time_point searchStart = Clock::now();
  for (size_t i = 0; i < kSearched && i < wanted.size(); ++i)
    benchmark::DoNotOptimize(model->topLevelContainer()->findObjectRecursively(wanted[i]));
  const double searchSeconds = std::chrono::duration<double>(Clock::now() - searchStart).count() *
                               static_cast<double>(wanted.size()) /
                               static_cast<double>(std::min(kSearched, wanted.size()));
  // Our time / the recursive search's time (below 1 is faster).
  state.counters["ratio_vs_recursive_search"] = searchSeconds > 0.0 ? indexSeconds / searchSeconds : 0.0;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(wanted.size()));
}

}  // namespace

BENCHMARK(BM_SMPTEString)->Arg(MITime::kVideoRate25)->Arg(MITime::kVideoRate2997);
BENCHMARK(BM_SMPTEStringAsString);
BENCHMARK(BM_MIUnionRect);
BENCHMARK(BM_MinimalRectToFitContent)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyCommandThroughTheProtocol);
BENCHMARK(BM_LongDocumentModelWrite)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongDocumentModelRead)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkspaceToInterfaceLookups)->Arg(10000)->Unit(benchmark::kMicrosecond);
