// DV capture benchmark. A camera sends 25 frames a second (PAL); capture keeps up when it
// muxes each frame into the take and decodes its 360×270 preview in well under 40 ms. Each
// iteration replays a 10-second DV file as fast as the capture takes it (the source at
// speed 0) into a take file and the preview decoder. Counters: "frames_dropped" (frames of
// the file not delivered), "cpu_share_of_one_core" (CPU time over the real time the frames
// stand for: 0.25 means a quarter of one core at real pace), "preview_latency_ms" (the
// longest time from a frame's delivery to its decoded preview).
#include "Platform/Capture/DvFileSource.h"
#include "Platform/Capture/DvPreviewDecoder.h"
#include "Platform/Capture/DvTakeWriter.h"
#include "tests/Platform/Capture/DvFixture.h"
#include "tests/support/TestFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace {

constexpr int kFrames = 250;

double CpuSeconds()
{
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_DvCaptureFromReplay(benchmark::State& state)
{
  TestFolder folder("dv-bench");
  const std::string fixture = folder.Path() + "/ten-seconds.dv";
  if (!WriteDvFixture(fixture, kFrames)) {
    state.SkipWithError("the DV fixture could not be written");
    return;
  }
  int take = 0;
  double cpu = 0;
  double latency = 0;
  int64_t dropped = 0;
  for (auto _ : state) {
    DvTakeWriter writer;
    writer.Open(folder.Path() + "/take" + std::to_string(++take) + ".mov", DvSystem::kPal, 48000);
    DvPreviewDecoder preview;
    QTImage picture;
    const double cpuBefore = CpuSeconds();
    DvFileSource source(fixture, {.loop = false, .speed = 0});
    source.Start([&](const DvSourceFrame& frame) {
      const auto start = std::chrono::steady_clock::now();
      preview.Decode(frame.data, frame.size, picture);
      latency = std::max(latency, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      writer.WriteFrame(frame.data, frame.size, *frame.sound);
    });
    while (source.GetState() == DvSourceState::kRunning)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    source.Stop();
    writer.Close();
    cpu += CpuSeconds() - cpuBefore;
    dropped += kFrames - source.GetFramesDelivered();
  }
  const double iterations = double(state.iterations());
  state.counters["frames_dropped"] = double(dropped);
  state.counters["cpu_share_of_one_core"] = cpu / iterations / (kFrames / 25.0);
  state.counters["preview_latency_ms"] = latency;
}

} // namespace

BENCHMARK(BM_DvCaptureFromReplay)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
