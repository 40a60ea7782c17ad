// Plays the large playback benchmark document (128 stereo clips on 64 tracks inside 16 Echo
// processors at 48 kHz, looping) through the output player on a private JACK server with
// the dummy driver, and reports what a listener would notice: the server's xruns and how
// much of each period the output callback took.
//
//   PlaybackJackRun [--seconds N] [--period FRAMES] [--baseline] [--realtime]
//
// Defaults: 600 seconds, 64 frames. --baseline runs the same callback with no document open,
// which tells the xruns of the machine and the server apart from those of the document.
// --realtime runs the server, and so the output callback, at real-time priority (it needs
// the right to real-time scheduling); without it a busy machine preempts the callback. Prints one line per 10 seconds and a summary:
//   xruns                 xruns the server reported while the document played
//   callbacks             output callbacks run
//   callback_cpu_share    thread CPU time spent in the callback / wall time played
//   callback_mean_share   mean wall time of one callback / the period
//   callback_max_share    longest callback / the period
//   longest_cpu_share     the processor time of that longest callback / the period (far
//                         below callback_max_share: the thread waited, it did not work)
//   cpu_max_share         the largest processor time of any one callback / the period
//   over_period           callbacks that took longer than a period
//   server_dsp_load       the server's own DSP load estimate, percent (mean of the samples)
//   skipped_doc_blocks, late_track_mixes, refused_track_requests
//                         blocks the document missed: written at the time, frames its
//                         feeders had not delivered, requests its request rings refused
#include <jack/jack.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "Platform/Audio/AudioHardware.h"
#include "Platform/Audio/JackTestServer.h"
#include "Source/Vost/_ME/MECoreAudioPlayer.h"
#include "Source/Vost/_ME/MEMixingInfo.h"
#include "Vost/MEMixingTestSupport.h"
#include "bench/PlaybackBenchDocument.h"
#include "support/TestFolder.h"

