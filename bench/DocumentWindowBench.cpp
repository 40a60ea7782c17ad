// The document window: one play-bar tick of a playing document of ten thousand objects (the
// tick alone, and with the repaint it asks for), a new document from its package to its
// window on screen (offscreen), the window of a document of 1,000, 10,000 and 100,000 audio
// clips made and shown with the memory it holds per object, Select All in that window with
// the pictures it makes, Delete of everything selected there and its Undo (alone, and through
// the undo runner with the track mapping each asks for), the track mapping alone, and the
// document let go of, and, with every clip selected and the Info palette hidden as the
// application keeps it, one step of Zoom In and Out, Taller and Shorter Tracks, a nudge and
// its Undo. The growth between sizes is printed after the run.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/BenchGrowth.h"

#include "Source/MI/Document/MIUndoRunner.h"
#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Model/MINewDocument.h"
#include "Source/MI/Model/MINotificationCenter.h"
#include "Source/MI/Model/MINotificationNames.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIWindowRules.h"
#include "Source/MI/Palettes/MIInspectorController.h"
#include "Source/MI/Palettes/MIPaletteController.h"
#include "Source/MI/Shell/MIActionRegistry.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/MI/Shell/MIDivirizWindow.h"
#include "Source/MI/Shell/MIDocumentController.h"
#include "Source/MI/Shell/MINotificationHub.h"
#include "Source/MI/Shell/MITransportActions.h"
#include "Source/MI/Shell/MIUserDefaults.h"
#include "Source/MI/Timeline/MIMainViewController.h"
#include "Source/MI/Timeline/MITimelineWindow.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/MI/_Commands/MIDeleteCommands.h"
#include "Source/MI/_Commands/MIMoveCommands.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Source/Vost/_ME/MEDocPlayer.h"
#include "Source/Vost/_ME/MEWSObjAudioPlayer.h"
#include "tests/support/MIAudioClipSupport.h"

