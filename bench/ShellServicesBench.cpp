// The shell's services under load: handing a packet to the main-thread bridge (the
// producer's cost, which an audio callback pays) against a queued Qt call, which is what
// the bridge replaces, and draining a thousand packets on the GUI thread; one report of a
// job to the progress window, offscreen; restoring and saving every preference, and putting
// the settings file on disk.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "BenchPeers.h"
#include "Source/MI/Shell/MIMainThreadBridge.h"
#include "Source/MI/Shell/MIModalRun.h"
#include "Source/MI/Shell/MIUserDefaults.h"
#include "Zz/MIProgressBarDlgManager.h"
#include "support/TestFolder.h"

namespace {

QApplication& Application() {
  static int argc = 1;
  static char name[] = "shell-services-bench";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication application(argc, argv);
  return application;
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Per packet on the producer's side; the GUI thread drains between batches, outside the
// timing. The peer posts a queued call to an object of the GUI thread for each packet.
void BM_BridgeHandOver(benchmark::State& state) {
  Application();
  MIMainThreadBridge bridge(14);
  QObject receiver;
  long delivered = 0;
  const uint64_t id = bridge.registerReceiver(&receiver, [&](unsigned long, void*) { ++delivered; });
  constexpr int kBatch = 4096;
  double ours = 0;
  double theirs = 0;
  long peerCalls = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < kBatch; ++i)
      bridge.post(1976, id, reinterpret_cast<void*>(static_cast<uintptr_t>(i)));
    ours += Seconds(start);
    state.PauseTiming();
    bridge.deliverPending();
    const auto peerStart = Clock::now();
    for (int i = 0; i < kBatch; ++i)
      QMetaObject::invokeMethod(&receiver, [&peerCalls] { ++peerCalls; }, Qt::QueuedConnection);
    theirs += Seconds(peerStart);
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  const double packets = static_cast<double>(state.iterations()) * kBatch;
  state.counters["ns_per_packet"] = ours / packets * 1e9;
  state.counters["qt_queued_ns_per_call"] = theirs / packets * 1e9;
  state.counters["ratio_vs_qt_queued_call"] = theirs > 0 ? ours / theirs : 0;
  benchmark::DoNotOptimize(delivered + peerCalls);
}
BENCHMARK(BM_BridgeHandOver)->Unit(benchmark::kMicrosecond);

// Three producers at once (an output callback, the synchronisation thread, a worker) while
// the GUI thread drains: the producer's cost when the queue's counters are contended.
void BM_BridgeHandOverThreeProducers(benchmark::State& state) {
  Application();
  MIMainThreadBridge bridge(14);
  QObject receiver;
  long delivered = 0;
  const uint64_t id = bridge.registerReceiver(&receiver, [&](unsigned long, void*) { ++delivered; });
  constexpr int kProducers = 3;
  constexpr int kBatch = 4096;
  double producerSeconds = 0;
  for (auto _ : state) {
    std::atomic<int> running{kProducers};
    std::vector<double> seconds(kProducers);
    std::vector<std::thread> producers;
    const long target = delivered + long{kProducers} * kBatch;
    for (int p = 0; p < kProducers; ++p) {
      producers.emplace_back([&, p] {
        const auto start = Clock::now();
        for (int i = 0; i < kBatch; ++i)
          bridge.post(1976, id, nullptr);
        seconds[p] = Seconds(start);
        --running;
      });
    }
    while (running > 0 || delivered < target) {
      if (bridge.deliverPending() == 0 && running == 0 && bridge.pendingCount() == 0)
        break;
    }
    for (std::thread& t : producers)
      t.join();
    bridge.deliverPending();
    for (double s : seconds)
      producerSeconds += s;
  }
  state.counters["ns_per_packet"] = producerSeconds / (double(state.iterations()) * kProducers * kBatch) * 1e9;
  state.counters["dropped"] = static_cast<double>(bridge.droppedCount());
}
BENCHMARK(BM_BridgeHandOverThreeProducers)->Unit(benchmark::kMillisecond)->UseRealTime();

// A thousand packets delivered to a live receiver on the GUI thread.
void BM_BridgeDrainOfAThousand(benchmark::State& state) {
  Application();
  MIMainThreadBridge bridge(12);
  QObject receiver;
  long delivered = 0;
  const uint64_t id = bridge.registerReceiver(&receiver, [&](unsigned long, void*) { ++delivered; });
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 1000; ++i)
      bridge.post(1976, id, nullptr);
    state.ResumeTiming();
    benchmark::DoNotOptimize(bridge.deliverPending());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_BridgeDrainOfAThousand)->Unit(benchmark::kMicrosecond);

// One report of a job with the window up: the arithmetic, the bar and one pass of events.
// A job reports far more often than its bar changes, so most reports repaint nothing.
void BM_ProgressUpdate(benchmark::State& state) {
  Application();
  MIModalRun run;
  MIProgressBarDlgPresenter* previous = MIProgressBarDlgManager::SetPresenter(&run);
  MIProgressBarDlgManager job("Saving Document", false);
  job.Update(0.0f);
  std::vector<double> samples;
  samples.reserve(1 << 20);
  long step = 0;
  for (auto _ : state) {
    const float p = static_cast<float>(step++ % 10000) / 10000.0f;
    const auto start = Clock::now();
    job.Update(p);
    samples.push_back(Seconds(start));
  }
  job.Delete();
  MIProgressBarDlgManager::SetPresenter(previous);
  state.counters["median_us"] = bench_peers::Median(samples) * 1e6;
}
BENCHMARK(BM_ProgressUpdate)->Unit(benchmark::kMicrosecond);

// Every preference read from the settings and written back to them, the file loaded once
// before; the preferences leave putting the file on disk to the settings (below).
void BM_PreferencesRestoreAndSave(benchmark::State& state) {
  Application();
  TestFolder folder("prefs-bench");
  const QString path = QString::fromStdString(folder.File("Strovane-AV.conf"));
  MIDefaultsTable table;
  MIPreferences::addDefaultValuesToDictionary(table);
  MIPreferences prefs;
  {
    MIUserDefaults defaults(path);
    prefs.saveToUserSettings(defaults);
  }
  MIUserDefaults defaults(path);
  defaults.registerDefaults(table);
  uint32_t tempo = 60;
  for (auto _ : state) {
    prefs.restoreFromUserSettings(defaults);
    prefs.setDefaultTempo(++tempo);
    prefs.saveToUserSettings(defaults);
  }
}
BENCHMARK(BM_PreferencesRestoreAndSave)->Unit(benchmark::kMicrosecond);

// A changed settings file put on disk: written to a temporary file, flushed to the disk and
// renamed over the old one.
void BM_PreferencesSynchronize(benchmark::State& state) {
  Application();
  TestFolder folder("prefs-bench");
  MIUserDefaults defaults(QString::fromStdString(folder.File("Strovane-AV.conf")));
  MIPreferences prefs;
  uint32_t tempo = 60;
  for (auto _ : state) {
    state.PauseTiming();
    prefs.setDefaultTempo(++tempo);
    prefs.saveToUserSettings(defaults);
    state.ResumeTiming();
    if (!defaults.synchronize())
      state.SkipWithError("the settings file was not written");
  }
}
BENCHMARK(BM_PreferencesSynchronize)->Unit(benchmark::kMicrosecond);

}  // namespace
