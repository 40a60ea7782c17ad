// Packets handed over on any thread reach their receivers on the GUI thread, each
// producer's in its order, never after the receiver has gone, also during the passes of a
// modal run, and the hand-over allocates nothing.
#include "Source/MI/Shell/MIMainThreadBridge.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "App/QtWidgetTestSupport.h"
#include "Platform/Audio/AudioDevice.h"
#include "Source/MI/Model/MIObjCProxyListener.h"
#include "Source/MI/Shell/MIModalRun.h"
#include "Zz/ZzException.h"
#include "support/MIPortFakes.h"

#define STROVANE_WATCH_ALLOCATIONS
#include "support/AllocationWatch.h"

// Counts the allocations of the threads that ask for it.
namespace {
thread_local bool tCounting = false;
thread_local long tAllocations = 0;
}  // namespace

void WatchAllocation(void*, std::size_t) {
  if (tCounting)
    ++tAllocations;
}
void WatchRelease(void*, std::size_t) {}

namespace {

using MIMainThreadBridgeTest = QtWidgetTest;

struct Received {
  unsigned long code;
  uintptr_t param;
};

// A receiver object and what it got.
struct Receiver {
  explicit Receiver(MIMainThreadBridge& bridge) : object(std::make_unique<QObject>()) {
    id = bridge.registerReceiver(object.get(), [this](unsigned long code, void* param) {
      got.push_back({code, reinterpret_cast<uintptr_t>(param)});
    });
  }
  std::unique_ptr<QObject> object;
  uint64_t id = 0;
  std::vector<Received> got;
};

void* AsParam(uintptr_t value) { return reinterpret_cast<void*>(value); }

// Runs the event loop until `done` or 20 s; a lost wake-up shows as a failure, not a hang.
template <class Done>
bool RunUntil(Done done) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > 20000)
      return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

TEST_F(MIMainThreadBridgeTest, TenThousandPacketsFromThreeProducersArriveInEachProducersOrder) {
  MIMainThreadBridge bridge(14);
  Receiver receiver(bridge);
  constexpr uintptr_t kProducers = 3;
  constexpr uintptr_t kPackets = 10000;
  std::vector<std::thread> producers;
  std::atomic<long> allocations{0};
  for (uintptr_t p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      tAllocations = 0;
      tCounting = true;
      // Packet i goes to producer i % 3, so the three interleave freely.
      for (uintptr_t i = p; i < kPackets; i += kProducers)
        bridge.post(3000 + p, receiver.id, AsParam(i));
      tCounting = false;
      allocations += tAllocations;
    });
  }
  for (std::thread& t : producers)
    t.join();
  ASSERT_TRUE(RunUntil([&] { return receiver.got.size() == kPackets; })) << receiver.got.size();
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_EQ(bridge.droppedCount(), 0u);
  uintptr_t next[kProducers] = {0, 1, 2};
  for (const Received& r : receiver.got) {
    ASSERT_GE(r.code, 3000u);
    const uintptr_t p = r.code - 3000;
    ASSERT_LT(p, kProducers);
    ASSERT_EQ(r.param, next[p]) << "producer " << p;
    next[p] += kProducers;
  }
  EXPECT_EQ(bridge.pendingCount(), 0u);
}

TEST_F(MIMainThreadBridgeTest, TheHandOverAllocatesNothingOnTheCallingThread) {
  // The hook itself works: a direct call, which the compiler may not fold away.
  tAllocations = 0;
  tCounting = true;
  void* block = ::operator new(16);
  tCounting = false;
  ::operator delete(block);
  ASSERT_EQ(tAllocations, 1);

  MIMainThreadBridge bridge(10);
  Receiver receiver(bridge);
  tAllocations = 0;
  tCounting = true;
  for (uintptr_t i = 0; i < 1500; ++i)
    bridge.post(1976, receiver.id, AsParam(i));
  tCounting = false;
  EXPECT_EQ(tAllocations, 0);
  // 1024 fit; the rest were dropped and counted, never written over waiting packets.
  EXPECT_EQ(bridge.droppedCount(), 1500u - 1024u);
  EXPECT_EQ(bridge.deliverPending(), 1024);
  ASSERT_EQ(receiver.got.size(), 1024u);
  EXPECT_EQ(receiver.got.back().param, 1023u);
}

