// The output callback playing on a null device, watched for allocations and blocking
// calls, while the interface thread edits the mixing model, writes the document, routes
// objects, subscribes listeners and changes the mirror sizes. The control row allocates
// and locks on purpose, and must be caught.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "RealTimeWatch.h"
#include "Source/Vost/VostNotifications.h"
#include "Source/Vost/_ME/MECoreAudioPlayer.h"
#include "Source/Vost/_ME/MEMixingInfo.h"
#include "Source/Vost/_ME/MEOutputDocument.h"
#include "Vost/MEMixingTestSupport.h"
#include "Zz/ZzQueue.h"
#include "support/NullAudioDeviceTest.h"

namespace {

using namespace std::chrono_literals;

// The mix buffers hold the stereo VAOs first and the mono ones after them: buffer 0 to 7 is stereo
// 0 to 7, buffer 8 to 11 is mono 0 to 3.
constexpr long kStereoVAOs = 8;
constexpr long kMonoVAOs = 4;

// Counts notifications of whatever kind. The count is atomic because the test thread polls it
// while the device is running.
class CountingListener : public ZzListener {
 public:
  void NotificationReceived(ZzBroadcaster*, unsigned long, void*) override { fCount.fetch_add(1); }
  std::atomic<long> fCount{0};
};

// A document whose block is the mixing model's whole real-time path over a few VAOs, a
// notification now and then, and a read request posted to a feeder queue.
class MixingDoc : public mixing_test::MixDoc, public MEOutputDocument {
 public:
  MixingDoc() : fMix(this), fRequests(10) {}

  // TryLockReadNoWait returns 0 on success, turned into true here. The callback needs a try, since
  // waiting for the interface thread's write lock would be a blocking call.
  bool TryLockReadForOutput() override { return fLock.TryLockReadNoWait() == 0; }
  void UnlockReadForOutput() override { fLock.UnlockReadNoWait(); }
  void CoreAudioHasChanged() override {}
  // Produces one block: each VAO gets a sine, is attenuated, added to its mirror and mixed into
  // the RAO, and the analysis runs once all VAOs are in. It runs inside the callback's watch, so
  // whatever it calls must neither allocate nor block.
  void PutDataIntoRAO(float* rao, unsigned long, float** mixBuffers, unsigned long frames) override {
    // The control row's offence: the vector allocates and frees, and the guard locks a mutex.
    // Nobody else takes this mutex, but a lock is counted even when it does not have to wait.
    if (fMisbehave) {
      std::vector<float> scratch(frames);
      std::lock_guard<std::mutex> guard(fMutex);
      scratch[0] = 1.0f;
    }
    const long n = static_cast<long>(frames);
    // The reset must come before the loop, which adds every VAO to the mirrors, and the mirror
    // analysis after it.
    fMix.ResetVAOMirrorBuffers(n);
    for (long v = 0; v < kStereoVAOs + kMonoVAOs; ++v) {
      const bool stereo = v < kStereoVAOs;
      const long index = stereo ? v : v - kStereoVAOs;
      float* buffer = mixBuffers[v];
      const int channels = stereo ? 2 : 1;
      // A stereo buffer takes two values per frame, so 256 frames fill 512 values and a mono
      // buffer 256. The values stay within 0.1 of zero.
      for (long i = 0; i < n * channels; ++i)
        buffer[i] = 0.1f * std::sin(0.01f * float(fPhase + i));
      fMix.AttenuateVAOBuffer(stereo, index, buffer, n);
      fMix.AddBufferToVAOMirrorBuffer(stereo, index, buffer, 0, n);
      if (stereo)
        fMix.MixMapPanStereoVAOIntoRAOBuffer(rao, index, buffer, frames);
      else
        fMix.MixMapPanMonoVAOIntoRAOBuffer(rao, index, buffer, frames);
    }
    fMix.AnalyzeRAOBuffer(rao, n);
    fMix.AnalyzeVAOMirrorBuffers(n);
    fPhase += n;
    // The count is raised before the test, so the notifications come with blocks 8, 16, 24 and so
    // on.
    if (++fBlocks % 8 == 0)
      fBroadcaster.Notify(kVostNotifyEndOfDocument, nullptr);
    // The first word is this document, never null, which keeps the feeder loop going; a null first
    // word is what ends it.
    fRequests.Notify(this, nullptr, nullptr, nullptr);
  }

  MEMixingInfo fMix;
  ZzQueue fRequests;
  std::mutex fMutex;
  // Set before the device starts and only read afterwards, so it needs no atomic. fPhase belongs
  // to the block code alone, while fBlocks is atomic because the test thread polls it.
  bool fMisbehave = false;
  long fPhase = 0;
  std::atomic<long> fBlocks{0};
};

// Watching is per thread, so the scope has to be opened here, on the thread that runs the
// callback, and it covers the whole of the player's work.
AudioStatus WatchedOutputProc(AudioDeviceID device, const AudioTimeStamp* now, const AudioBufferList* in,
                        const AudioTimeStamp* inTime, AudioBufferList* out,
                        const AudioTimeStamp* outTime, void* player) {
  rt_watch::Scope watch;
  return MECoreAudioPlayer::audioOutProc(device, now, in, inTime, out, outTime, player);
}

struct Row {
  const char* name;
  bool misbehave;
};

class OutputCallbackRealTime : public NullAudioDeviceTest,
                               public ::testing::WithParamInterface<Row> {};

TEST_P(OutputCallbackRealTime, NoAllocationOrBlockingCallWhileTheInterfaceEdits) {
  AudioNullDeviceConfig config;
  config.name = "Watched";
  config.bufferFrames = 256;
  const AudioDeviceID device = Add(config);
  mixing_test::UseDevice(48000, 2, 256, "Watched");
  unsigned long frames = 256;
  MECoreAudioPlayer player(device, &frames);
  ASSERT_TRUE(player.GetSetupError().IsOK());

  MixingDoc doc;
  doc.fMisbehave = GetParam().misbehave;
  CountingListener endOfDocument;
  doc.fBroadcaster.Subscribe(&endOfDocument);
  // The VAO index itself travels in the pointer argument; it is not an address, and index 0
  // arrives as a null pointer.
  for (long v = 0; v < kStereoVAOs; ++v)
    doc.fBroadcaster.Notify(kVostNotifyStereoVAORoutingChanged, reinterpret_cast<void*>(v));
  for (long v = 0; v < kMonoVAOs; ++v)
    doc.fBroadcaster.Notify(kVostNotifyMonoVAORoutingChanged, reinterpret_cast<void*>(v));
  std::atomic<bool> stopFeeder{false};
  // Drains the read requests until a wait fails or a null first word arrives. The loop body is
  // empty because taking the request off the queue is all that is wanted.
  std::thread feeder([&] {
    void* words[4];
    while (doc.fRequests.Wait(&words[0], &words[1], &words[2], &words[3]) == 0 && words[0] != nullptr) {
    }
    stopFeeder = true;
  });
  TVostMediaEngine::AddDoc(&doc);
  // The counters are shared by the whole process, so they are cleared before the device starts, or
  // an earlier row's counts would show up in this one.
  rt_watch::Reset();
  ASSERT_EQ(AudioHardware::AddIOProc(device, WatchedOutputProc, &player), kAudioStatusOK);
  ASSERT_EQ(AudioHardware::StartDevice(device, WatchedOutputProc), kAudioStatusOK);

  // The edits go on for a while and until the device has played enough blocks to tell; a
  // machine too loaded to play them in minutes fails below on the count.
  const auto start = std::chrono::steady_clock::now();
  // More than 20 blocks bring only two notifications for certain (blocks 8 and 16), so asking for
  // a third makes the run last until about block 24.
  const auto enough = [&] {
    const auto now = std::chrono::steady_clock::now();
    if (now - start > 3min) return true;
    return now - start >= 400ms && doc.fBlocks > 20 && endOfDocument.fCount > 2;
  };
  // The values sweep their ranges as i grows: the panning runs from -1.0 at i = 0 to 1.0 at i = 20
  // and starts over. Each fifth pass solos a VAO and the others pass -1.
  for (int i = 0; !enough(); ++i) {
    const long v = i % kStereoVAOs;
    doc.fMix._SetStereoVAOFaderValue(v, float(i % 100), (i & 1) != 0);
    doc.fMix._SetStereoVAOPanning(v, float(i % 21 - 10) / 10.0f);
    doc.fMix._SetMonoVAOMute(i % kMonoVAOs, (i & 2) != 0);
    doc.fMix._SetStereoRAOMute(0, i % 7 == 0);
    doc.fMix._SetSoloedStereoVAO(i % 5 == 0 ? v : -1);
    doc.fMix._SetStereoRAOFaderValue(0, 60.0f + float(i % 20), true);
    {
      doc.LockWrite();
      doc.fMix._SetStereoVAOName(v, "edited");
      doc.UnlockWrite();
    }
    // Lives for one pass only, so it must be unsubscribed before it goes out of scope.
    CountingListener passing;
    doc.fBroadcaster.Subscribe(&passing);
    doc.fBroadcaster.Unsubscribe(&passing);
    // Alternates the buffer size under the running callback: 512 at i = 0, 256 at i = 50, 512 at i
    // = 100.
    if (i % 50 == 0) {
      mixing_test::UseDevice(48000, 2, i % 100 == 0 ? 512 : 256, "Watched");
      doc.fMix.InitCoreAudioDependentInfo();
    }
    std::this_thread::sleep_for(200us);
  }
  // The order matters: the callback is stopped before its document is taken away, and the null
  // request that ends the feeder is posted once the callback no longer posts any.
  AudioHardware::StopDevice(device, WatchedOutputProc);
  AudioHardware::RemoveIOProc(device, WatchedOutputProc);
  TVostMediaEngine::RemoveDoc(&doc);
  doc.fRequests.Notify(nullptr, nullptr, nullptr, nullptr);
  feeder.join();
  // The listener is declared after the document and so destroyed before it; it must not stay
  // subscribed.
  doc.fBroadcaster.Unsubscribe(&endOfDocument);

  const rt_watch::Counts counts = rt_watch::Total();
  EXPECT_GT(doc.fBlocks, 20);
  EXPECT_GT(endOfDocument.fCount, 2);
  // Without the control row, zero counts could also mean that nothing was being watched.
  if (GetParam().misbehave) {
    EXPECT_GT(counts.allocations, 0u);
    EXPECT_GT(counts.blockingCalls, 0u);
  } else {
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.blockingCalls, 0u);
  }
  EXPECT_TRUE(stopFeeder);
}

// The row's name becomes the end of the test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Rows, OutputCallbackRealTime,
                         ::testing::Values(Row{"MixingModelUnderEdits", false},
                                           Row{"ControlThatAllocatesAndLocks", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
