// The engine facade on null devices: its lifecycle, the player it keeps, device changes
// while documents play, the document array, the synchronisation thread, and the plug-in
// host and media-file handlers it starts with.
#include "Source/Vost/TVostMediaEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "MEOutputTestSupport.h"
#include "Source/QUEX/TQUEXHost.h"
#include "Source/QUEX/VQUEXPluginClass.h"
#include "Source/QUEX/VQUEXPluginSet.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/VostNotifications.h"
#include "Source/Vost/_ME/MEDocPlayer.h"
#include "Source/Vost/_ME/MEWSObjAudioPlayer.h"
#include "Source/Vost/_ME/MEApplicationServices.h"
#include "Source/Vost/_ME/MECoreAudioPlayer.h"
#include "Zz/ZzSplitTask.h"
#include "support/NullAudioDeviceTest.h"

namespace {

using output_test::ConstantDoc;
using namespace std::chrono_literals;

// Subscribed to the services object, it counts synchronisation ticks. The code test matters
// because the same broadcaster also announces device changes, which would otherwise inflate the
// count.
class TickCounter : public ZzListener {
 public:
  void NotificationReceived(ZzBroadcaster*, unsigned long code, void*) override {
    if (code == kVostNotifySyncTick)
      fTicks.fetch_add(1);
  }
  // Atomic because ticks arrive on the synchronisation thread while the test thread polls the
  // value.
  std::atomic<int> fTicks{0};
};

// Plays two parts for the fixture: the services handed to Initialize, and the broadcaster on which
// the tests subscribe to hear the engine's notifications.
class Services : public MEApplicationServices {
 public:
  void ComplainAboutMissingAudioPlugin(VQUEXPluginClassSig) override {}
};

// Polls about once a millisecond and gives up after ten seconds, so a condition that never comes
// true fails the test instead of hanging it. The steady clock keeps the deadline unaffected by
// changes to the system time.
bool WaitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  // Asked once more after the loop, so a condition that comes true right at the deadline still
  // counts. The predicate can therefore run again after returning true and must be repeatable.
  return done();
}

class TVostMediaEngineTest : public NullAudioDeviceTest {
 protected:
  // The minimum and maximum bound the buffer size a caller can get. Equal values pin it: with 256,
  // 256, 256 a request for 1000 frames comes back as 256.
  AudioDeviceID Device(const char* name, uint32_t frames, uint32_t minFrames, uint32_t maxFrames,
                       uint32_t channels = 2) {
    AudioNullDeviceConfig config;
    config.name = name;
    config.outputChannels = channels;
    config.bufferFrames = frames;
    config.minBufferFrames = minFrames;
    config.maxBufferFrames = maxFrames;
    return Add(config);
  }
  // The engine goes down first, while the services object and the null devices still exist. The
  // services pointer is then cleared because fServices dies with the fixture. Deinitialize must
  // accept being called again, since a test may already have called it.
  void TearDown() override {
    TVostMediaEngine::Deinitialize();
    TVostMediaEngine::SetApplicationServices(nullptr);
    NullAudioDeviceTest::TearDown();
  }
  Services fServices;
};

TEST_F(TVostMediaEngineTest, InitializeProbesTheDeviceAndStartsNoCallback) {
  const AudioDeviceID device = Device("Fixed", 256, 256, 256);
  // An in-out value: the size asked for goes in and the size granted comes back. 1000 lies outside
  // the device's range, so the check for 256 shows that the value was really written.
  unsigned long frames = 1000;
  EXPECT_TRUE(TVostMediaEngine::Initialize(&fServices, device, &frames).IsOK());
  EXPECT_EQ(frames, 256u);
  EXPECT_TRUE(TVostMediaEngine::IsAlive());
  EXPECT_EQ(TVostMediaEngine::CoreAudioPlayer(), nullptr);
  // Starts as true so that a query which leaves the variable untouched fails the check below.
  bool running = true;
  AudioHardware::IsRunning(device, running);
  EXPECT_FALSE(running);
  const TVostOutputDeviceInfo info = TVostMediaEngine::OutputDeviceInfo();
  EXPECT_EQ(info.bufferFrames, 256u);
  EXPECT_EQ(info.outputChannels, 2u);
  EXPECT_EQ(info.frameRate, 48000u);
  EXPECT_EQ(info.shortName, "Fixed");
  TVostMediaEngine::Deinitialize();
  EXPECT_FALSE(TVostMediaEngine::IsAlive());
}

TEST_F(TVostMediaEngineTest, InitializeBringsTheBuiltinEffectsAndTheMediaFileHandlers) {
  const AudioDeviceID device = Device("Fixed", 256, 256, 256);
  unsigned long frames = 256;
  ASSERT_TRUE(TVostMediaEngine::Initialize(&fServices, device, &frames).IsOK());
  TQUEXHost* host = TVostMediaEngine::QUEXHost();
  ASSERT_NE(host, nullptr);
  ASSERT_EQ(host->GetNbPluginSets(), 1);
  VQUEXPluginSet* builtins = host->GetPluginSet(0);
  EXPECT_EQ(builtins->GetNbPluginClasses(), 45);
  EXPECT_STREQ(builtins->GetPluginClass(9)->GetPluginName(), "Echo");
  // Looking a class up by its own signature must lead back to the same object, which ties the
  // host's lookup to the contents of the set.
  EXPECT_EQ(host->GetAudioPluginClassFromSig(builtins->GetPluginClass(9)->GetSig()),
            builtins->GetPluginClass(9));

  ASSERT_GE(TVostMediaEngine::GetMediaFileHandlerCount(), 1);
  std::vector<std::string> extensions;
  for (long i = 0; i < TVostMediaEngine::GetSupportedExtensionsCount(); ++i) {
    extensions.emplace_back(TVostMediaEngine::GetSupportedExtension(i));
  }
  EXPECT_NE(std::find(extensions.begin(), extensions.end(), "wav"), extensions.end());

  // A second start registers nothing twice and keeps one host.
  const long handlers = TVostMediaEngine::GetMediaFileHandlerCount();
  TVostMediaEngine::Deinitialize();
  EXPECT_EQ(TVostMediaEngine::QUEXHost(), nullptr);
  ASSERT_TRUE(TVostMediaEngine::Initialize(&fServices, device, &frames).IsOK());
  EXPECT_EQ(TVostMediaEngine::GetMediaFileHandlerCount(), handlers);
  EXPECT_EQ(TVostMediaEngine::QUEXHost()->GetNbPluginSets(), 1);
}

// Here the player is started by an explicit check before any document is added. The pointer is
// kept so that later checks and additions can be shown to reuse it.
TEST_F(TVostMediaEngineTest, TheFirstCheckStartsOnePlayerThatOutlivesTheDocuments) {
  const AudioDeviceID device = Device("Main", 128, 32, 4096);
  unsigned long frames = 128;
  ASSERT_TRUE(TVostMediaEngine::Initialize(&fServices, device, &frames).IsOK());
  ConstantDoc a(0.25f);
  ConstantDoc b(0.25f);
  ASSERT_TRUE(TVostMediaEngine::CheckForCoreAudioPlayer().IsOK());
  TVostMediaEngine::AddDoc(&a);
  MECoreAudioPlayer* player = TVostMediaEngine::CoreAudioPlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(TVostMediaEngine::CheckForCoreAudioPlayer().IsOK());
  TVostMediaEngine::AddDoc(&b);
  EXPECT_EQ(TVostMediaEngine::CoreAudioPlayer(), player);
  EXPECT_EQ(TVostMediaEngine::GetNbDocs(), 2);
  EXPECT_EQ(TVostMediaEngine::GetDoc(1), &b);
  EXPECT_TRUE(WaitFor([&] { return a.fBlocks > 2 && b.fBlocks > 2; }));
  TVostMediaEngine::RemoveDoc(&a);
  TVostMediaEngine::RemoveDoc(&b);
  // Removing a document that has already left the array must do no harm.
  TVostMediaEngine::RemoveDoc(&b);
  // Read after RemoveDoc has returned. The equality at the end holds only if no callback renders
  // the document from that point on.
  const uint64_t blocksAfterRemoval = a.fBlocks;
  const uint64_t callbacks = player->GetCallbackCount();
  // Waits for at least four further callbacks with no document left, which proves the player still
  // runs and gives a late render of the removed document time to show.
  EXPECT_TRUE(WaitFor([&] { return player->GetCallbackCount() > callbacks + 3; }));
  EXPECT_EQ(a.fBlocks, blocksAfterRemoval);
}

