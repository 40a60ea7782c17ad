// The device cycle itself, driven by hand on the test's thread: splitting of long cycles,
// the floating-point mode of the cycle, Stop from inside a cycle, and the control calls
// racing each other.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Audio/AudioDevice.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace {

AudioDeviceDescription TwoChannels(uint32_t frames) {
  AudioDeviceDescription desc;
  desc.uid = "Manual";
  desc.name = "Manual";
  desc.outputChannels = 2;
  desc.sampleRate = 48000.0;
  desc.bufferFrames = frames;
  desc.minBufferFrames = 1;
  desc.maxBufferFrames = 8192;
  return desc;
}

// A backend whose cycles the test runs by hand; like a real one, it runs no cycle while
// its hardware is stopped, and StopHardware waits for a cycle in progress.
class ManualDevice final : public AudioDevice {
 public:
  explicit ManualDevice(uint32_t frames) : AudioDevice(7, TwoChannels(frames)) {}
  ~ManualDevice() override { StopAll(); }
  void Cycle(float* output, uint32_t frames) {
    std::lock_guard<std::mutex> guard(fHardwareMutex);
    if (fHardwareRunning)
      RunCycle(nullptr, output, frames);
  }

 protected:
  AudioStatus StartHardware() override {
    std::lock_guard<std::mutex> guard(fHardwareMutex);
    fHardwareRunning = true;
    return kAudioStatusOK;
  }
  void StopHardware() override {
    std::lock_guard<std::mutex> guard(fHardwareMutex);
    fHardwareRunning = false;
  }

 private:
  std::mutex fHardwareMutex;
  bool fHardwareRunning = false;
};

struct Recorder {
  std::vector<uint32_t> calls;
  float next = 0.0f;
  bool sawFlushModes = true;
  bool sawInsideCycle = true;
  ManualDevice* stopSelfOn = nullptr;
};

AudioStatus RecordProc(AudioDeviceID, const AudioTimeStamp*, const AudioBufferList*,
                       const AudioTimeStamp*, AudioBufferList* out, const AudioTimeStamp*,
                       void* client) {
  auto* rec = static_cast<Recorder*>(client);
  const uint32_t frames = out->buffers[0].dataByteSize / (2 * sizeof(float));
  rec->calls.push_back(frames);
  rec->sawInsideCycle = rec->sawInsideCycle && AudioDevice::IsInsideCycle();
  auto* samples = static_cast<float*>(out->buffers[0].data);
  for (uint32_t i = 0; i < frames; ++i) {
    samples[2 * i] = rec->next;
    samples[2 * i + 1] = -rec->next;
    rec->next += 1.0f;
  }
#if defined(__x86_64__) || defined(__i386__)
  const unsigned csr = _mm_getcsr();
  rec->sawFlushModes = rec->sawFlushModes && (csr & 0x8000) != 0 && (csr & 0x0040) != 0;
#endif
  if (rec->stopSelfOn != nullptr)
    rec->stopSelfOn->Stop(RecordProc);
  return kAudioStatusOK;
}

TEST(AudioDeviceCycle, ALongCycleReachesTheProcedureInNegotiatedPiecesWithContiguousOutput) {
  ManualDevice device(64);
  Recorder rec;
  ASSERT_EQ(device.AddIOProc(RecordProc, &rec), kAudioStatusOK);
  ASSERT_EQ(device.Start(RecordProc), kAudioStatusOK);
  std::vector<float> out(2 * 200, 99.0f);
  device.Cycle(out.data(), 200);
  EXPECT_EQ(rec.calls, (std::vector<uint32_t>{64, 64, 64, 8}));
  for (uint32_t i = 0; i < 200; ++i) {
    ASSERT_EQ(out[2 * i], float(i)) << i;
    ASSERT_EQ(out[2 * i + 1], -float(i)) << i;
  }
  EXPECT_EQ(device.SplitCycles(), 1u);
  device.Cycle(out.data(), 64);
  EXPECT_EQ(rec.calls.size(), 5u);
  EXPECT_EQ(device.SplitCycles(), 1u);
}

TEST(AudioDeviceCycle, ProceduresRunWithFlushToZeroAndTheModeIsRestoredAfter) {
  ManualDevice device(32);
  Recorder rec;
  ASSERT_EQ(device.AddIOProc(RecordProc, &rec), kAudioStatusOK);
  ASSERT_EQ(device.Start(RecordProc), kAudioStatusOK);
#if defined(__x86_64__) || defined(__i386__)
  const unsigned before = _mm_getcsr();
#endif
  std::vector<float> out(64);
  device.Cycle(out.data(), 32);
  EXPECT_TRUE(rec.sawFlushModes);
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_EQ(_mm_getcsr(), before);
#endif
  // The thread knows it is inside a cycle only while it is.
  EXPECT_TRUE(rec.sawInsideCycle);
  EXPECT_FALSE(AudioDevice::IsInsideCycle());
}

// Before, a procedure that stopped itself waited for its own cycle to leave, for ever.
TEST(AudioDeviceCycle, StopFromInsideTheCycleReturnsAndTheProcedureIsNotCalledAgain) {
  ManualDevice device(32);
  Recorder rec;
  rec.stopSelfOn = &device;
  ASSERT_EQ(device.AddIOProc(RecordProc, &rec), kAudioStatusOK);
  ASSERT_EQ(device.Start(RecordProc), kAudioStatusOK);
  std::vector<float> out(64);
  device.Cycle(out.data(), 32);
  EXPECT_EQ(rec.calls.size(), 1u);
  EXPECT_FALSE(device.IsProcRunning(RecordProc));
  device.Cycle(out.data(), 32);
  EXPECT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(device.RemoveIOProc(RecordProc), kAudioStatusOK);
}

AudioStatus SilentProc(AudioDeviceID, const AudioTimeStamp*, const AudioBufferList*,
                       const AudioTimeStamp*, AudioBufferList*, const AudioTimeStamp*, void*) {
  return kAudioStatusOK;
}

// A Start on one thread racing a RemoveIOProc on another once could leave a slot marked
// started with no procedure: the device then counted as running for ever.
TEST(AudioDeviceCycle, StartRacingRemoveNeverLeavesAStartedSlotWithoutProcedure) {
  ManualDevice device(32);
  std::atomic<bool> stop{false};
  auto start = [&] {
    while (!stop)
      device.Start(SilentProc);
  };
  std::thread starter(start);
  std::thread secondStarter(start);
  std::thread cycler([&] {
    std::vector<float> out(64);
    while (!stop)
      device.Cycle(out.data(), 32);
  });
  bool stuck = false;
  for (int i = 0; i < 5000 && !stuck; ++i) {
    device.AddIOProc(SilentProc, nullptr);
    device.RemoveIOProc(SilentProc);
    stuck = device.IsRunning() && !device.IsProcRunning(SilentProc);
  }
  stop = true;
  starter.join();
  secondStarter.join();
  EXPECT_FALSE(stuck);
  cycler.join();
  device.RemoveIOProc(SilentProc);
  EXPECT_FALSE(device.IsRunning());
}

TEST(AudioDeviceCycle, RaisingTheIOThreadPriorityFallsBackQuietly) {
  std::thread io([] {
    AudioDevice::RaiseIOThreadPriority();
    AudioDevice::RaiseIOThreadPriority();
    int policy = -1;
    sched_param param{};
    ASSERT_EQ(pthread_getschedparam(pthread_self(), &policy, &param), 0);
    EXPECT_TRUE(policy == SCHED_OTHER || policy == SCHED_FIFO) << policy;
  });
  io.join();
}

}  // namespace
