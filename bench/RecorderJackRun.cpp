// The audio recorder recording 16 mono inputs at 48 kHz from a private JACK server with the
// dummy driver (period 128): the recorder's state machine runs with its one-second tick
// (elapsed time, failure poll, free-space probe) and the meters are read 24 times a second,
// as the window does. Default 20 s; --seconds 600 (or STROVANE_RECORDER_BENCH_SECONDS) for
// the ten-minute run. --realtime runs the server, and so the input callback, at real-time
// priority (it needs the right to real-time scheduling). --baseline does everything but
// record: the inputs are metered and monitored, no take is written, which tells the xruns of
// the machine, the server and the audio layer apart from those of the record path. Printed:
//   xruns                 xruns the server reported while recording (goal 0)
//   failed                1 when the recording ended on a failure (a ring overrun among them)
//   highest_ring_fill_pct highest fill of any input's ring, in % of the ring (goal <= 50)
//   interface_cpu_pct     CPU time of the recorder's thread in % of one core (goal <= 5)
//   frames_recorded       frames in the take, against the frames the period count predicts
#include <jack/jack.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "Platform/Audio/AudioHardware.h"
#include "Platform/Audio/JackTestServer.h"
#include "Source/MI/Model/MIAudioRecorder.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Source/Vost/_ME/MEAudioRecordManager.h"
#include "Source/Vost/_ME/MEMixingInfo.h"
#include "support/TestFolder.h"

namespace {

constexpr int kInputs = 16;
constexpr int kPeriod = 128;

int XrunSeen(void* counter) {
  static_cast<std::atomic<uint64_t>*>(counter)->fetch_add(1, std::memory_order_relaxed);
  return 0;
}

void Quiet(const char*) {}

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The recorder's timers, run by the loop below.
class LoopHost : public MIAudioRecorderHost {
 public:
  void startRecorderTimer(MIRecorderTimer, int64_t) override {}
  void stopRecorderTimer(MIRecorderTimer) override {}
  MIDocumentPort* document() override { return nullptr; }
  long doCmd(MICommand*) override { return 0; }
};

}  // namespace

int main(int argc, char** argv) {
  long seconds = 20;
  bool realtime = false;
  bool baseline = false;
  if (const char* env = std::getenv("STROVANE_RECORDER_BENCH_SECONDS")) seconds = std::strtol(env, nullptr, 10);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      seconds = std::strtol(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--realtime") == 0) {
      realtime = true;
    } else if (std::strcmp(argv[i], "--baseline") == 0) {
      baseline = true;
    } else {
      std::fprintf(stderr, "usage: %s [--seconds N] [--realtime] [--baseline]\n", argv[0]);
      return 2;
    }
  }
  if (seconds <= 0) return 2;

  unsetenv("STROVANE_AUDIO");
  JackTestServer server(kPeriod, realtime, kInputs);
  std::string why;
  if (!server.Start(why)) {
    std::fprintf(stderr, "no JACK server: %s\n", why.c_str());
    return 1;
  }
  AudioDeviceID device = 0;
  if (AudioHardware::GetDeviceForUID(JackTestServer::kSystemDeviceUID, device) != kAudioStatusOK) {
    std::fprintf(stderr, "the JACK server's device is not listed\n");
    return 1;
  }
  jack_set_error_function(Quiet);
  jack_set_info_function(Quiet);
  jack_status_t status{};
  jack_client_t* watcher = jack_client_open("strovane-xruns", jack_options_t(JackNoStartServer | JackServerName),
                                            &status, server.Name().c_str());
  std::atomic<uint64_t> xruns{0};
  if (watcher == nullptr || jack_set_xrun_callback(watcher, XrunSeen, &xruns) != 0 || jack_activate(watcher) != 0) {
    std::fprintf(stderr, "cannot watch the server's xruns\n");
    return 1;
  }

  VostRegisterDocumentModelClasses();
  TestFolder folder("recorderbench");
  TVostDoc doc(JackTestServer::kSampleRate, folder.Path().c_str());
  MEAudioRecordManager manager;
  LoopHost host;
  MIAudioRecorder recorder(&manager, &host);
  if (!recorder.prepare(&doc, device) || manager.GetNbInputs() < kInputs) {
    std::fprintf(stderr, "the device has %ld inputs, %d wanted\n", manager.GetNbInputs(), kInputs);
    return 1;
  }
  for (long i = 0; i < kInputs; ++i) {
    manager.SetInputEnabled(i, true);
    manager.SetInputJoined(i, false);
  }
  recorder.begin();

  const uint64_t xrunsBefore = xruns.load();
  const double cpuBefore = ThreadCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  if (!baseline) recorder.record();
  auto nextTick = start + std::chrono::seconds(1);
  const auto end = start + std::chrono::seconds(seconds);
  float meterSum = 0.0f;
  for (auto now = start; now < end && (baseline || recorder.mode() == MIAudioRecorder::kRecording);
       now = std::chrono::steady_clock::now()) {
    // The meter clock: every input's level, as the strips read it.
    for (long i = 0; i < kInputs; ++i)
      meterSum += MEMixingInfo::dBToVULevel(manager.GetInputDBFSValue(i)) + (manager.IsInputSaturated(i) ? 1.0f : 0.0f);
    if (now >= nextTick) {
      recorder.timeTimer();
      nextTick += std::chrono::seconds(1);
    }
    std::this_thread::sleep_until(std::min(nextTick, now + std::chrono::microseconds(41666)));
  }
  const bool stoppedEarly = !baseline && recorder.mode() != MIAudioRecorder::kRecording;
  recorder.stopRecording();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = ThreadCpuSeconds() - cpuBefore;
  const uint64_t runXruns = xruns.load() - xrunsBefore;
  const long take = recorder.takes().empty() ? -1 : recorder.takes().back().engineIndex;

  std::printf("mode                  %s%s\n", baseline ? "baseline (no recording)" : "recording",
              realtime ? ", real-time server" : "");
  std::printf("seconds               %.1f\n", wall);
  std::printf("xruns                 %llu\n", static_cast<unsigned long long>(runXruns));
  std::printf("failed                %d\n", stoppedEarly || manager.GetLastFailure() != MEAudioRecordFailure::kNone);
  std::printf("highest_ring_fill_pct %.2f\n",
              100.0 * double(manager.GetHighestRingFill()) / double(1u << MEAudioRecordManager::kRingLog2Frames));
  std::printf("interface_cpu_pct     %.3f\n", 100.0 * cpu / wall);
  std::printf("frames_recorded       %lld of about %.0f\n",
              take >= 0 ? static_cast<long long>(manager.GetTakeDuration(take)) : -1LL,
              wall * JackTestServer::kSampleRate);
  std::printf("(meter checksum %.1f)\n", double(meterSum));
  recorder.cleanup();
  recorder.finalCleanup();
  jack_client_close(watcher);
  return 0;
}
