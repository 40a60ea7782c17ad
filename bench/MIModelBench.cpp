// The interface model: time codes as the ruler and the time palette draw them, rectangle
// unions as layout does them, fitting a container to many children, and a command run
// through the protocol with nothing to do.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "Source/MI/Model/MIGeometry.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MITime.h"
#include "Source/MI/_Commands/MICommand.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostTLC.h"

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

}  // namespace

BENCHMARK(BM_SMPTEString)->Arg(MITime::kVideoRate25)->Arg(MITime::kVideoRate2997);
BENCHMARK(BM_SMPTEStringAsString);
BENCHMARK(BM_MIUnionRect);
BENCHMARK(BM_MinimalRectToFitContent)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyCommandThroughTheProtocol);
