// Foundation primitives that the audio engine leans on: the reader/writer lock taken by
// every output callback, the queue that wakes feeder threads, and the ring buffer copies.
// Each benchmark times its peer on the same work in the same run and prints
// `ratio_vs_<peer>` = our time / the peer's time (below 1 is faster).

#include "Zz/ZzLocker.h"
#include "Zz/ZzQueue.h"
#include "Zz/ZzRingBuffer.h"

#include <benchmark/benchmark.h>

#include <pthread.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Our time over the peer's on the same work (below 1 is faster); a peer that took no
// measurable time is an error rather than a ratio of 0.
void SetRatio(benchmark::State& state, const std::string& peer, double ours, double theirs) {
  if (theirs <= 0) {
    state.SkipWithError(("no time measured for " + peer).c_str());
    return;
  }
  state.counters["ratio_vs_" + peer] = ours / theirs;
}

void BM_RwLockerUncontendedReadLockUnlock(benchmark::State& state) {
  ZzRwLocker lock;
  const auto start = Clock::now();
  for (auto _ : state) {
    lock.LockRead();
    lock.UnlockRead();
  }
  const double ours = Seconds(start, Clock::now());

  pthread_rwlock_t peer = PTHREAD_RWLOCK_INITIALIZER;
  const auto peerStart = Clock::now();
  for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) {
    pthread_rwlock_rdlock(&peer);
    pthread_rwlock_unlock(&peer);
    benchmark::ClobberMemory();
  }
  const double theirs = Seconds(peerStart, Clock::now());
  pthread_rwlock_destroy(&peer);
  state.counters["pthread_rwlock_ns"] = theirs * 1e9 / static_cast<double>(state.iterations());
  SetRatio(state, "pthread_rwlock", ours, theirs);
}
BENCHMARK(BM_RwLockerUncontendedReadLockUnlock);

// One round trip: this thread posts, the other wakes and posts back. Half of it is the
// notify-to-wait latency.
void BM_QueueNotifyToWaitLatency(benchmark::State& state) {
  ZzQueue toWorker(4);
  ZzQueue toMain(4);
  std::thread worker([&] {
    void* a = nullptr;
    void* b = nullptr;
    void* c = nullptr;
    void* d = nullptr;
    for (;;) {
      toWorker.Wait(&a, &b, &c, &d);
      if (a == nullptr)
        return;
      toMain.Notify(a, b, c, d);
    }
  });
  void* a = nullptr;
  void* b = nullptr;
  void* c = nullptr;
  void* d = nullptr;
  void* const token = &state;
  const auto start = Clock::now();
  for (auto _ : state) {
    toWorker.Notify(token, nullptr, nullptr, nullptr);
    toMain.Wait(&a, &b, &c, &d);
  }
  const double seconds = Seconds(start, Clock::now());
  toWorker.Notify(nullptr, nullptr, nullptr, nullptr);
  worker.join();
  state.counters["one_way_latency_ns"] = seconds * 1e9 / 2 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_QueueNotifyToWaitLatency)->UseRealTime();

// Writes and reads back a block through a ring whose end the copies cross, against two
// plain memcpy calls of the same bytes.
void BM_RingBufferCopyThroughput(benchmark::State& state) {
  const long frames = state.range(0);
  constexpr long kFrameSize = 2 * sizeof(float);
  ZzRingBuffer ring(kFrameSize, 14, 0);
  std::vector<unsigned char> in(static_cast<size_t>(frames * kFrameSize), 1);
  std::vector<unsigned char> out(in.size());
  ring.SetWritePosition(ring.fFrameCount - static_cast<uint64_t>(frames) / 2);
  ring.SetReadPosition(ring.GetWritePosition());
  const auto start = Clock::now();
  for (auto _ : state) {
    ring.WriteFrames(in.data(), frames);
    ring.ReadFrames(out.data(), frames);
    benchmark::DoNotOptimize(out.data());
  }
  const double ours = Seconds(start, Clock::now());

  std::vector<unsigned char> middle(in.size());
  const auto peerStart = Clock::now();
  for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) {
    std::memcpy(middle.data(), in.data(), in.size());
    benchmark::ClobberMemory();
    std::memcpy(out.data(), middle.data(), in.size());
    benchmark::DoNotOptimize(out.data());
  }
  const double theirs = Seconds(peerStart, Clock::now());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()) * 2);
  SetRatio(state, "memcpy", ours, theirs);
}
BENCHMARK(BM_RingBufferCopyThroughput)->Arg(512)->Arg(4096)->Arg(8192);

} // namespace
