// The overview palette's drawing: rebuilding the miniature of 5,000 objects (goal 10 ms)
// and a plain redraw over the cached miniature, with the lines and the visible rectangle
// (goal 0.5 ms), in a 400 × 150 overview. Widgets run on the offscreen platform.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <memory>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Palettes/MIOverview.h"
#include "Source/MI/Timeline/MITimelineHost.h"
#include "tests/support/MISilentTimelineHost.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDocumentModelClasses.h"

namespace {

// Times two ways of drawing the overview palette. The fixture builds a document, a tree of
// containers and a timeline view, then an overview that reaches that view through a callback. One
// benchmark marks the cached miniature stale and rebuilds it on each pass; the other builds it
// once and then times only drawing over it.
constexpr uint32_t kRate = 44100;
constexpr VostTime kPx = 2048;

// QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
// static. The last setenv argument, 0, leaves a platform already set in the environment in force.
void EnsureApplication() {
  static int argc = 1;
  static char name[] = "MIOverviewBench";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QApplication> app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return std::make_unique<QApplication>(argc, argv);
  }();
}

// `count` containers in rows of 100 on a 1280 × 800 timeline, and the overview over it.
class Overview {
public:
  explicit Overview(long count) : fDoc(kRate), fRootWS("TopLevelContainer", &fDoc) {
    EnsureApplication();
    VostRegisterDocumentModelClasses();
    const long rows = (count + 99) / 100;
    fRootWS._SetLength(100 * 100 * kPx + 1000 * kPx);
    fRoot = VostObjCPtr<MIObject>::Adopt(new MIObject(&fRootWS));
    fRoot->setHeight(static_cast<MIVPos>(rows * 70 + 1200));
    for (long i = 0; i < count; ++i) {
      const VostTime start = (i % 100) * 100 * kPx;
      // Rows run downwards from the top. With 5,000 objects the height is 50 * 70 + 1200 = 4700,
      // so the first row lies at 4530 and the last at 1100.
      const MIVPos vpos = static_cast<MIVPos>(fRoot->getHeight() - 100 - (i / 100 + 1) * 70);
      auto* ws = new TVostContainer("group", &fDoc);
      ws->_SetPos(TVostWSObjPos{&fRootWS, 0, start, vpos});
      ws->_SetLength(86 * kPx);
      auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
      object->setVerticalPos(vpos);
      object->setHeight(55);
      fRoot->addChild(object.get());
    }
    fView = std::make_unique<MITopLevelContainerRep>();
    fView->setHost(&fHost);
    fView->show();
    fView->resize(1280, 800);
    QApplication::processEvents();
    fView->setTopLevelContainer(fRoot.get());
    fOverview = std::make_unique<MIOverview>();
    fOverview->setTimelineSource([this] { return fView.get(); });
    fOverview->resize(400, 150);
  }

  MIOverview* overview() const { return fOverview.get(); }

private:
  // Members are destroyed in reverse order: the overview goes before the view its callback reads,
  // and the view before its host and the document.
  TVostDoc fDoc;
  TVostTLC fRootWS;
  VostObjCPtr<MIObject> fRoot;
  mi_test::SilentTimelineHost fHost;
  std::unique_ptr<MITopLevelContainerRep> fView;
  std::unique_ptr<MIOverview> fOverview;
};

void BM_OverviewMiniature(benchmark::State& state) {
  Overview o(state.range(0));
  for (auto _ : state) {
    // Marking the image stale on each pass makes the refresh rebuild it.
    o.overview()->setCachedImageNeedsRefreshing();
    o.overview()->refreshCachedImage();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OverviewMiniature)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_OverviewPlainRedraw(benchmark::State& state) {
  Overview o(5000);
  QImage target(400, 150, QImage::Format_RGB32);
  o.overview()->refreshCachedImage();
  for (auto _ : state) {
    // The painter ends with each pass, which frees the image for the next one.
    QPainter qp(&target);
    o.overview()->drawAll(qp);
  }
}
BENCHMARK(BM_OverviewPlainRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace

