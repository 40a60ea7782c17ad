// The timeline's paint pass and mouse: a full repaint of a 1920 × 1080 viewport over 5,000
// audio clips with cached waveforms (about 300 in view), a 2-pixel play-bar strip, a hit
// test over 10,000 objects, a rubber-band move among 5,000 candidates, shifting a rectangle
// against a snapping database of 5,000 objects and rebuilding that database. Widgets run on
// the offscreen platform.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MISnapper.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Timeline/MIObjectRep.h"
#include "Source/MI/Timeline/MISelectionTracker.h"
#include "Source/MI/Timeline/MITimelineHost.h"
#include "tests/support/MISilentTimelineHost.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/MI/_Trackers/MIMoveSelectionTracker.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "tests/support/MIAudioClipSupport.h"

namespace {

// Times the timeline's painting, hit testing, selecting, snapping and dragging on large documents.
// The Timeline fixture builds the objects and a shown view with a host that holds a real
// selection, and paints once before any measuring. Each benchmark then drives the view, a tracker
// or the snapper directly, without mouse events. Where a repeated input might be answered without
// work, the loops alternate between two positions so that each pass brings a change.
constexpr uint32_t kRate = 44100;
constexpr VostTime kPx = 2048;  // frames per pixel at the default zoom

// The application is created on the first call only and kept until the program exits. Its argc and
// argv are static because QApplication goes on using them after its constructor returns.
void EnsureApplication() {
  static int argc = 1;
  static char name[] = "MITimelineBench";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QApplication> app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return std::make_unique<QApplication>(argc, argv);
  }();
}

// The window side with a real selection, marking representations as the controller does.
class SelectingHost : public mi_test::SilentTimelineHost {
public:
  SelectingHost() : fSelection(VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection)) {}
  const MIWSSelection* selection() const override { return fSelection.get(); }
  // The selection and the representation's own flag are two separate records of the same fact.
  // Adding and removing update both, so what is drawn as selected matches what the selection
  // holds.
  void addObjectToSelection(MIRepPort* rep) override {
    fSelection->addObject(rep->representedObject(), rep->timeline()->viewId());
    rep->setSelected(true);
  }
  void removeObjectFromSelection(MIRepPort* rep) override {
    fSelection->removeObject(rep->representedObject(), rep->timeline()->viewId());
    rep->setSelected(false);
  }
  void clearSelection() override {
    // Walks a copy of the entries, so the loop does not depend on the live array staying
    // unchanged. Flags are reset before the selection is cleared, since the entries are what leads
    // to the representations; an entry without one is skipped.
    for (const MISelectionEntry& entry : std::vector<MISelectionEntry>(fSelection->objArray()))
      if (MIRepPort* rep = entry.representation())
        rep->setSelected(false);
    fSelection->clear();
  }
  void selectionSetObjectsType() override { fSelection->setObjectsType(); }
  VostObjCPtr<MIWSSelection> fSelection;
};

