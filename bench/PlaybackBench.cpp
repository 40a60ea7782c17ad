// Real-time playback of a document:
// - the output callback's work for one block of 256 frames at 48 kHz for 128 stereo clips
//   on 64 tracks inside 16 Echo processors (four lanes of two clips back to back each),
//   mixed through the document's mixing model; reported as the share of the block's
//   period the block took in thread CPU time (`period_share`). The feeders stream the
//   clips from their chunk files; a block is mixed only once they have delivered it, and
//   that wait is not counted.
// - announcing blocks: N stereo clips on N tracks (8, 64, 128) mixed through the document's
//   mixing model in blocks of 64 frames at 48 kHz. A block in which a track wakes its feeder
//   (announces its next reads) costs a system call per track; the blocks that announce are
//   reported apart from the others, each as the median and the worst share of the period in
//   thread CPU time (`announcing_share`, `announcing_p99`, `announcing_worst`, `quiet_share`, `quiet_worst`),
//   with the most tracks that announced in one block (`most_per_block`).
// - the document write-lock hold time of RecreateTrackMapping with 2,000 clips
//   (`lock_ms`, the mean, and `lock_max_ms`).
// - streaming: 64 stereo tracks at 48 kHz played in real time in blocks of 256 frames from
//   chunk files dropped from the page cache first (`cold` = 1 when the system took the
//   hint; `cached_share`, the share of their pages still cached then). The feeders'
//   request-service latency, from the moment a track wakes its feeder until the ring holds
//   every frame announced (`p50_ms`, `p99_ms`, `max_ms`), and the blocks that found frames
//   missing (`missed`: late mixes plus refused requests).
// - tracks made and dropped: N mono clips sounding at once mapped onto N tracks and each
//   prerolled, then let go of, in the process's processor time (`make_ms`, `drop_ms`).
// - a seek of the document while it plays (an output-like thread mixing a block every
//   period) with two overlapping video clips in its working movie: the interface thread's
//   cost of Seek, which moves the movie and then the player under the write lock
//   (`gui_ms`, the mean, `gui_p99_ms` and `gui_max_ms`).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostDocVideoDocument.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Source/Vost/_ME/MEAudioClipData.h"
#include "Source/Vost/_ME/MEAudioTrackPlayer.h"
#include "Source/Vost/_ME/MEDocPlayer.h"
#include "Source/Vost/_ME/MEMTGAAudioFile.h"
#include "Source/Vost/_ME/MEMixingInfo.h"
#include "Source/Vost/_ME/MEWSObjAudioPlayer.h"
#include "Vost/MEMixingTestSupport.h"
#include "bench/BenchMovieSources.h"
#include "bench/PlaybackBenchDocument.h"
#include "support/TestFolder.h"