TEST_F(TVostMediaEngineTest, AFailingDeviceIsReportedAndLeavesNoPlayer) {
  AudioNullDeviceConfig config;
  config.name = "Integer";
  config.formatFlags = kAudioStreamFlagSignedInteger;
  config.bitsPerChannel = 16;
  const AudioDeviceID bad = Add(config);
  unsigned long frames = 512;
  EXPECT_EQ(TVostMediaEngine::Initialize(&fServices, bad, &frames).code,
            kCoreAudioDeviceNotUsingLinearPCMError);
  // The later check must give the same error as Initialize, not success with a null player.
  EXPECT_EQ(TVostMediaEngine::CheckForCoreAudioPlayer().code, kCoreAudioDeviceNotUsingLinearPCMError);
  EXPECT_EQ(TVostMediaEngine::CoreAudioPlayer(), nullptr);
  EXPECT_EQ(TVostMediaEngine::ChangeOutputDevice(424242, &frames).code, kCoreAudioError);
  EXPECT_EQ(TVostMediaEngine::CoreAudioPlayer(), nullptr);
}

// What a listener of 1988 sees when it hears it: the thread, and the player then current.
class DeviceChangeListener : public ZzListener {
 public:
  // A snapshot taken during the notification. The device is read there, while the player is
  // current; afterwards the pointer is good for comparison, as a later change may replace the
  // player.
  struct Heard {
    std::thread::id thread;
    MECoreAudioPlayer* player;
    uint32_t device;
  };
  void NotificationReceived(ZzBroadcaster*, unsigned long code, void*) override {
    if (code != kVostNotifyOutputDeviceChanged)
      return;  // the synchronisation tick, from its own thread
    MECoreAudioPlayer* player = TVostMediaEngine::CoreAudioPlayer();
    fHeard.push_back({std::this_thread::get_id(), player, player != nullptr ? player->GetDeviceID() : 0u});
  }
  // Needs no lock: ticks return before reaching it, and the announcements are expected on the
  // thread that reads it.
  std::vector<Heard> fHeard;
};