// `count` objects in rows of 100, each 86 px (3.5 s of audio at the default zoom) wide and
// 55 high, 100 px and 70 positions apart: about 19 × 15 in a 1920 × 1080 viewport. Audio
// clips share one mono overview; otherwise the objects are containers.
class Timeline {
public:
  // Builds the objects first, then the view, and hands the root over only once the view has its
  // final size. The width and height are those of the viewport, not of the window.
  Timeline(long count, bool audio, int width = 1920, int height = 1080)
      : fDoc(kRate), fRootWS("TopLevelContainer", &fDoc) {
    EnsureApplication();
    VostRegisterDocumentModelClasses();
    // Rounds up, so a part-filled row still gets its space: 5,000 objects give 50 rows, 5,001
    // would give 51.
    const long rows = (count + 99) / 100;
    fRootWS._SetLength(100 * 100 * kPx + 1000 * kPx);
    fRoot = VostObjCPtr<MIObject>::Adopt(new MIObject(&fRootWS));
    fRoot->setHeight(static_cast<MIVPos>(rows * 70 + 1200));
    const VostTime length = 86 * kPx;
    MEAudioClipData* data = nullptr;
    if (audio)
      data = mi_test::NewOverviewOnlyClipData(fDoc, length, 1, [](long b, long) {
        // Peaks swing between 0.2 and 0.9, mirrored below zero: point 0 gives 0.2, and point 31,
        // where the sine is nearly 1, gives about 0.9. The waveform is therefore never flat.
        const float a = 0.2f + 0.7f * std::fabs(std::sin(static_cast<float>(b) * 0.05f));
        return MEAudioClipDataPreviewPoint{a, -a};
      });
    for (long i = 0; i < count; ++i) {
      const VostTime start = (i % 100) * 100 * kPx;
      const MIVPos vpos = static_cast<MIVPos>(fRoot->getHeight() - 100 - (i / 100 + 1) * 70);
      TVostWSObj* ws = audio ? static_cast<TVostWSObj*>(new MEAudioClip(&fDoc, data))
                             : static_cast<TVostWSObj*>(new TVostContainer("group", &fDoc));
      ws->_SetPos(TVostWSObjPos{&fRootWS, 0, start, vpos});
      // Only containers need a length set here; audio clips are made from data created with that
      // length.
      if (!audio)
        ws->_SetLength(length);
      auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
      object->setVerticalPos(vpos);
      object->setHeight(55);
      fRoot->addChild(object.get());
    }
    // Released after the loop, as every clip made in it needs the data. From here the clips' own
    // references keep it alive.
    if (data != nullptr)
      data->Release(nullptr);
    fView = std::make_unique<MITopLevelContainerRep>();
    fView->setHost(&fHost);
    fView->show();
    // The difference between window and viewport is the frame and whatever else surrounds the
    // viewport. Adding it to the wanted size leaves a viewport of exactly width by height.
    const QSize chrome = fView->size() - fView->viewport()->size();
    fView->resize(width + chrome.width(), height + chrome.height());
    QApplication::processEvents();
    fView->setTopLevelContainer(fRoot.get());
    // A first paint here keeps the one-time cost of filling caches out of the measured loops.
    fView->viewport()->repaint();
  }

  MITopLevelContainerRep* view() const { return fView.get(); }
  MIObject* root() const { return fRoot.get(); }
  SelectingHost& host() { return fHost; }

private:
  // The order matters: the root is built on the document, and the view, declared last, is
  // destroyed first, while its host and the objects it shows still exist.
  TVostDoc fDoc;
  TVostTLC fRootWS;
  VostObjCPtr<MIObject> fRoot;
  SelectingHost fHost;
  std::unique_ptr<MITopLevelContainerRep> fView;
};

// Counts only time the calling thread spends on a processor, so waiting and other threads' work
// are left out. Seconds and nanoseconds are joined: 2 s and 500,000,000 ns give 2.5.
double ThreadCPUSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The whole viewport painted afresh. "cpu_ms" is this thread's processor time per pass
// (the column "CPU" too); "ratio_vs_walking_every_object" compares it, in processor time,
// with the same pass walking all 5,000 objects instead of asking the grid which are near.
void BM_FullRepaint(benchmark::State& state) {
  Timeline timeline(5000, true);
  MITopLevelContainerRep* view = timeline.view();
  // Without setNeedsDisplay a repaint could be served from the picture already drawn, as the
  // play-bar benchmark relies on.
  auto repaint = [view] {
    view->setNeedsDisplay();
    view->viewport()->repaint();
  };
  const double cpuStart = ThreadCPUSeconds();
  for (auto _ : state)
    repaint();
  state.counters["cpu_ms"] = 1000.0 * (ThreadCPUSeconds() - cpuStart) / static_cast<double>(state.iterations());
  // Starting values larger than any real time, so the first measurement replaces them.
  double gridded = 1e300, walked = 1e300;
  for (int round = 0; round < 15; ++round) {
    // Both ways run in every round, so a slow change in the machine's speed touches both alike.
    // Each round averages five repaints, and the smallest of the 15 averages is kept as the one
    // least disturbed.
    for (bool walk : {false, true}) {
      MITopLevelContainerRep::setChildGridsDisabled(walk);
      const double start = ThreadCPUSeconds();
      for (int i = 0; i < 5; ++i)
        repaint();
      (walk ? walked : gridded) = std::min(walk ? walked : gridded, (ThreadCPUSeconds() - start) / 5.0);
    }
  }
  // The switch is static and so applies to every view; the grids must be on again for the
  // benchmarks that follow.
  MITopLevelContainerRep::setChildGridsDisabled(false);
  // Below 1 the grid is cheaper: 2 ms against 8 ms would give 0.25.
  state.counters["ratio_vs_walking_every_object"] = gridded / walked;
  state.SetItemsProcessed(state.iterations());
}