namespace {

constexpr uint32_t kRate = 48000;

// The application, let go by main before the process's exit handlers run (Qt's own
// statics would be gone by then).
std::unique_ptr<QApplication>& ApplicationHolder() {
  static std::unique_ptr<QApplication> application;
  return application;
}

QApplication& Application() {
  static int argc = 1;
  static char name[] = "DocumentWindowBench";
  static char* argv[] = {name, nullptr};
  std::unique_ptr<QApplication>& application = ApplicationHolder();
  if (application == nullptr) {
    if (std::getenv("DISPLAY") == nullptr)
      setenv("QT_QPA_PLATFORM", "offscreen", 0);
    application = std::make_unique<QApplication>(argc, argv);
  }
  return *application;
}

void BM_PlayBarTickWithTenThousandObjects(benchmark::State& state) {
  Application();
  VostRegisterDocumentModelClasses();
  MIRegisterModelClasses();
  auto model = VostObjCPtr<MIDocumentModel>::Adopt(new MIDocumentModel(new TVostDoc(kRate)));
  MIObject* tlc = MIMakeNewTopLevelContainer(model.get(), nullptr);
  TVostDoc* doc = model->vostDocument();
  for (int i = 0; i < 10'000; ++i) {
    auto* ws = new TVostContainer("clip", doc);
    ws->_SetPos(TVostWSObjPos{tlc->WSObject(), 0, static_cast<VostTime>(i) * 4800, (i % 10) * 60});
    ws->_SetLength(4800);
    auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
    tlc->addChild(object.get());
  }
  MIMainViewController controller(model.get());
  MITimelineWindow* window = controller.makeWindow();
  controller.setTLC(tlc);
  window->show();
  QApplication::processEvents();
  MITransportActions actions;
  actions.isActive = [] { return true; };
  actions.setCurrentController(&controller);
  MEWSObjAudioPlayer* player = static_cast<MIEnginePlayer&>(controller.player()).player();
  player->Play();
  VostTime position = 0;
  for (auto _ : state) {
    // The audio thread's advance, a block of 512 frames per tick's worth.
    position += 2400;
    player->Seek(position);
    actions.transport().playBarTimerTicked();
    // With 1, the repaint the tick asks for is done in the same iteration.
    if (state.range(0) != 0)
      QApplication::processEvents();
  }
  player->Stop();
  state.SetItemsProcessed(state.iterations());
}

// The road of the starting point's New: the package made and saved, the document
// registered, its timeline window made, placed and shown.
void BM_NewDocumentToWindowShown(benchmark::State& state) {
  Application();
  VostRegisterDocumentModelClasses();
  MIRegisterModelClasses();
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("strovane-newdoc-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  MIDocumentController controller;
  int n = 0;
  for (auto _ : state) {
    const std::string base = (folder / ("Song" + std::to_string(n++))).string();
    MIDivirizDocument* document = controller.newDocumentAtPath(base, 0, false);
    if (document == nullptr) {
      state.SkipWithError("the document could not be made");
      break;
    }
    MIDivirizWindow binding(document);
    MITimelineWindow* window = binding.makeWindow();
    window->show();
    QApplication::processEvents();
    benchmark::DoNotOptimize(window->isVisible());
    state.PauseTiming();
    window->setClosing(true);
    window->close();
    controller.closeDocumentNow();
    std::filesystem::remove_all(base + ".ZOK");
    state.ResumeTiming();
  }
  std::filesystem::remove_all(folder);
}

// The process's resident memory in KiB, after handing freed memory back to the system
// unless `trim` is false: a trim leaves the allocator's free lists in a state where the
// next hundred thousand small allocations cost several times what they do otherwise, so
// a benchmark that allocates that much after measuring does not trim.
double ResidentKiB(bool trim = true) {
  if (trim)
    ::malloc_trim(0);
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
      resident = 0;
    std::fclose(statm);
  }
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1024.0;
}

double ThreadCPUSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// A document of `count` audio clips sharing one overview, in rows of 100: each 86 pixels
// (3.5 s) wide at the default zoom, 100 pixels and 70 positions apart, so that a window
// shows about the same few hundred whatever the count.
class ClipDocument {
public:
  explicit ClipDocument(long count) {
    Application();
    VostRegisterDocumentModelClasses();
    MIRegisterModelClasses();
    fModel = VostObjCPtr<MIDocumentModel>::Adopt(new MIDocumentModel(new TVostDoc(kRate)));
    fTLC = MIMakeNewTopLevelContainer(fModel.get(), nullptr);
    TVostDoc* doc = fModel->vostDocument();
    constexpr VostTime kPx = 2048;
    const VostTime length = 86 * kPx;
    const long rows = (count + 99) / 100;
    fTLC->WSObject()->_SetLength(100 * 100 * kPx + 1000 * kPx);
    fTLC->setHeight(static_cast<MIVPos>(rows * 70 + 1200));
    MEAudioClipData* data = mi_test::NewOverviewOnlyClipData(*doc, length, 1, [](long b, long) {
      const float a = 0.2f + 0.7f * std::fabs(std::sin(static_cast<float>(b) * 0.05f));
      return MEAudioClipDataPreviewPoint{a, -a};
    });
    for (long i = 0; i < count; ++i) {
      const MIVPos vpos = static_cast<MIVPos>(fTLC->getHeight() - 100 - (i / 100 + 1) * 70);
      auto* ws = new MEAudioClip(doc, data);
      ws->_SetPos(TVostWSObjPos{fTLC->WSObject(), 0, (i % 100) * 100 * kPx, vpos});
      auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
      object->setVerticalPos(vpos);
      object->setHeight(55);
      fTLC->addChild(object.get());
    }
    data->Release(nullptr);
  }
  MIDocumentModel* model() const { return fModel.get(); }
  MIObject* tlc() const { return fTLC; }

private:
  VostObjCPtr<MIDocumentModel> fModel;
  MIObject* fTLC = nullptr;
};

// The window of the document made, its representations built and shown at 1280 × 800,
// painted once. "cpu_ms" is this thread's processor time per window; "window_kib_per_object"
// the resident memory the shown window holds per object of the document, and
// "document_kib_per_object" what the document itself holds; "pictures" the pictures the
// window's representations hold once shown.
void BM_WindowMadeAndShown(benchmark::State& state) {
  auto showWindow = [](ClipDocument& document) {
    auto controller = std::make_unique<MIMainViewController>(document.model());
    MITimelineWindow* window = controller->makeWindow();
    controller->setTLC(document.tlc());
    window->resize(1280, 800);
    window->show();
    QApplication::processEvents();
    return controller;
  };
  auto closeWindow = [](std::unique_ptr<MIMainViewController>& controller) {
    controller->timelineWindow()->setClosing(true);
    controller->timelineWindow()->close();
    controller.reset();
    QApplication::processEvents();
  };
  {
    // What the first window of the process sets up once (fonts, the artwork) is not counted.
    ClipDocument small(10);
    std::unique_ptr<MIMainViewController> first = showWindow(small);
    closeWindow(first);
  }
  const double before = ResidentKiB();
  ClipDocument document(state.range(0));
  const double withDocument = ResidentKiB();
  double cpu = 0, windowKiB = 0, pictures = 0;
  for (auto _ : state) {
    const double start = ThreadCPUSeconds();
    std::unique_ptr<MIMainViewController> controller = showWindow(document);
    cpu += ThreadCPUSeconds() - start;
    state.PauseTiming();
    if (windowKiB == 0) {
      windowKiB = ResidentKiB() - withDocument;
      pictures = static_cast<double>(controller->timelineWindow()->topLevelContainerView()->heldPictureCount());
    }
    closeWindow(controller);
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.range(0));
  state.counters["cpu_ms"] = 1000.0 * cpu / static_cast<double>(state.iterations());
  state.counters["window_kib_per_object"] = windowKiB / n;
  state.counters["document_kib_per_object"] = (withDocument - before) / n;
  state.counters["pictures"] = pictures;
}

// The controller's window of `tlc`, 1280 by 800, shown and drawn once.
MITimelineWindow* ShowWindow(MIMainViewController& controller, MIObject* tlc) {
  MITimelineWindow* window = controller.makeWindow();
  controller.setTLC(tlc);
  window->resize(1280, 800);
  window->show();
  QApplication::processEvents();
  return window;
}

// Everything selected, with the repaint it asks for, outside the timing.
void SelectAllUntimed(benchmark::State& state, MIMainViewController& controller) {
  state.PauseTiming();
  controller.selectAll();
  QApplication::processEvents();
  state.ResumeTiming();
}

// Select All in the shown window of the document, and the repaint it asks for. "cpu_ms" is
// this thread's processor time per Select All; "pictures_made" how many pictures the
// window's representations made (or made again) for it, "pictures" how many they hold
// afterwards.
void BM_SelectAllInTheWindow(benchmark::State& state) {
  ClipDocument document(state.range(0));
  MIMainViewController controller(document.model());
  MITimelineWindow* window = ShowWindow(controller, document.tlc());
  MITopLevelContainerRep* view = window->topLevelContainerView();
  double cpu = 0, made = 0, held = 0;
  for (auto _ : state) {
    const long before = view->picturesMade();
    const double start = ThreadCPUSeconds();
    controller.selectAll();
    QApplication::processEvents();
    cpu += ThreadCPUSeconds() - start;
    state.PauseTiming();
    made = static_cast<double>(view->picturesMade() - before);
    held = static_cast<double>(view->heldPictureCount());
    controller.clearSelection();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["cpu_ms"] = 1000.0 * cpu / static_cast<double>(state.iterations());
  state.counters["pictures_made"] = made;
  state.counters["pictures"] = held;
  window->setClosing(true);
  window->close();
}

// Delete of everything selected in the shown window, then its Undo, each with the repaint it
// asks for. "delete_cpu_ms" and "undo_cpu_ms" are this thread's processor time for each;
// of the Delete, "delete_command_made_ms" went to making the command, "delete_done_ms" to
// doing it and "delete_events_ms" to the events it left (the repaint); "undo_events_ms" is
// the Undo's share of events;
// "pictures_made" how many pictures the window's representations made for the Undo,
// "pictures" and "representations" what the window holds once the objects are back, and
// "window_kib_per_object" the resident memory the process holds then beyond what it held
// before the first Delete, per object (freed memory is not handed back first: see
// ResidentKiB).
void BM_DeleteAndUndoInTheWindow(benchmark::State& state) {
  ClipDocument document(state.range(0));
  MIMainViewController controller(document.model());
  MITimelineWindow* window = ShowWindow(controller, document.tlc());
  MITopLevelContainerRep* view = window->topLevelContainerView();
  const double shown = ResidentKiB(false);
  double deleteCPU = 0, madeCPU = 0, doneCPU = 0, deleteEventsCPU = 0, undoCPU = 0, undoEventsCPU = 0, made = 0, held = 0, reps = 0, kib = 0;
  for (auto _ : state) {
    SelectAllUntimed(state, controller);
    double start = ThreadCPUSeconds();
    auto command = VostObjCPtr<MIDeleteCommand>::Adopt(new MIDeleteCommand(controller.selection()));
    double lap = ThreadCPUSeconds();
    madeCPU += lap - start;
    command->_doIt();
    doneCPU += ThreadCPUSeconds() - lap;
    lap = ThreadCPUSeconds();
    QApplication::processEvents();
    const double end = ThreadCPUSeconds();
    deleteEventsCPU += end - lap;
    deleteCPU += end - start;
    const long before = view->picturesMade();
    start = ThreadCPUSeconds();
    command->_undoIt();
    lap = ThreadCPUSeconds();
    QApplication::processEvents();
    undoEventsCPU += ThreadCPUSeconds() - lap;
    undoCPU += ThreadCPUSeconds() - start;
    state.PauseTiming();
    made = static_cast<double>(view->picturesMade() - before);
    held = static_cast<double>(view->heldPictureCount());
    reps = static_cast<double>(view->representationCount());
    command.reset();
    controller.clearSelection();
    QApplication::processEvents();
    kib = ResidentKiB(false) - shown;
    state.ResumeTiming();
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["delete_cpu_ms"] = 1000.0 * deleteCPU / iterations;
  state.counters["delete_command_made_ms"] = 1000.0 * madeCPU / iterations;
  state.counters["delete_done_ms"] = 1000.0 * doneCPU / iterations;
  state.counters["delete_events_ms"] = 1000.0 * deleteEventsCPU / iterations;
  state.counters["undo_cpu_ms"] = 1000.0 * undoCPU / iterations;
  state.counters["undo_events_ms"] = 1000.0 * undoEventsCPU / iterations;
  state.counters["pictures_made"] = made;
  state.counters["pictures"] = held;
  state.counters["representations"] = reps;
  state.counters["window_kib_per_object"] = kib / static_cast<double>(state.range(0));
  window->setClosing(true);
  window->close();
}

// The same Delete and Undo as the application runs them, through the document's undo
// runner: after each, the player's tracks are mapped anew from every audio clip of the
// document (and prerolled after the Delete). "delete_cpu_ms" and "undo_cpu_ms" are this
// thread's processor time for each with the repaint it asks for, "tracks" the tracks the
// clips take once back.
void BM_DeleteAndUndoThroughTheRunner(benchmark::State& state) {
  ClipDocument document(state.range(0));
  MIMainViewController controller(document.model());
  MITimelineWindow* window = ShowWindow(controller, document.tlc());
  MIUndoRunner runner(document.model(), nullptr);
  MEDocPlayer* player = document.model()->vostDocument()->GetDocPlayer();
  player->RecreateTrackMapping();
  double deleteCPU = 0, undoCPU = 0;
  for (auto _ : state) {
    SelectAllUntimed(state, controller);
    double start = ThreadCPUSeconds();
    runner.doCmd(VostObjCPtr<MIDeleteCommand>::Adopt(new MIDeleteCommand(controller.selection())).get());
    QApplication::processEvents();
    deleteCPU += ThreadCPUSeconds() - start;
    start = ThreadCPUSeconds();
    runner.undo();
    QApplication::processEvents();
    undoCPU += ThreadCPUSeconds() - start;
    state.PauseTiming();
    document.model()->undoStack().clear();
    document.model()->redoStack().clear();
    controller.clearSelection();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["delete_cpu_ms"] = 1000.0 * deleteCPU / iterations;
  state.counters["undo_cpu_ms"] = 1000.0 * undoCPU / iterations;
  state.counters["tracks"] = static_cast<double>(player->GetPlayer(0)->GetNbUsedTracks());
  window->setClosing(true);
  window->close();
}

// The player's track mapping rebuilt from every clip of the document, as after each command,
// undo and redo. "tracks" is how many tracks the clips take (a hundred rows of clips stacked
// a row per 70 positions overlap ten deep per thousand clips).
void BM_TrackMapping(benchmark::State& state) {
  ClipDocument document(state.range(0));
  MEWSObjAudioPlayer* player = document.model()->vostDocument()->GetDocPlayer()->GetPlayer(0);
  for (auto _ : state) player->RecreateTrackMapping();
  state.counters["tracks"] = static_cast<double>(player->GetNbUsedTracks());
}

// A document of many clips sharing one clip data let go of: its engine tree, its objects
// and the clips' references to the data. "cpu_ms" is this thread's processor time.
void BM_DocumentLetGo(benchmark::State& state) {
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto document = std::make_unique<ClipDocument>(state.range(0));
    state.ResumeTiming();
    const double start = ThreadCPUSeconds();
    document.reset();
    cpu += ThreadCPUSeconds() - start;
  }
  state.counters["cpu_ms"] = 1000.0 * cpu / static_cast<double>(state.iterations());
}

// The document side of a window whose nudges run as the application's do: an undoable move
// of the selection through the document's undo runner.
class NudgingDocument : public MIMainViewDocument {
public:
  explicit NudgingDocument(MIDocumentModel* model) : fRunner(model, nullptr) {}
  void runNudge(const MIWSSelection& selection, VostTime offset) override {
    if (!MIMoveCommand::supportsSelection(&selection))
      return;
    auto move = VostObjCPtr<MIMoveCommand>::Adopt(new MIMoveCommand(&selection));
    move->setOffset(MIPoint{offset, 0});
    fRunner.doCmd(move.get());
  }
  MIUndoRunner& runner() { return fRunner; }

private:
  MIUndoRunner fRunner;
};

// The steps of work on the whole selection of the shown window, each followed by the
// repaint it asks for, with the Info palette made, following the window's selection and
// hidden (as the application keeps it until asked). Each iteration does a step and its
// opposite (Zoom In and Out, Taller and Shorter Tracks, a nudge right and its Undo, then
// its Redo and Undo again); "step_ms" is this thread's processor time per step,
// "selection_posts" how many times the selection's change was announced per step, and for
// the nudge "nudge_ms", "undo_ms" and "redo_ms" each kind of step's time, and
// "open_mapping_ms" the first mapping of the player's tracks, made before (as an opened
// document makes it), which starts a feeder and fills a ring for each track.
enum class SelectionStep { kHZoom, kVZoom, kNudge };

void WorkOnTheWholeSelection(benchmark::State& state, SelectionStep step) {
  ClipDocument document(state.range(0));
  NudgingDocument side(document.model());
  MIMainViewController controller(document.model(), &side);
  MITimelineWindow* window = ShowWindow(controller, document.tlc());
  MITopLevelContainerRep* view = window->topLevelContainerView();
  MIUserDefaults defaults(QDir::tempPath() + QStringLiteral("/strovane-window-bench.conf"));
  MIActionRegistry actions;
  MIPaletteController palettes(defaults, &actions, [] { return true; });
  MINotificationHub hub(MINotificationCenter::Default());
  MIInspectorHost host;
  host.selection = [&controller] { return controller.selection(); };
  host.documentModel = [&document] { return document.model(); };
  host.currentDocumentHasContent = [] { return true; };
  MIInspectorController* info = palettes.addPalette<MIInspectorController>(host, &hub);
  info->show(false);
  info->hide();
  long posts = 0;
  const uint64_t observer = MINotificationCenter::Default().addObserver(
      ZOVSelectionChangedNotification, [&posts](const std::string&, const void*) { ++posts; });
  // The player's tracks mapped as an opened document's are before anything is edited, so
  // that the nudge maps onto tracks that exist, as the application's does.
  const double mappingStart = ThreadCPUSeconds();
  document.model()->vostDocument()->GetDocPlayer()->RecreateTrackMapping();
  const double openMappingCPU = ThreadCPUSeconds() - mappingStart;
  controller.selectAll();
  QApplication::processEvents();
  double cpu = 0;
  long steps = 0;
  // The nudge's steps: nudge, undo, redo, undo.
  enum { kNudged, kUndone, kRedone };
  double nudgeCPU[3] = {0, 0, 0};
  long nudgeSteps[3] = {0, 0, 0};
  posts = 0;
  for (auto _ : state) {
    const int turns = step == SelectionStep::kNudge ? 4 : 2;
    for (int turn = 0; turn < turns; ++turn) {
      const bool forward = turn % 2 == 0;
      const double start = ThreadCPUSeconds();
      switch (step) {
        case SelectionStep::kHZoom: forward ? view->hZoomIn() : view->hZoomOut(); break;
        case SelectionStep::kVZoom: forward ? view->vZoomIn() : view->vZoomOut(); break;
        case SelectionStep::kNudge:
          if (turn == 0)
            controller.nudgeSelection(kMIRightArrowKey, 0);
          else if (turn == 2)
            side.runner().redo();
          else
            side.runner().undo();
          break;
      }
      QApplication::processEvents();
      const double spent = ThreadCPUSeconds() - start;
      cpu += spent;
      ++steps;
      const int kind = turn == 0 ? kNudged : turn == 2 ? kRedone : kUndone;
      nudgeCPU[kind] += spent;
      ++nudgeSteps[kind];
    }
  }
  MINotificationCenter::Default().removeObserver(observer);
  state.counters["step_ms"] = 1000.0 * cpu / static_cast<double>(steps);
  if (step == SelectionStep::kNudge) {
    state.counters["nudge_ms"] = 1000.0 * nudgeCPU[kNudged] / static_cast<double>(nudgeSteps[kNudged]);
    state.counters["undo_ms"] = 1000.0 * nudgeCPU[kUndone] / static_cast<double>(nudgeSteps[kUndone]);
    state.counters["redo_ms"] = 1000.0 * nudgeCPU[kRedone] / static_cast<double>(nudgeSteps[kRedone]);
    state.counters["open_mapping_ms"] = 1000.0 * openMappingCPU;
  }
  state.counters["selection_posts"] = static_cast<double>(posts) / static_cast<double>(steps);
  controller.clearSelection();
  window->setClosing(true);
  window->close();
}

void BM_ZoomInAndOutWithAllSelected(benchmark::State& state) { WorkOnTheWholeSelection(state, SelectionStep::kHZoom); }
void BM_TallerAndShorterTracksWithAllSelected(benchmark::State& state) {
  WorkOnTheWholeSelection(state, SelectionStep::kVZoom);
}
void BM_NudgeAndUndoWithAllSelected(benchmark::State& state) { WorkOnTheWholeSelection(state, SelectionStep::kNudge); }

}  // namespace

BENCHMARK(BM_PlayBarTickWithTenThousandObjects)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewDocumentToWindowShown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowMadeAndShown)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SelectAllInTheWindow)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeleteAndUndoInTheWindow)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeleteAndUndoThroughTheRunner)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TrackMapping)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DocumentLetGo)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK(BM_ZoomInAndOutWithAllSelected)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TallerAndShorterTracksWithAllSelected)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_NudgeAndUndoWithAllSelected)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  const int status = bench_growth::RunWithGrowth(argc, argv);
  ApplicationHolder().reset();
  return status;
}