namespace {

using playback_bench::AddClip;
using playback_bench::kRate;
using playback_bench::WriteChunk;

constexpr long kFrames = 256;
constexpr long long kClipFramesForAnnouncements = 48000;

double ThreadCPUSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The mixer's work buffers and the real outputs' buffer, for blocks of `frames` frames.
struct MixBlockBuffers {
  explicit MixBlockBuffers(long frames) : rao(static_cast<size_t>(2 * frames)) {
    for (size_t i = 0; i < work.size(); ++i) {
      storage[i].assign(static_cast<size_t>(2 * frames), 0.0f);
      work[i] = storage[i].data();
    }
  }
  std::array<std::vector<float>, kMEMixWorkBufferCount> storage;
  std::array<float*, kMEMixWorkBufferCount> work{};
  std::vector<float> rao;
};

void BM_CallbackBlockOf128ClipsAnd16EchoProcessors(benchmark::State& state) {
  mixing_test::UseDevice(48000, 2, kFrames, "Bench");
  TestFolder folder("playback-bench");
  TVostDoc doc(48000, folder.Path().c_str());
  EchoPluginClass echoClass;
  const long clips = playback_bench::BuildLargeDocument(&doc, echoClass);
  MEWSObjAudioPlayer* player = doc.GetDocPlayer()->GetPlayer(0);
  player->Preroll(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  player->Play();

  MixBlockBuffers buffers(kFrames);
  std::vector<float>& rao = buffers.rao;
  std::array<float*, kMEMixWorkBufferCount>& work = buffers.work;
  auto ready = [&] {
    for (long t = 0; t < player->GetNbUsedTracks(); ++t) {
      const MEAudioTrackPlayer* track = player->GetTrack(t);
      if (track->GetWritePos() < track->GetMixPos() + kFrames) return false;
    }
    return true;
  };
  double cpu = 0.0;
  double worst = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    while (!ready()) std::this_thread::sleep_for(std::chrono::microseconds(50));
    state.ResumeTiming();
    const double start = ThreadCPUSeconds();
    std::fill(rao.begin(), rao.end(), 0.0f);
    doc.GetDocPlayer()->TryPutDataIntoRAO(rao.data(), 2, work.data(), kFrames);
    const double took = ThreadCPUSeconds() - start;
    cpu += took;
    worst = std::max(worst, took);
    benchmark::DoNotOptimize(rao.data());
  }
  const double period = double(kFrames) / kRate;
  state.counters["period_share"] = cpu / double(state.iterations()) / period;
  state.counters["worst_period_share"] = worst / period;
  state.counters["tracks"] = double(player->GetNbUsedTracks());
  state.counters["clips"] = double(clips);
  player->Stop();
}
BENCHMARK(BM_CallbackBlockOf128ClipsAnd16EchoProcessors)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_CallbackAnnouncingBlocks(benchmark::State& state) {
  constexpr long kBlock = 64;
  constexpr long long kLength = 4 * kClipFramesForAnnouncements;
  const long tracks = long(state.range(0));
  mixing_test::UseDevice(48000, 2, kBlock, "Bench");
  TestFolder folder("announce-bench");
  TVostDoc doc(48000, folder.Path().c_str());
  doc.GetTLC()->_SetLength(kLength);
  auto* data = new MEAudioClipData(&doc, MEAudioChunkList(WriteChunk(&doc, kLength, 2)), 2, nullptr);
  for (long t = 0; t < tracks; ++t) {
    MEAudioClip* clip = AddClip(&doc, data, doc.GetTLC(), 0);
    clip->SetVAORouting({static_cast<int32_t>(t % 16), true});
  }
  data->Release(nullptr);
  MEWSObjAudioPlayer* player = doc.GetDocPlayer()->GetPlayer(0);
  player->RecreateTrackMapping();
  player->SetLLocator(0);
  player->SetRLocator(kLength);
  player->ToggleLoop();
  player->Seek(0);
  player->Preroll(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  player->Play();

  MixBlockBuffers buffers(kBlock);
  std::vector<float>& rao = buffers.rao;
  std::array<float*, kMEMixWorkBufferCount>& work = buffers.work;
  const long used = player->GetNbUsedTracks();
  std::vector<long> first(static_cast<size_t>(used));
  auto ready = [&] {
    for (long t = 0; t < used; ++t) {
      const MEAudioTrackPlayer* track = player->GetTrack(t);
      if (track->GetWritePos() < track->GetMixPos() + kBlock) return false;
    }
    return true;
  };
  std::vector<double> announcing;
  std::vector<double> quiet;
  long most = 0;
  for (auto _ : state) {
    state.PauseTiming();
    while (!ready()) std::this_thread::sleep_for(std::chrono::microseconds(50));
    for (long t = 0; t < used; ++t) first[static_cast<size_t>(t)] = player->GetTrack(t)->GetFirstRequest();
    state.ResumeTiming();
    const double start = ThreadCPUSeconds();
    std::fill(rao.begin(), rao.end(), 0.0f);
    doc.GetDocPlayer()->TryPutDataIntoRAO(rao.data(), 2, work.data(), kBlock);
    const double took = ThreadCPUSeconds() - start;
    benchmark::DoNotOptimize(rao.data());
    state.PauseTiming();
    long woken = 0;
    for (long t = 0; t < used; ++t)
      if (player->GetTrack(t)->GetFirstRequest() != first[static_cast<size_t>(t)]) ++woken;
    most = std::max(most, woken);
    (woken > 0 ? announcing : quiet).push_back(took);
    state.ResumeTiming();
  }
  player->Stop();
  const double period = double(kBlock) / kRate;
  auto median = [](std::vector<double>& v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  auto worst = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
  auto p99 = [](std::vector<double>& v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + long(v.size() * 99 / 100), v.end());
    return v[v.size() * 99 / 100];
  };
  state.counters["announcing_share"] = median(announcing) / period;
  state.counters["announcing_worst"] = worst(announcing) / period;
  state.counters["announcing_p99"] = p99(announcing) / period;
  state.counters["quiet_share"] = median(quiet) / period;
  state.counters["quiet_worst"] = worst(quiet) / period;
  state.counters["announcing_blocks"] = double(announcing.size());
  state.counters["most_per_block"] = double(most);
  state.counters["tracks"] = double(used);
}
BENCHMARK(BM_CallbackAnnouncingBlocks)->Arg(8)->Arg(64)->Arg(128)->Iterations(16384)->Unit(benchmark::kMicrosecond);

void BM_RecreateTrackMappingWith2000Clips(benchmark::State& state) {
  mixing_test::UseDevice(48000, 2, kFrames, "Bench");
  TestFolder folder("mapping-bench");
  TVostDoc doc(48000, folder.Path().c_str());
  auto* data = new MEAudioClipData(&doc, MEAudioChunkList(WriteChunk(&doc, 1000, 2)), 2, nullptr);
  // 20 lanes of 100 clips, each lane in its own container, every other clip overlapping
  // its neighbour so that the packing needs more than one pass.
  for (long lane = 0; lane < 20; ++lane) {
    auto* track = new TVostContainer("Track", &doc);
    track->_SetPos({doc.GetTLC(), 0, 0, 0});
    for (long i = 0; i < 100; ++i) AddClip(&doc, data, track, i * 800 + lane * 7);
  }
  data->Release(nullptr);
  MEWSObjAudioPlayer* player = doc.GetDocPlayer()->GetPlayer(0);
  player->RecreateTrackMapping();
  double total = 0.0;
  double worst = 0.0;
  for (auto _ : state) {
    player->RecreateTrackMapping();
    const double ms = 1e-6 * double(player->GetLastMappingLockNanoseconds());
    total += ms;
    worst = std::max(worst, ms);
  }
  state.counters["lock_ms"] = total / double(state.iterations());
  state.counters["lock_max_ms"] = worst;
  state.counters["tracks"] = double(player->GetNbUsedTracks());
}
BENCHMARK(BM_RecreateTrackMappingWith2000Clips)->Unit(benchmark::kMillisecond);

// ---- a seek while playing ----

void BM_SeekWhilePlayingWithTheWorkingMovie(benchmark::State& state) {
  mixing_test::UseDevice(48000, 2, kFrames, "Bench");
  av_log_set_level(AV_LOG_ERROR);
  TestFolder folder("seek-bench");
  const std::string source = folder.File("a.dv");
  if (!movie_bench::MakeSource("testsrc", "720x576", 25, 25, "-c:v dvvideo -pix_fmt yuv420p", source)) {
    state.SkipWithError("the ffmpeg command line made no source");
    return;
  }
  TVostDoc doc(48000, folder.Path().c_str());
  EchoPluginClass echoClass;
  playback_bench::BuildLargeDocument(&doc, echoClass);
  // Two overlapping clips: the working movie holds two layers and a transition.
  VostErr err;
  TVostWSObjPos lower{doc.GetTLC(), 0, 0, 0};
  new TVideoClip("lower", source, doc.GetVideoDocument(), nullptr, &err, lower);
  TVostWSObjPos upper{doc.GetTLC(), 0, 24000, 1};
  new TVideoClip("upper", source, doc.GetVideoDocument(), nullptr, &err, upper);
  MEWSObjAudioPlayer* player = doc.GetDocPlayer()->GetPlayer(0);
  player->Preroll(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  player->Play();
  doc.SetDoesUpdateMovieVostTime(true);

  // An output-like thread mixes a block every period, as the device would ask.
  std::atomic<bool> stop{false};
  std::thread output([&] {
    MixBlockBuffers buffers(kFrames);
    std::vector<float>& rao = buffers.rao;
    std::array<float*, kMEMixWorkBufferCount>& work = buffers.work;
    const auto period = std::chrono::microseconds(kFrames * 1000000 / 48000);
    auto next = std::chrono::steady_clock::now();
    while (!stop.load()) {
      std::fill(rao.begin(), rao.end(), 0.0f);
      doc.GetDocPlayer()->TryPutDataIntoRAO(rao.data(), 2, work.data(), kFrames);
      next += period;
      std::this_thread::sleep_until(next);
    }
  });
  std::vector<double> took;
  took.reserve(static_cast<size_t>(state.max_iterations));
  VostTime t = 0;
  for (auto _ : state) {
    t = (t + 7919) % (2 * playback_bench::kClipFrames);
    const auto start = std::chrono::steady_clock::now();
    doc.Seek(t);
    took.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    state.ResumeTiming();
  }
  stop.store(true);
  output.join();
  player->Stop();
  // A seek that finds a block being mixed waits for it: the tail is that wait.
  std::sort(took.begin(), took.end());
  double total = 0.0;
  for (double ms : took) total += ms;
  state.counters["gui_ms"] = total / double(took.size());
  state.counters["gui_p99_ms"] = took[took.size() * 99 / 100];
  state.counters["gui_max_ms"] = took.back();
}
BENCHMARK(BM_SeekWhilePlayingWithTheWorkingMovie)->Iterations(1000)->Unit(benchmark::kMicrosecond);


// ---- streaming from cold files ----

class StreamOwner : public MEAudioTrackOwner {
 public:
  explicit StreamOwner(TVostDoc* doc) : fDoc(doc) {}
  TVostDoc* GetDoc() const override { return fDoc; }
  void GetLoopForTracks(VostTime* left, VostTime* right, bool* looping) const override {
    *left = -1;
    *right = -1;
    *looping = false;
  }

 private:
  TVostDoc* fDoc;
};

// The share of the folder's file pages that are in the page cache.
double ResidentShare(const std::string& folder) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  size_t pages = 0;
  size_t resident = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file() || entry.file_size() == 0) continue;
    const int fd = ::open(entry.path().c_str(), O_RDONLY);
    if (fd < 0) continue;
    const size_t size = size_t(entry.file_size());
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) continue;
    std::vector<unsigned char> in((size + page - 1) / page);
    if (::mincore(map, size, in.data()) == 0) {
      pages += in.size();
      resident += size_t(std::count_if(in.begin(), in.end(), [](unsigned char c) { return (c & 1) != 0; }));
    }
    ::munmap(map, size);
  }
  return pages == 0 ? 0.0 : double(resident) / double(pages);
}

