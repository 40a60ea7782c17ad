// The document window: one play-bar tick of a playing document of ten thousand objects (the
// tick alone, and with the repaint it asks for), and a new document from its package to its
// window on screen (offscreen).

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Model/MINewDocument.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/MI/Shell/MIDivirizWindow.h"
#include "Source/MI/Shell/MIDocumentController.h"
#include "Source/MI/Shell/MITransportActions.h"
#include "Source/MI/Timeline/MIMainViewController.h"
#include "Source/MI/Timeline/MITimelineWindow.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Source/Vost/_ME/MEWSObjAudioPlayer.h"

namespace {

constexpr uint32_t kRate = 48000;

QApplication& Application() {
  static int argc = 1;
  static char name[] = "DocumentWindowBench";
  static char* argv[] = {name, nullptr};
  if (std::getenv("DISPLAY") == nullptr)
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication application(argc, argv);
  return application;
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

}  // namespace

BENCHMARK(BM_PlayBarTickWithTenThousandObjects)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewDocumentToWindowShown)->Unit(benchmark::kMillisecond);