// A receiver destroyed while its packets are in flight gets none of them, whether it went
// before the drain or during it (a handler deleting another receiver), and whether it is a
// QObject or an engine-notification listener.
TEST_F(MIMainThreadBridgeTest, AReceiverThatHasGoneGetsNothing) {
  MIMainThreadBridge bridge;
  Receiver early(bridge);
  Receiver late(bridge);
  Receiver killer(bridge);
  std::vector<unsigned long> kept;
  auto keeper = std::make_unique<QObject>();
  const uint64_t keeperId =
      bridge.registerReceiver(keeper.get(), [&](unsigned long code, void*) { kept.push_back(code); });
  const uint64_t killerId = bridge.registerReceiver(killer.object.get(), [&](unsigned long code, void*) {
    kept.push_back(code);
    late.object.reset();
  });

  struct Target : MINotificationTarget {
    void notificationReceived(unsigned long code, void*) override { got.push_back(code); }
    std::vector<unsigned long> got;
  } target;
  auto listener = std::make_unique<MIObjCProxyListener>(&target);
  const uint64_t listenerId = listener->receiverId();

  std::thread producer([&] {
    bridge.post(1, early.id, nullptr);
    bridge.post(2, keeperId, nullptr);
    bridge.post(3, killerId, nullptr);
    bridge.post(4, late.id, nullptr);
    bridge.post(5, listenerId, nullptr);
    bridge.post(6, keeperId, nullptr);
  });
  producer.join();
  early.object.reset();
  listener.reset();
  EXPECT_EQ(bridge.deliverPending(), 6);
  EXPECT_TRUE(early.got.empty());
  EXPECT_TRUE(late.got.empty());
  EXPECT_TRUE(target.got.empty());
  EXPECT_EQ(kept, (std::vector<unsigned long>{2, 3, 6}));
  // An id never registered, or unregistered by hand, is dropped the same way.
  bridge.unregisterReceiver(keeperId);
  bridge.post(7, keeperId, nullptr);
  bridge.post(8, 0xDEADBEEFCAFEull, nullptr);
  EXPECT_EQ(bridge.deliverPending(), 2);
  EXPECT_EQ(kept.size(), 3u);
}

// The progress window's passes handle the bridge's wake-ups: a tick handed over while a
// job runs its modal session is delivered inside the job's next report.
TEST_F(MIMainThreadBridgeTest, PacketsArriveDuringTheModalPassesOfAProgressWindow) {
  MIMainThreadBridge bridge;
  Receiver receiver(bridge);
  MIModalRun run;
  void* session = run.BeginModalSession(run.ProgressWindow());
  std::thread producer([&] { bridge.post(1976, receiver.id, AsParam(42)); });
  producer.join();
  for (int pass = 0; pass < 100 && receiver.got.empty(); ++pass)
    EXPECT_EQ(run.RunModalSession(session), MIProgressBarDlgPresenter::kRunContinues);
  ASSERT_EQ(receiver.got.size(), 1u);
  EXPECT_EQ(receiver.got[0].param, 42u);
  run.EndModalSession(session);
  run.OrderOut(run.ProgressWindow());
}