TEST_F(TVostMediaEngineTest, EveryDeviceChangeIsAnnouncedOnceOnTheCallingThread) {
  const AudioDeviceID good = Device("Good", 128, 32, 4096);
  const AudioDeviceID other = Device("Other", 256, 32, 4096);
  AudioNullDeviceConfig integer;
  integer.name = "Integer";
  integer.formatFlags = kAudioStreamFlagSignedInteger;
  integer.bitsPerChannel = 16;
  const AudioDeviceID bad = Add(integer);
  unsigned long frames = 128;
  ASSERT_TRUE(TVostMediaEngine::Initialize(&fServices, good, &frames).IsOK());
  DeviceChangeListener listener;
  fServices.Subscribe(&listener);
  struct Case {
    const char* name;
    AudioDeviceID device;  // 0: a forced restart on the current device
    bool works;
    unsigned long frames;  // asked for; a forced restart asks for what the last change got
  };
  // The order of the rows matters. The working device after the two failures shows that the engine
  // recovers, and the last row restarts whatever the row before it selected, with its 256 frames.
  const Case cases[] = {
      {"a working device", good, true, 128},
      {"another working device", other, true, 512},
      {"a device that is not float", bad, false, 128},
      {"a device that does not exist", 424242, false, 128},
      {"back to a working device", good, true, 256},
      {"a forced restart", 0, true, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    listener.fHeard.clear();
    // A copy, because the call takes a pointer it may write through and the table is const.
    unsigned long wanted = c.frames;
    const VostErr err = c.device == 0 ? TVostMediaEngine::ForceRestartOutputDevice()
                                      : TVostMediaEngine::ChangeOutputDevice(c.device, &wanted);
    EXPECT_EQ(err.IsOK(), c.works);
    if (c.works)
      EXPECT_EQ(TVostMediaEngine::OutputDeviceInfo().bufferFrames, c.frames);
    // An assertion rather than an expectation, since the lines below index the first entry.
    ASSERT_EQ(listener.fHeard.size(), 1u);
    EXPECT_EQ(listener.fHeard[0].thread, std::this_thread::get_id());
    EXPECT_EQ(listener.fHeard[0].player, TVostMediaEngine::CoreAudioPlayer());
    if (c.works) {
      ASSERT_NE(listener.fHeard[0].player, nullptr);
      // The restart row expects the good device because the previous row switched back to it.
      EXPECT_EQ(listener.fHeard[0].device, c.device == 0 ? good : c.device);
    } else {
      // A failed change is announced too, and by then the old player is already gone.
      EXPECT_EQ(listener.fHeard[0].player, nullptr);
    }
  }
  // The listener is a local and ends before TearDown shuts the engine down, so it must leave the
  // broadcaster here.
  fServices.Unsubscribe(&listener);
}

// The documents keep playing across device changes while the interface thread writes
// them; run under the sanitizers, a callback touching a freed player or buffer shows.
TEST_F(TVostMediaEngineTest, DeviceChangesWhilePlayingReplaceThePlayerCleanly) {
  const AudioDeviceID first = Device("First", 64, 32, 4096);
  // Four channels against two, and a different buffer size, so that a switch changes the shape of
  // the output buffers as well as the device.
  const AudioDeviceID second = Device("Second", 256, 32, 4096, 4);
  unsigned long frames = 64;
  ASSERT_TRUE(TVostMediaEngine::Initialize(&fServices, first, &frames).IsOK());
  ConstantDoc doc(0.5f);
  TVostMediaEngine::AddDoc(&doc);
  ASSERT_TRUE(TVostMediaEngine::CheckForCoreAudioPlayer().IsOK());
  std::atomic<bool> stop{false};
  // Takes and releases the document's write lock about every 100 microseconds, so that device
  // changes and rendering meet a contended lock.
  std::thread editor([&] {
    while (!stop) {
      doc.fLock.LockWrite();
      doc.fLock.UnlockWrite();
      std::this_thread::sleep_for(100us);
    }
  });
  // Even passes go to the second device with 256 frames, odd ones to the first with 64. The sixth
  // pass, i = 5, therefore ends on the first device.
  for (int i = 0; i < 6; ++i) {
    unsigned long wanted = i % 2 == 0 ? 256 : 64;
    const AudioDeviceID next = i % 2 == 0 ? second : first;
    ASSERT_TRUE(TVostMediaEngine::ChangeOutputDevice(next, &wanted).IsOK());
    const TVostOutputDeviceInfo info = TVostMediaEngine::OutputDeviceInfo();
    EXPECT_EQ(info.outputChannels, i % 2 == 0 ? 4u : 2u);
    // Taken after the change, so the wait needs at least three blocks rendered since then.
    const uint64_t before = doc.fBlocks;
    EXPECT_TRUE(WaitFor([&] { return doc.fBlocks > before + 2; }));
  }
  ASSERT_TRUE(TVostMediaEngine::ForceRestartOutputDevice().IsOK());
  // The thread holds references to the flag and the document, so it is joined before either goes
  // out of scope.
  stop = true;
  editor.join();
  // The last pass chose the two-channel device and the forced restart stays on it.
  EXPECT_EQ(doc.fChannels, 2u);
  // Six changes and one forced restart make seven; the lower bound leaves room for the first start
  // of the player.
  EXPECT_GE(doc.fDeviceChanges, 7);
  TVostMediaEngine::RemoveDoc(&doc);
}

// The output starts with the first document once the engine is up, and the document takes
// the device's rate: its player's position then moves while it plays. Before the engine is
// up a document opens no device.
TEST_F(TVostMediaEngineTest, TheFirstDocumentStartsTheOutputAndPlaysAtTheDevicesRate) {
  AudioNullDeviceConfig config;
  config.name = "Slow";
  // Differs from the 48000 that the other devices report, so a document that ignored the device's
  // rate would fail.
  config.sampleRate = 44100.0;
  config.bufferFrames = 256;
  const AudioDeviceID device = Add(config);
  {
    TVostDoc before(nullptr, true, 0);
    EXPECT_EQ(TVostMediaEngine::CoreAudioPlayer(), nullptr);
  }
  unsigned long frames = 256;
  ASSERT_TRUE(TVostMediaEngine::Initialize(&fServices, device, &frames).IsOK());
  ASSERT_EQ(TVostMediaEngine::CoreAudioPlayer(), nullptr);
  TVostDoc doc(nullptr, true, 0);
  // No explicit check was made, so the document's constructor must have started the player.
  ASSERT_NE(TVostMediaEngine::CoreAudioPlayer(), nullptr);
  EXPECT_EQ(doc.GetAudioFrameRate(), 44100u);
  MEWSObjAudioPlayer* player = doc.GetDocPlayer()->GetPlayer(0);
  player->Seek(0);
  player->Play();
  EXPECT_TRUE(WaitFor([&] { return player->GetPlayPos() >= 2048; }));
  player->Stop();
}

TEST_F(TVostMediaEngineTest, TheSynchronisationThreadTicksAndStopsPromptly) {
  TickCounter ticks;
  // Subscribed before Initialize, which starts the ticking without any further call.
  fServices.Subscribe(&ticks);
  const AudioDeviceID device = Device("Clock", 128, 32, 4096);
  unsigned long frames = 128;
  ASSERT_TRUE(TVostMediaEngine::Initialize(&fServices, device, &frames).IsOK());
  EXPECT_TRUE(WaitFor([&] { return ticks.fTicks >= 3; }));
  TVostMediaEngine::DestroyAudioVideoSyncThread();
  const int atStop = ticks.fTicks;
  std::this_thread::sleep_for(120ms);
  // Allows for one tick already under way when the count was read; a thread still running would be
  // expected to add more during the 120 milliseconds.
  EXPECT_LE(ticks.fTicks, atStop + 1);
  fServices.Unsubscribe(&ticks);
}

class StepTask : public ZzSplitTask {
 public:
  StepTask(float start, float step, bool fail, int* steps, bool* deleted)
      : fStep(step), fFail(fail), fSteps(steps), fDeleted(deleted) {
    SetProgress(start);
  }
  // Reports through a flag owned by the test, because the task itself is gone when the test looks.
  ~StepTask() override { *fDeleted = true; }
  VostErr PerformNextBit() override {
    ++*fSteps;
    SetProgress(GetProgress() + fStep);
    // A failure is returned after the step has been counted and the progress moved.
    return fFail ? VostErr{kVostErrUnknown, 0} : VostErr{};
  }
  const char* GetDesc() const override { return "step"; }
  float fStep;
  bool fFail;
  int* fSteps;
  bool* fDeleted;
};

struct BlindCase {
  float start;
  float step;
  bool fail;
  int steps;
};

// Uses no fixture: the call works without Initialize or a device.
TEST(TVostMediaEngineTasks, BlindExecutionRunsToTheEndAtLeastOnceThenDeletes) {
  // From 0 in quarters, which a float holds exactly, progress reaches 1 after four steps. A task
  // that starts at 1 still gets one step. The failing one makes no progress, so its error is what
  // ends the loop.
  const BlindCase cases[] = {{0.0f, 0.25f, false, 4}, {1.0f, 0.25f, false, 1}, {0.0f, 0.0f, true, 1}};
  for (const BlindCase& c : cases) {
    int steps = 0;
    bool deleted = false;
    // Ownership passes to the call, so the test must not delete the task.
    TVostMediaEngine::BlindlyExecuteAndDeleteSplitTask(new StepTask(c.start, c.step, c.fail, &steps, &deleted));
    EXPECT_EQ(steps, c.steps) << c.start;
    EXPECT_TRUE(deleted);
  }
}

}  // namespace
