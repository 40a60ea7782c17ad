// From the application object's creation to the first pass of its event loop, with the
// engine started on the null audio device, every hook installed and the first window shown
// (offscreen). The goal is at most one second.
#include <benchmark/benchmark.h>

#include <QMainWindow>
#include <QTimer>

#include <chrono>
#include <cstdlib>

#include "App/MIApplicationShell.h"
#include "App/MIStartupPreferencesStore.h"
#include "Source/MI/Shell/MIShellApplication.h"

namespace {

void BM_StartUpToFirstEventLoopPass(benchmark::State& state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("STROVANE_AUDIO", "null", 1);
  int argc = 1;
  char name[] = "ShellStartupBench";
  char* argv[] = {name, nullptr};
  for (auto _ : state) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point firstPass;
    {
      MIShellApplication app(argc, argv);
      MIRealEngineFacade engine;
      MIStartupPreferencesStore preferences;
      MIApplicationShell shell(app, engine, preferences);
      shell.startUp(std::string());
      shell.window().show();
      QTimer::singleShot(0, [&] {
        firstPass = Clock::now();
        QCoreApplication::quit();
      });
      QCoreApplication::exec();
      shell.shutDown();
    }
    state.SetIterationTime(std::chrono::duration<double>(firstPass - start).count());
  }
  state.counters["goal_s"] = 1.0;
}
BENCHMARK(BM_StartUpToFirstEventLoopPass)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