// A receiver's exception ends at the bridge, reported as usual, and the delivery with it;
// the packets after it still arrive.
TEST_F(MIMainThreadBridgeTest, AReceiversExceptionIsReportedAndTheNextPacketsArrive) {
  mi_test::AlertRecorder alerts;
  MIMainThreadBridge bridge;
  std::vector<unsigned long> got;
  QObject object;
  const uint64_t id = bridge.registerReceiver(&object, [&](unsigned long code, void*) {
    EXPECT_TRUE(MINotificationReceivers::IsDelivering());
    got.push_back(code);
    if (code == 2)
      throw new ZzGenericException("the handler failed", __FILE__, __LINE__);
    if (code == 3)
      throw std::runtime_error("not ours");
  });
  for (unsigned long code : {1ul, 2ul, 3ul, 4ul})
    bridge.post(code, id, nullptr);
  EXPECT_EQ(bridge.deliverPending(), 4);
  EXPECT_EQ(got, (std::vector<unsigned long>{1, 2, 3, 4}));
  EXPECT_FALSE(MINotificationReceivers::IsDelivering());
  ASSERT_EQ(alerts.fMessages.size(), 1u);
  EXPECT_NE(alerts.fMessages[0].find("the handler failed"), std::string::npos);
}

// Inside an audio device's cycle the hand-over makes no system call, so nothing wakes the
// GUI thread: the packet waits for the next wake, keeping its place, or for the pick-up.
class CycleDevice final : public AudioDevice {
public:
  CycleDevice() : AudioDevice(9, Description()) {}
  ~CycleDevice() override { StopAll(); }
  void Cycle() {
    float out[2 * 16] = {};
    RunCycle(nullptr, out, 16);
  }

protected:
  AudioStatus StartHardware() override { return kAudioStatusOK; }
  void StopHardware() override {}

private:
  static AudioDeviceDescription Description() {
    AudioDeviceDescription desc;
    desc.uid = desc.name = "Cycle";
    desc.outputChannels = 2;
    desc.sampleRate = 48000.0;
    desc.bufferFrames = desc.minBufferFrames = desc.maxBufferFrames = 16;
    return desc;
  }
};

struct CyclePost {
  MIMainThreadBridge* bridge;
  uint64_t id;
  uintptr_t param;
};

AudioStatus PostFromCycle(AudioDeviceID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                          AudioBufferList*, const AudioTimeStamp*, void* client) {
  auto* post = static_cast<CyclePost*>(client);
  post->bridge->post(1989, post->id, AsParam(post->param++));
  return kAudioStatusOK;
}

TEST_F(MIMainThreadBridgeTest, APacketFromAnAudioCycleWaitsForTheNextWakeOrThePickUp) {
  MIMainThreadBridge bridge;
  Receiver receiver(bridge);
  CycleDevice device;
  CyclePost post{&bridge, receiver.id, 1};
  ASSERT_EQ(device.AddIOProc(PostFromCycle, &post), kAudioStatusOK);
  ASSERT_EQ(device.Start(PostFromCycle), kAudioStatusOK);
  std::thread output([&] { device.Cycle(); });
  output.join();
  EXPECT_EQ(bridge.pendingCount(), 1u);
  // An ordinary hand-over wakes the GUI thread; the cycle's packet comes first.
  std::thread worker([&] { bridge.post(1975, receiver.id, AsParam(100)); });
  worker.join();
  ASSERT_TRUE(RunUntil([&] { return receiver.got.size() == 2; }));
  EXPECT_EQ(receiver.got[0].code, 1989u);
  EXPECT_EQ(receiver.got[0].param, 1u);
  EXPECT_EQ(receiver.got[1].param, 100u);
  // With nothing else handed over, the pick-up timer finds it.
  std::thread again([&] { device.Cycle(); });
  again.join();
  ASSERT_TRUE(RunUntil([&] { return receiver.got.size() == 3; }));
  EXPECT_EQ(receiver.got[2].param, 2u);
  device.StopAll();
}

TEST_F(MIMainThreadBridgeTest, TheCurrentBridgeIsTheLiveOneMadeLast) {
  MIMainThreadBridge* const before = MIMainThreadBridge::Current();
  {
    MIMainThreadBridge first;
    EXPECT_EQ(MIMainThreadBridge::Current(), &first);
    {
      MIMainThreadBridge second;
      EXPECT_EQ(MIMainThreadBridge::Current(), &second);
    }
    EXPECT_EQ(MIMainThreadBridge::Current(), &first);
  }
  EXPECT_EQ(MIMainThreadBridge::Current(), before);
}

}  // namespace
