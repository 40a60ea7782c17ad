// Recording to the local disk: 16 mono inputs of a null input device at 96 kHz with
// 64-frame buffers, recorded for 60 s into 16 take files of a document in a temporary
// folder. Reported: the highest fill of any input's ring as a share of the ring
// (`highest_ring_fill_pct`, goal: never above 25), the 99th percentile and the largest
// time one take-file write took (`p99_write_ms`, `max_write_ms`), and whether the
// recording ended on a failure (`failed`, 0 or 1).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Audio/AudioHardware.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Source/Vost/_ME/MEAudioRecordManager.h"
#include "support/TestFolder.h"

namespace {

constexpr uint32_t kInputs = 16;
constexpr double kRate = 96000.0;
constexpr uint32_t kBufferFrames = 64;
constexpr int kSeconds = 60;

struct WriteTimes {
  std::mutex mutex;
  std::vector<uint64_t> nanoseconds;

  static void Observe(void* context, long, uint64_t ns) {
    auto* self = static_cast<WriteTimes*>(context);
    std::lock_guard<std::mutex> hold(self->mutex);
    self->nanoseconds.push_back(ns);
  }
};

void BM_RecordSixteenMonoInputs(benchmark::State& state) {
  setenv("STROVANE_AUDIO", "null", 1);
  VostRegisterDocumentModelClasses();
  for (auto _ : state) {
    TestFolder folder("strovane-bench-rec");
    TVostDoc doc(96000, folder.Path().c_str());
    AudioNullDeviceConfig config;
    config.inputChannels = kInputs;
    config.outputChannels = 2;
    config.sampleRate = kRate;
    config.bufferFrames = kBufferFrames;
    config.minBufferFrames = kBufferFrames;
    for (uint32_t f = 0; f < 4801; ++f) {
      for (uint32_t c = 0; c < kInputs; ++c) config.inputSignal.push_back(float(f % 200) / 400.0f);
    }
    const AudioDeviceID device = AudioHardware::AddNullDevice(config);
    WriteTimes times;
    times.nanoseconds.reserve(size_t(kSeconds * kRate / kBufferFrames * kInputs * 1.1));
    MEAudioRecordManager manager;
    manager.SetWriteObserver(&WriteTimes::Observe, &times);
    manager.PrepareRecordingForDoc(&doc, device);
    bool inputsSet = true;
    for (uint32_t i = 0; i < kInputs; ++i)
      inputsSet = manager.SetInputJoined(long(i), false) && manager.SetInputEnabled(long(i), true) && inputsSet;
    if (!inputsSet) {
      state.SkipWithError("the manager refused an input setting");
      manager.PutInIdleState();
      AudioHardware::RemoveNullDevice(device);
      break;
    }
    manager.StartRecording();
    std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
    const bool failed = manager.PollRecordingFailure() >= 0;
    const long take = failed ? manager.GetNbTakeEntries() - 1 : manager.StopRecording();
    const double ringFrames = double(1u << MEAudioRecordManager::kRingLog2Frames);
    state.counters["highest_ring_fill_pct"] = 100.0 * double(manager.GetHighestRingFill()) / ringFrames;
    std::sort(times.nanoseconds.begin(), times.nanoseconds.end());
    const size_t n = times.nanoseconds.size();
    state.counters["p99_write_ms"] = n == 0 ? 0.0 : double(times.nanoseconds[n * 99 / 100]) / 1e6;
    state.counters["max_write_ms"] = n == 0 ? 0.0 : double(times.nanoseconds[n - 1]) / 1e6;
    state.counters["writes"] = double(n);
    state.counters["take_seconds"] = double(manager.GetTakeDuration(take)) / kRate;
    state.counters["failed"] = failed ? 1.0 : 0.0;
    manager.PutInIdleState();
    AudioHardware::RemoveNullDevice(device);
  }
}

BENCHMARK(BM_RecordSixteenMonoInputs)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
