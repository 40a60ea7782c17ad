/*
 * Checks the audio hardware calls against simulated devices, so no sound card is needed. A test
 * describes a device in a config, plugs it in and works on the ID it gets back. The tests that
 * move audio follow one order: add a procedure, start it, wait for cycles, stop it, and only then
 * compare the totals the probe has gathered, since they keep changing while the device runs. The
 * others cover lookup, defaults, formats, buffer limits and refused calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "AudioProbe.h"
#include "Platform/Audio/AudioHardware.h"
#include "support/NullAudioDeviceTest.h"

namespace {

using AudioHardwareNullDeviceTest = NullAudioDeviceTest;

TEST_F(AudioHardwareNullDeviceTest, BuiltInDeviceIsListedAndIsTheDefaultBothWays) {
  std::vector<AudioDeviceID> devices;
  ASSERT_EQ(AudioHardware::GetDeviceList(devices), kAudioStatusOK);
  const AudioDeviceID builtIn = AudioHardware::BuiltInNullDevice();
  EXPECT_NE(builtIn, 0u);
  EXPECT_NE(std::find(devices.begin(), devices.end(), builtIn), devices.end());
  AudioDeviceID out = 0;
  AudioDeviceID in = 0;
  EXPECT_EQ(AudioHardware::GetDefaultOutputDevice(out), kAudioStatusOK);
  EXPECT_EQ(AudioHardware::GetDefaultInputDevice(in), kAudioStatusOK);
  EXPECT_EQ(out, builtIn);
  EXPECT_EQ(in, builtIn);
  std::string uid;
  std::string name;
  EXPECT_EQ(AudioHardware::GetDeviceUID(builtIn, uid), kAudioStatusOK);
  EXPECT_EQ(AudioHardware::GetDeviceName(builtIn, name), kAudioStatusOK);
  EXPECT_EQ(uid, "Null:Null Audio Device");
  EXPECT_EQ(name, "Null Audio Device");
}

TEST_F(AudioHardwareNullDeviceTest, UIDFindsPluggedDeviceOnlyAndIdComesBackWhenReplugged) {
  AudioNullDeviceConfig config;
  config.name = "Desk Interface";
  const AudioDeviceID id = AudioHardware::AddNullDevice(config);
  AudioDeviceID found = 0;
  EXPECT_EQ(AudioHardware::GetDeviceForUID("Null:Desk Interface", found), kAudioStatusOK);
  EXPECT_EQ(found, id);
  EXPECT_NE(AudioHardware::GetDeviceForUID("Null:Nowhere", found), kAudioStatusOK);
  // The lookup before this one left a valid ID in found, so this shows that a failed lookup writes
  // 0 instead of leaving the old ID.
  EXPECT_EQ(found, 0u);

  ASSERT_EQ(AudioHardware::RemoveNullDevice(id), kAudioStatusOK);
  EXPECT_NE(AudioHardware::GetDeviceForUID("Null:Desk Interface", found), kAudioStatusOK);
  EXPECT_EQ(found, 0u);
  std::string name;
  EXPECT_EQ(AudioHardware::GetDeviceName(id, name), kAudioStatusBadDevice);

  const AudioDeviceID again = Add(config);
  // The same name brings back the same ID, so an ID kept from before the unplugging is valid
  // again.
  EXPECT_EQ(again, id);
}

TEST_F(AudioHardwareNullDeviceTest, SameNameTwiceGetsDistinctUIDs) {
  AudioNullDeviceConfig config;
  config.name = "Twin";
  const AudioDeviceID a = Add(config);
  // The first device is still plugged in here, so a UID built from the name alone, like "Null:Desk
  // Interface" above, would clash.
  const AudioDeviceID b = Add(config);
  std::string uidA;
  std::string uidB;
  AudioHardware::GetDeviceUID(a, uidA);
  AudioHardware::GetDeviceUID(b, uidB);
  EXPECT_NE(a, b);
  EXPECT_NE(uidA, uidB);
}

TEST_F(AudioHardwareNullDeviceTest, DefaultFollowsTheChosenDeviceAndFallsBackWhenItLeaves) {
  AudioNullDeviceConfig outOnly;
  outOnly.name = "Speakers";
  outOnly.inputChannels = 0;
  const AudioDeviceID speakers = AudioHardware::AddNullDevice(outOnly);
  ASSERT_EQ(AudioHardware::SetDefaultOutputDevice(speakers), kAudioStatusOK);
  AudioDeviceID out = 0;
  AudioHardware::GetDefaultOutputDevice(out);
  EXPECT_EQ(out, speakers);
  // A device without inputs cannot be the default input.
  AudioHardware::SetDefaultInputDevice(speakers);
  // The result of the set call is not checked; what counts is that the default input is still the
  // built-in device.
  AudioDeviceID in = 0;
  AudioHardware::GetDefaultInputDevice(in);
  EXPECT_EQ(in, AudioHardware::BuiltInNullDevice());

  // Unplugging the chosen device is enough to bring the default back; no further set call is made.
  AudioHardware::RemoveNullDevice(speakers);
  AudioHardware::GetDefaultOutputDevice(out);
  EXPECT_EQ(out, AudioHardware::BuiltInNullDevice());
}

TEST_F(AudioHardwareNullDeviceTest, PropertiesDescribeInterleavedFloatStreamsPerSide) {
  AudioNullDeviceConfig config;
  config.name = "Six Out";
  config.inputChannels = 0;
  config.outputChannels = 6;
  config.sampleRate = 44100.0;
  config.bufferFrames = 256;
  const AudioDeviceID id = Add(config);

  AudioStreamBasicDescription format;
  ASSERT_EQ(AudioHardware::GetStreamFormat(id, false, format), kAudioStatusOK);
  EXPECT_EQ(format.sampleRate, 44100.0);
  EXPECT_EQ(format.formatID, kAudioStreamFormatLinearPCM);
  EXPECT_TRUE(format.formatFlags & kAudioStreamFlagFloat);
  EXPECT_EQ(format.channelsPerFrame, 6u);
  // Six channels of 4-byte floats make 24 bytes a frame, so the 256-frame buffer checked below
  // holds 6144 bytes.
  EXPECT_EQ(format.bytesPerFrame, 24u);
  EXPECT_EQ(format.bitsPerChannel, 32u);
  // For a side without channels the format call fails, while the stream configuration call below
  // succeeds with an empty list.
  EXPECT_NE(AudioHardware::GetStreamFormat(id, true, format), kAudioStatusOK);

  std::vector<uint32_t> streams;
  EXPECT_EQ(AudioHardware::GetStreamConfiguration(id, false, streams), kAudioStatusOK);
  EXPECT_EQ(streams, std::vector<uint32_t>{6});
  // The vector still holds the output side's {6}, so the call has to clear it and not just add
  // nothing.
  EXPECT_EQ(AudioHardware::GetStreamConfiguration(id, true, streams), kAudioStatusOK);
  EXPECT_TRUE(streams.empty());

  uint32_t bytes = 0;
  EXPECT_EQ(AudioHardware::GetBufferByteSize(id, false, bytes), kAudioStatusOK);
  EXPECT_EQ(bytes, 256u * 24u);
  double rate = 0;
  EXPECT_EQ(AudioHardware::GetNominalSampleRate(id, rate), kAudioStatusOK);
  EXPECT_EQ(rate, 44100.0);
}

TEST_F(AudioHardwareNullDeviceTest, BufferSizeIsBroughtIntoTheDeviceRange) {
  // Sizes are in frames. A request inside the range is kept as it is, even an uneven 500; one
  // outside moves to the nearer end, so 16 becomes 64 and 100000 becomes 4096.
  struct Case {
    uint32_t min, max, asked, expected;
  };
  const Case cases[] = {
      {512, 512, 500, 512},  // a device that takes only 512
      {64, 4096, 500, 500},
      {64, 4096, 16, 64},
      {64, 4096, 100000, 4096},
  };
  for (const Case& c : cases) {
    AudioNullDeviceConfig config;
    config.name = "Range";
    config.minBufferFrames = c.min;
    config.maxBufferFrames = c.max;
    const AudioDeviceID id = Add(config);
    // Being adjusted is not an error: the call reports success and the caller has to read the size
    // back to learn what it got.
    EXPECT_EQ(AudioHardware::SetBufferFrameSize(id, c.asked), kAudioStatusOK);
    uint32_t frames = 0;
    AudioHardware::GetBufferFrameSize(id, frames);
    EXPECT_EQ(frames, c.expected) << "range " << c.min << ".." << c.max << " asked " << c.asked;
    uint32_t lo = 0;
    uint32_t hi = 0;
    AudioHardware::GetBufferFrameSizeRange(id, lo, hi);
    EXPECT_EQ(lo, c.min);
    EXPECT_EQ(hi, c.max);
  }
}

TEST_F(AudioHardwareNullDeviceTest, DeliversFramesAtTheNominalRate) {
  AudioNullDeviceConfig config;
  config.name = "Clocked";
  config.sampleRate = 48000.0;
  config.bufferFrames = 256;
  const AudioDeviceID id = Add(config);
  AudioProbe probe;
  ASSERT_EQ(AudioHardware::AddIOProc(id, AudioProbe::Proc, &probe), kAudioStatusOK);
  ASSERT_EQ(AudioHardware::StartDevice(id, AudioProbe::Proc), kAudioStatusOK);
  // Waiting for the first callback keeps the device's start-up time out of the sleep below.
  ASSERT_TRUE(probe.WaitForCycles(1));
  // At 48000 / 256 = 187.5 cycles a second, 400 ms gives about 75 cycles, far more than the ten
  // required below.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  AudioHardware::StopDevice(id, AudioProbe::Proc);
  AudioHardware::RemoveIOProc(id, AudioProbe::Proc);
  // Timed from the first callback, whatever the device took to start: the cycles after the
  // first delivered their frames between the first call and the last.
  const uint64_t cycles = probe.cycles.load();
  // Also protects the division: with a single cycle the first and last call times would be the
  // same.
  ASSERT_GE(cycles, 10u);
  const double seconds = double(probe.lastCallNs.load() - probe.firstCallNs.load()) * 1e-9;
  // For example, 76 calls span 75 intervals: 75 * 256 = 19200 frames in 0.4 s is 48000 a second.
  // The tolerance of a tenth accepts 43200 to 52800.
  const double rate = double((cycles - 1) * 256) / seconds;
  EXPECT_NEAR(rate, 48000.0, 48000.0 * 0.1);
  EXPECT_EQ(probe.frames.load(), probe.cycles.load() * 256);
  EXPECT_EQ(probe.inputFrames.load(), probe.frames.load());
}

TEST_F(AudioHardwareNullDeviceTest, HandsWhatWasPlayedToTheTestAndFeedsItsInputSignal) {
  AudioNullDeviceConfig config;
  config.name = "Capture";
  config.outputChannels = 2;
  config.bufferFrames = 64;
  // Not a multiple of the 64-frame buffer, so the capture fills up inside the fourth cycle: three
  // cycles give 192 frames and the last 8 come from the next.
  config.captureFrames = 200;
  config.inputSignal = {0.25f, -0.25f};
  const AudioDeviceID id = Add(config);
  AudioProbe probe;
  AudioHardware::AddIOProc(id, AudioProbe::Proc, &probe);
  AudioHardware::StartDevice(id, AudioProbe::Proc);
  // Five cycles play 320 frames, which overruns the capture by at least 120 and keeps the unsigned
  // subtraction below from wrapping.
  ASSERT_TRUE(probe.WaitForCycles(5));
  AudioHardware::StopDevice(id, AudioProbe::Proc);
  AudioHardware::RemoveIOProc(id, AudioProbe::Proc);

  std::vector<float> played;
  size_t lost = 0;
  ASSERT_EQ(AudioHardware::TakeCapturedFrames(id, played, &lost), kAudioStatusOK);
  ASSERT_EQ(played.size(), 400u);  // the capture keeps its first 200 frames
  // Lost: every frame played past the capture. The device may play whole cycles of silence
  // between the proc's stop and the clock's halt; those are played and lost as well.
  const size_t probeLost = probe.frames.load() - 200;
  EXPECT_GE(lost, probeLost);
  // Any surplus must be whole 64-frame cycles; another remainder would mean frames were miscounted
  // within a cycle.
  EXPECT_EQ((lost - probeLost) % 64, 0u);
  // The probe plays a ramp in which frame f holds the value f on both channels, so a dropped,
  // repeated or swapped block would show at its first frame.
  for (size_t f = 0; f < 200; ++f) {
    ASSERT_EQ(played[2 * f], float(f));
    ASSERT_EQ(played[2 * f + 1], float(f));
  }
  EXPECT_EQ(probe.firstInputSample.load(), 0.25f);
  // Taking the frames empties the capture, so a second take has nothing to return.
  AudioHardware::TakeCapturedFrames(id, played, &lost);
  EXPECT_TRUE(played.empty());
}

TEST_F(AudioHardwareNullDeviceTest, StopGuaranteesNoLaterCallbackOverManyCycles) {
  AudioNullDeviceConfig config;
  config.name = "Cycler";
  config.bufferFrames = 32;
  const AudioDeviceID id = Add(config);
  AudioProbe probe;
  ASSERT_EQ(AudioHardware::AddIOProc(id, AudioProbe::Proc, &probe), kAudioStatusOK);
  for (int i = 0; i < 500; ++i) {
    probe.declaredStopped = false;
    ASSERT_EQ(AudioHardware::StartDevice(id, AudioProbe::Proc), kAudioStatusOK);
    // Only five of the 500 rounds wait for a callback; the rest stop right after starting, when a
    // late callback is most likely.
    if (i % 100 == 0) {
      EXPECT_TRUE(probe.WaitForCycles(probe.cycles.load() + 1));
    }
    ASSERT_EQ(AudioHardware::StopDevice(id, AudioProbe::Proc), kAudioStatusOK);
    probe.declaredStopped = true;
  }
  // Leaves time for a stray callback to arrive before the count is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(probe.callsAfterStop.load(), 0u);
  // Starts as true so that a call that wrote nothing would fail the check.
  bool running = true;
  AudioHardware::IsRunning(id, running);
  EXPECT_FALSE(running);
  AudioHardware::RemoveIOProc(id, AudioProbe::Proc);
}

TEST_F(AudioHardwareNullDeviceTest, TwoProcsShareADeviceAndStopIndependently) {
  AudioNullDeviceConfig config;
  config.name = "Shared";
  config.bufferFrames = 64;
  const AudioDeviceID id = Add(config);
  AudioProbe first;
  AudioProbe second;
  // A device tells procedures apart by their function pointer, so the second probe needs a
  // function of its own. The lambda captures nothing and so converts to a plain pointer.
  auto secondProc = [](AudioDeviceID d, const AudioTimeStamp* a, const AudioBufferList* in,
                       const AudioTimeStamp* b, AudioBufferList* out, const AudioTimeStamp* c,
                       void* client) { return AudioProbe::Proc(d, a, in, b, out, c, client); };
  AudioDeviceIOProc other = secondProc;
  ASSERT_EQ(AudioHardware::AddIOProc(id, AudioProbe::Proc, &first), kAudioStatusOK);
  ASSERT_EQ(AudioHardware::AddIOProc(id, other, &second), kAudioStatusOK);
  // Refused because this pointer is already registered on the device.
  EXPECT_EQ(AudioHardware::AddIOProc(id, other, &second), kAudioStatusBadProc);
  AudioHardware::StartDevice(id, AudioProbe::Proc);
  AudioHardware::StartDevice(id, other);
  ASSERT_TRUE(second.WaitForCycles(2));
  AudioHardware::StopDevice(id, AudioProbe::Proc);
  first.declaredStopped = true;
  const uint64_t secondBefore = second.cycles.load();
  // Two more cycles, because one may already have been under way when the count was read; the
  // second must have begun after the first procedure stopped.
  ASSERT_TRUE(second.WaitForCycles(secondBefore + 2));
  bool running = false;
  AudioHardware::IsRunning(id, running);
  EXPECT_TRUE(running);
  // Removed without a stop before it: removal also ends its running. The first procedure is still
  // registered but stopped, so the device no longer counts as running.
  AudioHardware::RemoveIOProc(id, other);
  AudioHardware::IsRunning(id, running);
  EXPECT_FALSE(running);
  EXPECT_EQ(first.callsAfterStop.load(), 0u);
  AudioHardware::RemoveIOProc(id, AudioProbe::Proc);
}

TEST_F(AudioHardwareNullDeviceTest, DeviceThatIsNotFloatPCMRefusesToStart) {
  AudioNullDeviceConfig config;
  config.name = "Sixteen";
  config.formatFlags = kAudioStreamFlagSignedInteger | kAudioStreamFlagPacked;
  config.bitsPerChannel = 16;
  const AudioDeviceID id = Add(config);
  AudioStreamBasicDescription format;
  ASSERT_EQ(AudioHardware::GetStreamFormat(id, false, format), kAudioStatusOK);
  EXPECT_FALSE(format.formatFlags & kAudioStreamFlagFloat);
  // Two bytes a sample, so 4 bytes a frame means two channels, the count the config has when it is
  // not set.
  EXPECT_EQ(format.bytesPerFrame, 4u);
  AudioProbe probe;
  AudioHardware::AddIOProc(id, AudioProbe::Proc, &probe);
  // The status is neither bad device nor bad procedure: both are known, and it is the sample
  // format that is refused.
  EXPECT_EQ(AudioHardware::StartDevice(id, AudioProbe::Proc), kAudioStatusUnsupported);
  AudioHardware::RemoveIOProc(id, AudioProbe::Proc);
}

TEST_F(AudioHardwareNullDeviceTest, UnknownDeviceAndProcAreRefused) {
  AudioProbe probe;
  // 0 is no device's ID; it is also what a failed UID lookup leaves behind.
  EXPECT_EQ(AudioHardware::AddIOProc(0, AudioProbe::Proc, &probe), kAudioStatusBadDevice);
  EXPECT_EQ(AudioHardware::StartDevice(999999, AudioProbe::Proc), kAudioStatusBadDevice);
  const AudioDeviceID builtIn = AudioHardware::BuiltInNullDevice();
  // The device exists but this procedure was never added to it, so the status blames the
  // procedure.
  EXPECT_EQ(AudioHardware::StartDevice(builtIn, AudioProbe::Proc), kAudioStatusBadProc);
  EXPECT_EQ(AudioHardware::AddIOProc(builtIn, nullptr, &probe), kAudioStatusBadProc);
  // The built-in device cannot be unplugged; the defaults rely on it when a chosen device leaves.
  EXPECT_EQ(AudioHardware::RemoveNullDevice(builtIn), kAudioStatusBadDevice);
}

}  // namespace