// Writes every file of the folder to disk and asks the system to drop its cached pages;
// true when every file took the hint.
bool DropFromPageCache(const std::string& folder) {
  bool dropped = true;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const int fd = ::open(entry.path().c_str(), O_RDONLY);
    if (fd < 0) {
      dropped = false;
      continue;
    }
    ::fdatasync(fd);
    dropped = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0 && dropped;
    ::close(fd);
  }
  return dropped;
}

void BM_StreamingOf64StereoTracksFromColdFiles(benchmark::State& state) {
  constexpr long kTracks = 64;
  const long seconds = long(state.range(0));
  const long long fileFrames = (seconds + 1) * 48000LL;
  TestFolder folder("streaming-bench");
  TVostDoc doc(48000, folder.Path().c_str());
  StreamOwner owner(&doc);
  std::vector<std::unique_ptr<MEAudioTrackPlayer>> tracks;
  for (long t = 0; t < kTracks; ++t) {
    tracks.push_back(std::make_unique<MEAudioTrackPlayer>(&owner));
    const MEAudioChunk chunk = WriteChunk(&doc, fileFrames, 2);
    doc.LockWrite();
    tracks.back()->SetStereo(true);
    tracks.back()->AddChunk(chunk);
    doc.UnlockWrite();
  }
  const bool cold = DropFromPageCache(folder.Path());
  const double cachedBefore = ResidentShare(folder.Path());

  using Clock = std::chrono::steady_clock;
  struct Pending {
    int64_t ringEnd;
    Clock::time_point announced;
  };
  std::vector<std::deque<Pending>> pending(kTracks);
  std::vector<double> latencies;
  std::vector<float> out(2 * kFrames);
  uint64_t missed = 0;
  for (auto _ : state) {
    for (auto& track : tracks) {
      const uint64_t served = track->GetNbServedPrerolls();
      track->Preroll(0);
      while (track->GetNbServedPrerolls() == served) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    const uint64_t lateBefore = [&] {
      uint64_t n = 0;
      for (auto& track : tracks) n += track->GetNbLateMixes() + track->GetNbRefusedRequests();
      return n;
    }();
    auto poll = [&] {
      const Clock::time_point now = Clock::now();
      for (long t = 0; t < kTracks; ++t) {
        auto& queue = pending[size_t(t)];
        const int64_t written = tracks[size_t(t)]->GetWritePos();
        while (!queue.empty() && written >= queue.front().ringEnd) {
          latencies.push_back(std::chrono::duration<double, std::milli>(now - queue.front().announced).count());
          queue.pop_front();
        }
      }
    };
    const long blocks = seconds * 48000 / kFrames;
    const auto period = std::chrono::nanoseconds(1000000000LL * kFrames / 48000);
    Clock::time_point next = Clock::now();
    for (long b = 0; b < blocks; ++b) {
      for (long t = 0; t < kTracks; ++t) {
        MEAudioTrackPlayer& track = *tracks[size_t(t)];
        std::fill(out.begin(), out.end(), 0.0f);
        track.MixFromRingBuffer(1.0f, 1.0f, out.data(), kFrames, 0, 0);
        const long firstBefore = track.GetFirstRequest();
        track.QueueNextBit(b * kFrames, kFrames);
        if (track.GetFirstRequest() != firstBefore)
          pending[size_t(t)].push_back({track.GetMixPos() + MEAudioTrackPlayer::kReadAhead, Clock::now()});
      }
      benchmark::DoNotOptimize(out.data());
      next += period;
      do {
        poll();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      } while (Clock::now() < next);
    }
    // The last announcements are served after the play ends.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < deadline &&
           std::any_of(pending.begin(), pending.end(), [](const auto& q) { return !q.empty(); })) {
      poll();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    for (auto& track : tracks) missed += track->GetNbLateMixes() + track->GetNbRefusedRequests();
    missed -= lateBefore;
    for (auto& queue : pending) missed += queue.size();
  }
  std::sort(latencies.begin(), latencies.end());
  const size_t n = latencies.size();
  state.counters["p50_ms"] = n == 0 ? 0.0 : latencies[n / 2];
  state.counters["p99_ms"] = n == 0 ? 0.0 : latencies[n * 99 / 100];
  state.counters["max_ms"] = n == 0 ? 0.0 : latencies.back();
  state.counters["requests"] = double(n);
  state.counters["missed"] = double(missed);
  state.counters["cold"] = cold ? 1.0 : 0.0;
  state.counters["cached_share"] = cachedBefore;
  state.counters["tracks"] = double(kTracks);
}
BENCHMARK(BM_StreamingOf64StereoTracksFromColdFiles)->Arg(15)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// ---- tracks made and dropped ----

double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return 1e3 * double(t.tv_sec) + 1e-6 * double(t.tv_nsec);
}

