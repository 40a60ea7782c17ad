// The timeline canvas: a zoom step over ten thousand representations, recreating the frames
// of five thousand, a play-bar step over ten thousand objects, and the ruler's scale painted
// from its cache and drawn afresh over a 2,000-pixel strip. Widgets run on the offscreen
// platform.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <cstdlib>
#include <memory>
#include <vector>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Timeline/MIMainScrollView.h"
#include "Source/MI/Timeline/MIObjectRep.h"
#include "Source/MI/Timeline/MIRuler.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDocumentModelClasses.h"

namespace {

constexpr uint32_t kRate = 48000;

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "MIWidgetsBench";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QApplication> app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return std::make_unique<QApplication>(argc, argv);
  }();
}

// A document whose top-level container holds `groups` groups of `perGroup` containers each
// (groups + groups × perGroup objects), shown in a timeline view of 1200 × 700.
class Timeline {
public:
  Timeline(long groups, long perGroup) : fDoc(kRate), fRootWS("TopLevelContainer", &fDoc) {
    EnsureApplication();
    VostRegisterDocumentModelClasses();
    fRootWS._SetLength(VostTime{kRate} * 3600);
    fRoot = VostObjCPtr<MIObject>::Adopt(new MIObject(&fRootWS));
    fRoot->setHeight(1000 + static_cast<MIVPos>(groups) * 60);
    for (long g = 0; g < groups; ++g) {
      MIObject* group = Add(fRoot.get(), g * 48000, static_cast<MIVPos>(g) * 60, 48000 * 30, 55);
      for (long c = 0; c < perGroup; ++c)
        Add(group, c * 4800, static_cast<MIVPos>(c % 10) * 5, 4800, 20);
    }
    fScroll = std::make_unique<MIMainScrollView>();
    fScroll->resize(1200, 700);
    fScroll->show();
    QApplication::processEvents();
    fScroll->timelineView()->setTopLevelContainer(fRoot.get());
    QApplication::processEvents();
  }

  MITopLevelContainerRep* view() const { return fScroll->timelineView(); }
  MIRuler* ruler() const { return fScroll->ruler(); }
  std::vector<MIObjectRep*> reps() const {
    std::vector<MIObject*> all;
    fRoot->putAllFamilyInFlatArrayIncludingSelf(&all);
    std::vector<MIObjectRep*> out;
    for (MIObject* o : all)
      if (MIObjectRep* rep = view()->representationOf(o))
        out.push_back(rep);
    return out;
  }

private:
  MIObject* Add(MIObject* parent, VostTime start, MIVPos vpos, VostTime length, MIVPos height) {
    auto* ws = new TVostContainer("object", &fDoc);
    ws->_SetPos(TVostWSObjPos{parent->WSObject(), 0, start, vpos});
    ws->_SetLength(length);
    auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
    object->setVerticalPos(vpos);
    object->setHeight(height);
    parent->addChild(object.get());
    return object.get();
  }

  TVostDoc fDoc;
  TVostTLC fRootWS;
  VostObjCPtr<MIObject> fRoot;
  std::unique_ptr<MIMainScrollView> fScroll;
};

void BM_SetHZoom(benchmark::State& state) {
  Timeline timeline(100, state.range(0) / 100 - 1);
  MITopLevelContainerRep* view = timeline.view();
  state.counters["representations"] = static_cast<double>(view->representationCount());
  uint32_t index = 44;
  for (auto _ : state) {
    index = index == 44 ? 45 : 44;
    view->setHZoom(index);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_RecreateFrame(benchmark::State& state) {
  Timeline timeline(50, state.range(0) / 50 - 1);
  const std::vector<MIObjectRep*> reps = timeline.reps();
  state.counters["representations"] = static_cast<double>(reps.size());
  for (auto _ : state) {
    state.PauseTiming();
    // Every frame out of step with its object, as after a zoom or an edit.
    for (MIObjectRep* rep : reps)
      rep->setTempFrameWithoutRegeneratingImages({1.0, 2.0, 3.0, 4.0});
    state.ResumeTiming();
    for (MIObjectRep* rep : reps)
      rep->recreateFrame();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(reps.size()));
}

// One step of the play bar to the next pixel column, with the repaint of what it marked.
void BM_PlayBarStep(benchmark::State& state) {
  Timeline timeline(100, state.range(0) / 100 - 1);
  MITopLevelContainerRep* view = timeline.view();
  VostTime t = 0;
  for (auto _ : state) {
    t += 2048;
    if (t > 2048 * 1000)
      t = 0;
    view->setCurrentPlayBarPosition(t);
    view->viewport()->repaint(QRect(static_cast<int>(view->getCurrentPlayBarPosition()) - 4, 0, 12,
                                    view->viewport()->height()));
    timeline.ruler()->repaint(QRect(static_cast<int>(view->getCurrentPlayBarPosition()) - 8, 0, 20,
                                    MIRuler::kHeight));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_RulerCachedRepaint(benchmark::State& state) {
  Timeline timeline(0, 0);
  MIRuler* ruler = timeline.ruler();
  ruler->repaint();
  const long renders = ruler->scaleRenderCount();
  for (auto _ : state)
    ruler->repaint();
  if (ruler->scaleRenderCount() != renders)
    state.SkipWithError("the scale was drawn again instead of copied");
  state.SetItemsProcessed(state.iterations());
}

void BM_RulerUncachedStrip(benchmark::State& state) {
  Timeline timeline(0, 0);
  MIRuler* ruler = timeline.ruler();
  timeline.view()->setHZoom(static_cast<uint32_t>(state.range(0)));
  double x = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ruler->renderScale(x, x + 2000.0));
    x += 37.0;
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_SetHZoom)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecreateFrame)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayBarStep)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RulerCachedRepaint)->Unit(benchmark::kMicrosecond);
// The default zoom and the closest, where video-frame sub ticks appear.
BENCHMARK(BM_RulerUncachedStrip)->Arg(44)->Arg(82)->Unit(benchmark::kMicrosecond);