void BM_PlayBarStrip(benchmark::State& state) {
  Timeline timeline(5000, true);
  MITopLevelContainerRep* view = timeline.view();
  long column = 100;
  const long scenes = view->scenePaintCount();
  for (auto _ : state) {
    // Flipping between 101 and 100 moves the bar on every pass. Multiplied by kPx, these columns
    // are the times 206,848 and 204,800.
    column = column == 100 ? 101 : 100;
    view->setCurrentPlayBarPosition(column * kPx);
    view->viewport()->repaint(QRect(static_cast<int>(column), 0, 2, view->viewport()->height()));
  }
  // An unchanged count shows that the strips were repainted without running the scene's paint
  // pass; otherwise the figure would measure something else and is rejected.
  if (view->scenePaintCount() != scenes)
    state.SkipWithError("the play bar ran the paint pass");
  state.SetItemsProcessed(state.iterations());
}

// With 10,000 objects the root is 100 * 70 + 1200 = 8200 high, so the point lies at 8200 - 100 -
// 3500 + 60 = 4660. The 50th row covers 4600 to 4655 and the row above starts at 4670, which puts
// the point in the gap.
void BM_HitTest(benchmark::State& state) {
  Timeline timeline(state.range(0), false, 600, 400);
  MITopLevelContainerRep* view = timeline.view();
  // Between two rows: the walk goes through every object and finds none.
  const MIPixelPoint p{150.0, view->vposToPixel(timeline.root()->getHeight() - 100 - 70 * 50 + 60)};
  for (auto _ : state)
    benchmark::DoNotOptimize(view->hitTestForMIObject(p));
  state.SetItemsProcessed(state.iterations());
}

void BM_BandMove(benchmark::State& state) {
  Timeline timeline(state.range(0), false);
  MITopLevelContainerRep* view = timeline.view();
  const MIPixelRect visible = view->visiblePixelRect();
  // The band starts 5 pixels inside the lower left corner. The two end points make it 995 × 595 or
  // 1045 × 645 pixels, so each move grows or shrinks it by 50 both ways.
  const MIPixelPoint start{visible.x + 5.0, visible.maxY() - 5.0};
  MISelectionTracker tracker(view, start, 0);
  tracker.start(start, 0);
  const MIPixelPoint a{visible.x + 1000.0, visible.maxY() - 600.0};
  const MIPixelPoint b{visible.x + 1050.0, visible.maxY() - 650.0};
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    tracker.mouseMoved(flip ? a : b, 0);
  }
  // Read before the tracker stops, while the band's selection is still in place.
  state.counters["selected"] = static_cast<double>(timeline.host().fSelection->count());
  tracker.stop(b, 0);
  state.SetItemsProcessed(state.iterations());
}

// 2048 frames and one position per pixel; all candidates on, a grid of one second.
class BenchSnapContext : public MISnapContext {
public:
  // The two time conversions must stay inverses of each other: 4096 frames are 2 pixels, and 2
  // pixels are 4096 frames. Positions map straight to pixels, without turning the axis over.
  double doubleTimeToPixel(double frames) const override { return frames / 2048.0; }
  double pixelToDoubleTime(double pixels) const override { return pixels * 2048.0; }
  double vposToPixel(double vpos) const override { return vpos; }
  double pixelToVPos(double pixels) const override { return pixels; }
  uint32_t snapOptionsMask() const override { return 0x1F; }
  double gridTimeUnit() const override { return kRate; }
  MIVPos gridVSpacing() const override { return 27; }
  std::array<VostTime, 3> locators() const override { return {0, 5 * kRate, 10 * kRate}; }
  std::vector<VostTime> markers() const override { return fMarkers; }
  const MISnapperDB* snapperDB() const override { return fDB; }
  std::vector<VostTime> fMarkers{kRate, 2 * kRate, 3 * kRate};
  // Not owned. It is null until the benchmark sets it, and the database must outlive the context's
  // use.
  const MISnapperDB* fDB = nullptr;
};