// N mono clips that all sound at once, so that the mapping needs N tracks: the process's
// processor time (every thread's) to map them and have every track prerolled at 0
// (`make_ms`: each track starts its feeder, which reads its ring full), and to let go of
// them again (`drop_ms`: each feeder stopped and waited for). What an undo and a redo of the
// deletion of every clip cost the player.
void BM_TracksMadeAndDropped(benchmark::State& state) {
  const long n = state.range(0);
  mixing_test::UseDevice(48000, 2, kFrames, "Bench");
  TestFolder folder("tracks-bench");
  TVostDoc doc(48000, folder.Path().c_str());
  auto* data = new MEAudioClipData(&doc, MEAudioChunkList(WriteChunk(&doc, 48000, 1)), 1, nullptr);
  for (long i = 0; i < n; ++i) AddClip(&doc, data, doc.GetTLC(), i % 7);
  data->Release(nullptr);
  MEWSObjAudioPlayer* player = doc.GetDocPlayer()->GetPlayer(0);
  player->LetGoOfTracks();
  double make = 0.0;
  double drop = 0.0;
  for (auto _ : state) {
    const double t0 = ProcessCpuMs();
    player->RecreateTrackMapping();
    player->Preroll(0);
    for (long t = 0; t < player->GetNbTracks(); ++t)
      while (player->GetTrack(t)->GetNbServedPrerolls() == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
    const double t1 = ProcessCpuMs();
    player->LetGoOfTracks();
    const double t2 = ProcessCpuMs();
    make += t1 - t0;
    drop += t2 - t1;
  }
  state.counters["make_ms"] = make / double(state.iterations());
  state.counters["drop_ms"] = drop / double(state.iterations());
  state.counters["tracks"] = double(n);
}
BENCHMARK(BM_TracksMadeAndDropped)->Arg(1000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
