// Find over a document of 10,000 objects whose only match is the last one (the whole
// depth-first walk), and one full-screen frame: a 720 x 576 picture scaled to 1920 x 1080
// in a movie view. Widgets run on the offscreen platform.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Source/MI/Model/MIFind.h"
#include "Source/MI/Model/MIFullScreenRules.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Palettes/MIMovieView.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostTLC.h"
#include "tests/support/MIPortFakes.h"

namespace {

// Times a text search through a large object tree and the scaled drawing of a movie picture. The
// search runs on a fake timeline and a fake document, so it needs no QApplication; the picture is
// drawn by a real widget and does. Both benchmarks build their data first and keep only the search
// or the rendering in the loop.
constexpr uint32_t kRate = 48000;

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "MIPeripheryBench";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QApplication> app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return std::make_unique<QApplication>(argc, argv);
  }();
}

void BM_FindOver10000Objects(benchmark::State& state) {
  TVostDoc doc(kRate);
  TVostTLC rootWS("TopLevelContainer", &doc);
  rootWS._SetLength(1'000'000'000);
  auto root = VostObjCPtr<MIObject>::Adopt(new MIObject(&rootWS));
  mi_test::FakeTimeline view;
  mi_test::FakeDocument port;
  port.fVostDoc = &doc;
  port.fTLC = root.get();
  port.fTimelines = {&view};
  root->setDivirizDoc(&port);
  constexpr int kGroups = 100;
  constexpr int kPerGroup = 99;
  for (int g = 0; g < kGroups; ++g) {
    auto* groupWS = new TVostContainer("group", &doc);
    // Groups lie end to end, 100,000 frames each. Children are placed relative to their group at
    // steps of 1000, so the last ends at 99,000, still inside it.
    groupWS->_SetPos(TVostWSObjPos{&rootWS, 0, g * 100'000, 0});
    groupWS->_SetLength(100'000);
    auto group = VostObjCPtr<MIObject>::Adopt(new MIObject(groupWS));
    group->setDivirizDoc(&port);
    root->addChild(group.get());
    for (int i = 0; i < kPerGroup; ++i) {
      // True just once, for group 99 and child 98, the last object a depth-first walk reaches.
      const bool last = g == kGroups - 1 && i == kPerGroup - 1;
      auto* ws = new TVostContainer(last ? "needle" : "clip", &doc);
      ws->_SetPos(TVostWSObjPos{groupWS, 0, i * 1000, 0});
      ws->_SetLength(1000);
      auto child = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
      child->setDivirizDoc(&port);
      group->addChild(child.get());
    }
  }
  root->createRepresentationsRecursively(&view);
  MIFind find;
  find.setView(&view, root.get());
  find.criteria().text = "needle";
  for (auto _ : state) {
    benchmark::DoNotOptimize(find.find());
    // The fake timeline's records are emptied after each search, so they don't grow from pass to
    // pass.
    view.fCalls.clear();
    view.fSelected.clear();
  }
  // 100 groups with 99 children each, plus the groups themselves: 100 * (99 + 1) = 10,000. The
  // root is not counted.
  state.counters["objects"] = kGroups * (kPerGroup + 1);
  state.counters["goal_ms"] = 10;
}
BENCHMARK(BM_FindOver10000Objects)->Unit(benchmark::kMillisecond);

void BM_FullScreenFrame720x576To1920x1080(benchmark::State& state) {
  EnsureApplication();
  const NSRect r = MIFullScreenPictureRect(720, 576, 1920, 1080);
  MIMovieView view;
  view.resize(static_cast<int>(r.width), static_cast<int>(r.height));
  QTImage picture(720, 576, QTPixel{10, 20, 30, 255});
  // Set once before the loop, so only rendering is timed.
  view.setPicture(picture);
  for (auto _ : state) benchmark::DoNotOptimize(view.render());
  state.counters["goal_ms"] = 8;
}
BENCHMARK(BM_FullScreenFrame720x576To1920x1080)->Unit(benchmark::kMillisecond);

} // namespace