void BM_SnapRectByShifting(benchmark::State& state) {
  Timeline timeline(state.range(0), false, 600, 400);
  MISnapperDB db;
  db.refreshWholeSnapDB(timeline.root());
  BenchSnapContext context;
  context.fDB = &db;
  const MISnapper snapper(&context);
  // The left edge is at pixel 5003, 3 pixels to the right of where the objects of column 50 start,
  // so there is a near candidate to snap to.
  const MIRect r{{5000 * kPx + 3 * kPx, 1003}, {90 * kPx, 57}};
  for (auto _ : state)
    benchmark::DoNotOptimize(snapper.snapRectByShifting(r, 0));
  state.SetItemsProcessed(state.iterations());
}

void BM_SnapDatabaseRebuild(benchmark::State& state) {
  Timeline timeline(state.range(0), false, 600, 400);
  MISnapperDB db;
  // The same database is refilled on every pass, so each one after the first also replaces the
  // earlier records.
  for (auto _ : state)
    db.refreshWholeSnapDB(timeline.root());
  state.counters["records"] = static_cast<double>(db.records().size());
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

// The move tracker with `count` objects selected (the first rows, in view): one mouse move
// after the picture exists, and the picture of the selection built once.
MIMoveSelectionTracker* StartMove(Timeline& timeline, long count) {
  MITopLevelContainerRep* view = timeline.view();
  const auto& children = timeline.root()->getChildren();
  // The second condition stops at the last child when count asks for more than there are.
  for (long i = 0; i < count && i < static_cast<long>(children.size()); ++i)
    timeline.host().addObjectToSelection(view->representationOf(children[static_cast<size_t>(i)].get()));
  // Needs at least one child. The drag starts 40 pixels in from the first object's left edge and 3
  // above its bottom, so it begins on an object that is selected.
  const MIPixelRect first = view->representationOf(children.front().get())->getTLCFrame();
  const MIPixelPoint start{first.x + 40.0, first.maxY() - 3.0};
  // The caller owns the tracker; both benchmarks put it straight into a unique_ptr declared after
  // the timeline, so it is destroyed before the view it points to.
  auto* tracker = new MIMoveSelectionTracker(view, start, 0);
  tracker->start(start, 0);
  return tracker;
}

void BM_MoveTrackerMouseMove(benchmark::State& state) {
  Timeline timeline(5000, false);
  std::unique_ptr<MIMoveSelectionTracker> tracker(StartMove(timeline, state.range(0)));
  const MIPixelPoint from = tracker->startPoint();
  // One small move before the loop gets the selection's picture built, leaving only the cost of
  // moving it to be timed.
  tracker->mouseMoved({from.x + 1.0, from.y}, 0);
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    tracker->mouseMoved({from.x + (flip ? 37.0 : 53.0), from.y - (flip ? 11.0 : 29.0)}, 0);
  }
  // Shows how often the picture was built in the whole run; 1 means that the timed moves reused
  // it.
  state.counters["pictures"] = static_cast<double>(tracker->imageBuilds());
  tracker->cancel();
  state.SetItemsProcessed(state.iterations());
}

void BM_MoveTrackerPicture(benchmark::State& state) {
  Timeline timeline(5000, false);
  std::unique_ptr<MIMoveSelectionTracker> tracker(StartMove(timeline, state.range(0)));
  // Calls the picture builder directly, with no mouse move, so each pass pays for a complete new
  // picture.
  for (auto _ : state)
    benchmark::DoNotOptimize(tracker->createImageOfSelection());
  tracker->cancel();
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayBarStrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HitTest)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BandMove)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapRectByShifting)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapDatabaseRebuild)->Arg(5000)->Unit(benchmark::kMicrosecond);
// 500 selected objects are the first five rows of 100 in a timeline of 5,000.
BENCHMARK(BM_MoveTrackerMouseMove)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoveTrackerPicture)->Arg(500)->Unit(benchmark::kMillisecond);