namespace {

struct CallbackTimes {
  MECoreAudioPlayer* player = nullptr;
  uint32_t frames = 0;
  double period = 0.0;  // seconds
  std::atomic<uint64_t> callbacks{0};
  std::atomic<uint64_t> overPeriod{0};
  std::atomic<double> wall{0.0};
  std::atomic<double> longest{0.0};
  std::atomic<double> longestCpu{0.0};   // the processor time of the longest callback
  std::atomic<double> longestAt{0.0};    // when it ran, seconds after the first callback
  std::atomic<double> mostCpu{0.0};      // the largest processor time of any callback
  std::atomic<double> cpu{0.0};
  double firstStart = -1.0;
};

double Seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The player's own procedure, timed. Only this thread writes the sums.
AudioStatus TimedOutProc(AudioDeviceID device, const AudioTimeStamp* now, const AudioBufferList* inputData,
                         const AudioTimeStamp* inputTime, AudioBufferList* outputData,
                         const AudioTimeStamp* outputTime, void* clientData) {
  auto* times = static_cast<CallbackTimes*>(clientData);
  const double wallStart = Seconds(CLOCK_MONOTONIC);
  const double cpuStart = Seconds(CLOCK_THREAD_CPUTIME_ID);
  const AudioStatus status = MECoreAudioPlayer::audioOutProc(device, now, inputData, inputTime, outputData,
                                                             outputTime, times->player);
  const double took = Seconds(CLOCK_MONOTONIC) - wallStart;
  const double used = Seconds(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
  if (times->firstStart < 0.0) times->firstStart = wallStart;
  times->cpu.store(times->cpu.load(std::memory_order_relaxed) + used, std::memory_order_relaxed);
  times->wall.store(times->wall.load(std::memory_order_relaxed) + took, std::memory_order_relaxed);
  if (took > times->longest.load(std::memory_order_relaxed)) {
    times->longest.store(took, std::memory_order_relaxed);
    times->longestCpu.store(used, std::memory_order_relaxed);
    times->longestAt.store(wallStart - times->firstStart, std::memory_order_relaxed);
  }
  if (used > times->mostCpu.load(std::memory_order_relaxed)) times->mostCpu.store(used, std::memory_order_relaxed);
  if (took > times->period) times->overPeriod.fetch_add(1, std::memory_order_relaxed);
  times->callbacks.fetch_add(1, std::memory_order_relaxed);
  return status;
}

int XrunSeen(void* counter) {
  static_cast<std::atomic<uint64_t>*>(counter)->fetch_add(1, std::memory_order_relaxed);
  return 0;
}

void Quiet(const char*) {}

int Usage(const char* name) {
  std::fprintf(stderr, "usage: %s [--seconds N] [--period FRAMES] [--baseline] [--realtime]\n", name);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long seconds = 600;
  int period = 64;
  bool baseline = false;
  bool realtime = false;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--baseline") == 0) {
      baseline = true;
    } else if (std::strcmp(argv[i], "--realtime") == 0) {
      realtime = true;
    } else if (std::strcmp(argv[i], "--seconds") == 0 && hasValue) {
      seconds = std::strtol(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--period") == 0 && hasValue) {
      period = int(std::strtol(argv[++i], nullptr, 10));
    } else {
      return Usage(argv[0]);
    }
  }
  if (seconds <= 0 || period < 16 || period > 4096) return Usage(argv[0]);

  unsetenv("STROVANE_AUDIO");
  JackTestServer server(period, realtime);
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

  unsigned long frames = static_cast<unsigned long>(period);
  MECoreAudioPlayer player(device, &frames);
  if (!player.GetSetupError().IsOK()) {
    std::fprintf(stderr, "the output player could not be set up\n");
    return 1;
  }
  mixing_test::UseDevice(player.GetAudioFrameRate(), player.GetEvenChannelCount(), static_cast<uint32_t>(frames));
  int result = 0;
  {
    TestFolder folder("playback-jack-run");
    std::unique_ptr<TVostDoc> doc;
    EchoPluginClass echoClass;
    long clips = 0;
    MEWSObjAudioPlayer* docPlayer = nullptr;
    if (!baseline) {
      doc = std::make_unique<TVostDoc>(48000, folder.Path().c_str());
      doc->CoreAudioHasChanged();
      clips = playback_bench::BuildLargeDocument(doc.get(), echoClass);
      docPlayer = doc->GetDocPlayer()->GetPlayer(0);
      for (long t = 0; t < docPlayer->GetNbTracks(); ++t) {
        MEAudioTrackPlayer* track = docPlayer->GetTrack(t);
        const uint64_t served = track->GetNbServedPrerolls();
        track->Preroll(0);
        while (track->GetNbServedPrerolls() == served) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      docPlayer->Play();
    }

    CallbackTimes times;
    times.player = &player;
    times.frames = static_cast<uint32_t>(frames);
    times.period = double(frames) / double(player.GetAudioFrameRate());
    std::printf("playing %ld clips on %ld tracks, %u frames per period at %u Hz, %s, for %ld s\n", clips,
                docPlayer == nullptr ? 0L : docPlayer->GetNbUsedTracks(), times.frames, player.GetAudioFrameRate(),
                realtime ? "real-time server" : "server without real-time priority", seconds);
    std::fflush(stdout);
    const uint64_t xrunsBefore = xruns.load();
    if (AudioHardware::AddIOProc(device, TimedOutProc, &times) != 0 ||
        AudioHardware::StartDevice(device, TimedOutProc) != 0) {
      std::fprintf(stderr, "the output callback could not be started\n");
      return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    double loadSum = 0.0;
    long loadSamples = 0;
    for (long s = 1; s <= seconds; ++s) {
      std::this_thread::sleep_until(start + std::chrono::seconds(s));
      loadSum += double(jack_cpu_load(watcher));
      ++loadSamples;
      if (s % 10 == 0 || s == seconds) {
        std::printf("%5ld s: xruns %llu, callbacks %llu\n", s,
                    static_cast<unsigned long long>(xruns.load() - xrunsBefore),
                    static_cast<unsigned long long>(times.callbacks.load()));
        std::fflush(stdout);
      }
    }
    const double played = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    AudioHardware::StopDevice(device, TimedOutProc);
    AudioHardware::RemoveIOProc(device, TimedOutProc);
    const uint64_t runXruns = xruns.load() - xrunsBefore;

    uint64_t late = 0;
    uint64_t refused = 0;
    for (long t = 0; docPlayer != nullptr && t < docPlayer->GetNbUsedTracks(); ++t) {
      late += docPlayer->GetTrack(t)->GetNbLateMixes();
      refused += docPlayer->GetTrack(t)->GetNbRefusedRequests();
    }
    const uint64_t callbacks = times.callbacks.load();
    std::printf("xruns                  %llu\n", static_cast<unsigned long long>(runXruns));
    std::printf("callbacks              %llu\n", static_cast<unsigned long long>(callbacks));
    std::printf("callback_cpu_share     %.4f\n", times.cpu.load() / played);
    std::printf("callback_mean_share    %.4f\n", callbacks == 0 ? 0.0 : times.wall.load() / double(callbacks) / times.period);
    std::printf("callback_max_share     %.4f\n", times.longest.load() / times.period);
    std::printf("longest_cpu_share      %.4f (at %.1f s)\n", times.longestCpu.load() / times.period, times.longestAt.load());
    std::printf("cpu_max_share          %.4f\n", times.mostCpu.load() / times.period);
    std::printf("over_period            %llu\n", static_cast<unsigned long long>(times.overPeriod.load()));
    std::printf("server_dsp_load        %.2f\n", loadSamples == 0 ? 0.0 : loadSum / double(loadSamples));
    std::printf("skipped_doc_blocks     %llu\n", static_cast<unsigned long long>(player.GetSkippedDocumentBlocks()));
    std::printf("late_track_mixes       %llu\n", static_cast<unsigned long long>(late));
    std::printf("refused_track_requests %llu\n", static_cast<unsigned long long>(refused));
    if (docPlayer != nullptr) docPlayer->Stop();
    if (callbacks == 0) result = 1;
  }
  jack_client_close(watcher);
  server.Stop();
  return result;
}
