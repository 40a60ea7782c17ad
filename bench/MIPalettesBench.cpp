// The palettes: one refresh of the time palette (what each 50-ms tick costs while playing),
// a 720 x 576 movie frame painted at 360 x 270 in the viewer's movie view, and the start-up
// of the palette registry with its five palettes. Widgets run on the offscreen platform.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>

#include <cstdlib>
#include <memory>

#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Palettes/MIInspectorController.h"
#include "Source/MI/Palettes/MIMovieView.h"
#include "Source/MI/Palettes/MIPaletteController.h"
#include "Source/MI/Palettes/MIPerfMeter.h"
#include "Source/MI/Palettes/MIPlayStopPauseController.h"
#include "Source/MI/Palettes/MITimePaletteController.h"
#include "Source/MI/Palettes/MIViewerController.h"
#include "Source/MI/Shell/MIActionRegistry.h"
#include "Source/MI/Shell/MIUserDefaults.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/VostDocumentModelClasses.h"

namespace {

// Times three pieces of palette work, each set up outside its loop so that only the repeated work
// counts. Callbacks in host structures stand in for the application: they give the time palette a
// document and a moving play position, while the start-up run leaves the hosts empty. Widgets need
// a QApplication, so every benchmark calls this function first, and the static inside it creates
// the application just once. The goal_ms counters are fixed figures printed beside the results;
// nothing compares them with the measured time.
void EnsureApplication() {
  static int argc = 1;
  static char name[] = "MIPalettesBench";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QApplication> app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return std::make_unique<QApplication>(argc, argv);
  }();
}

// Settings go to a file in the temporary folder, shared by the two benchmarks that build a palette
// controller.
QString DefaultsFile() { return QDir::tempPath() + QStringLiteral("/strovane-palettes-bench.conf"); }

void BM_TimePaletteRefreshPerTick(benchmark::State& state) {
  EnsureApplication();
  VostRegisterDocumentModelClasses();
  auto model = VostObjCPtr<MIDocumentModel>::Adopt(new MIDocumentModel(new TVostDoc(48000)));
  MIUserDefaults defaults(DefaultsFile());
  MIActionRegistry actions;
  MIPaletteController controller(defaults, &actions, [] { return true; });
  VostTime position = 0;
  MITimePaletteHost host;
  host.documentModel = [&] { return model.get(); };
  // Each call moves on by 2400 frames, which is 50 ms at 48000 frames per second. The palette thus
  // gets 2400, then 4800, and never the same time twice.
  host.realPlayPosition = [&] { return position += 2400; };
  host.smpteMode = [] { return true; };
  auto* palette = controller.addPalette<MITimePaletteController>(host);
  palette->show(false);
  for (auto _ : state) {
    palette->continualUpdate();
    benchmark::DoNotOptimize(palette->bigTime());
  }
  state.counters["goal_ms"] = 0.5;
}
BENCHMARK(BM_TimePaletteRefreshPerTick)->Unit(benchmark::kMicrosecond);

void BM_MovieFrame720x576ShownAt360x270(benchmark::State& state) {
  EnsureApplication();
  MIMovieView view;
  view.resize(360, 270);
  QTImage frame(720, 576, QTPixel{30, 60, 90, 255});
  uint8_t* pixels = frame.MakeWritable();
  // The stride covers whole rows, padding included. Byte values step by 7 and wrap at 256 (0, 7,
  // ... 252, 3), so the picture is not one flat colour.
  for (size_t i = 0; i < frame.Stride() * 576; ++i) pixels[i] = static_cast<uint8_t>(i * 7);
  for (auto _ : state) {
    view.setPicture(frame);
    benchmark::DoNotOptimize(view.render());
  }
  state.counters["goal_ms"] = 5.0;
}
BENCHMARK(BM_MovieFrame720x576ShownAt360x270)->Unit(benchmark::kMillisecond);

void BM_PaletteRegistryStartUp(benchmark::State& state) {
  EnsureApplication();
  MIUserDefaults defaults(DefaultsFile());
  MIActionRegistry actions;
  for (auto _ : state) {
    // Built inside the loop, so creating and destroying the controller is timed along with adding
    // and showing the palettes.
    MIPaletteController controller(defaults, &actions, [] { return true; });
    controller.addPalette<MIViewerController>(MIViewerHost{});
    controller.addPalette<MIPlayStopPauseController>(nullptr, MIPlaybackActions{});
    controller.addPalette<MITimePaletteController>(MITimePaletteHost{});
    controller.addPalette<MIInspectorController>(MIInspectorHost{});
    controller.addPalette<MIPerfMeter>([] { return std::optional<float>(); });
    controller.showAllPalettes();
    benchmark::DoNotOptimize(controller.registry().palettes().size());
  }
  state.counters["goal_ms"] = 30.0;
}
BENCHMARK(BM_PaletteRegistryStartUp)->Unit(benchmark::kMillisecond);

} // namespace

// Defines main, so only one source file linked into a program may contain it.
BENCHMARK_MAIN();
