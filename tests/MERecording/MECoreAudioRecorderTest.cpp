/*
 * Runs a recorder against null input devices and checks what it reports at each stage of its life.
 * A test registers a device through Add, then hands its ID to PrepareStartingAudioInThread, which
 * gives the recorder its rate, channel count and buffer size. StartAudioInThread depends on that
 * earlier call and installs nothing without it. A started recorder gives up the device in its
 * destructor.
 */
#include "Source/Vost/_ME/MECoreAudioRecorder.h"

#include <gtest/gtest.h>

#include "Platform/Audio/AudioHardware.h"
#include "support/NullAudioDeviceTest.h"

namespace {

class MECoreAudioRecorderTest : public NullAudioDeviceTest {};

struct FormatCase {
  const char* name;
  uint32_t formatID;
  uint32_t formatFlags;
  int32_t expected;
};

TEST_F(MECoreAudioRecorderTest, PreparationChecksTheInputFormat) {
  // Each failing case breaks one condition: integer PCM keeps the PCM ID but drops the float flag,
  // and the last case keeps the float flag but changes the ID.
  const FormatCase cases[] = {
      {"float PCM", kAudioStreamFormatLinearPCM, kAudioStreamFlagFloat | kAudioStreamFlagPacked, kVostOK},
      {"integer PCM", kAudioStreamFormatLinearPCM, kAudioStreamFlagPacked,
       kVostErrNoPCMFloatingPointRecordingDevice},
      {"not PCM", 0x61616320 /* 'aac ' */, kAudioStreamFlagFloat, kVostErrNoPCMRecordingDevice},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    AudioNullDeviceConfig config;
    config.formatID = c.formatID;
    config.formatFlags = c.formatFlags;
    const AudioDeviceID device = Add(config);
    MECoreAudioRecorder recorder(nullptr);
    EXPECT_EQ(recorder.PrepareStartingAudioInThread(device).code, c.expected);
    // This holds for the rejected formats too, so callers must look at the returned code to learn
    // whether the format was accepted.
    EXPECT_TRUE(recorder.IsPrepared());
  }
}

TEST_F(MECoreAudioRecorderTest, DerivedValuesFollowTheDevice) {
  AudioNullDeviceConfig config;
  config.sampleRate = 44100.0;
  config.inputChannels = 6;
  config.bufferFrames = 128;
  const AudioDeviceID device = Add(config);
  MECoreAudioRecorder recorder(nullptr);
  EXPECT_EQ(recorder.GetAudioFrameRate(), 0u);
  EXPECT_EQ(recorder.GetNbInputs(), 0u);
  EXPECT_EQ(recorder.GetFramesPerBuffer(), 0u);
  ASSERT_TRUE(recorder.PrepareStartingAudioInThread(device).IsOK());
  EXPECT_EQ(recorder.GetAudioFrameRate(), 44100u);
  EXPECT_EQ(recorder.GetNbInputs(), 6u);
  EXPECT_EQ(recorder.GetFramesPerBuffer(), 128u);
}

TEST_F(MECoreAudioRecorderTest, StartingUnpreparedInstallsNothing) {
  const AudioDeviceID device = Add(AudioNullDeviceConfig{});
  MECoreAudioRecorder recorder(nullptr);
  EXPECT_EQ(recorder.StartAudioInThread(device).code, kCoreAudioNoInputDeviceFound);
  // Starts as true so that the false expected below has to come from the query.
  bool running = true;
  AudioHardware::IsProcRunning(device, MECoreAudioRecorder::audioInProc, running);
  EXPECT_FALSE(running);
  bool deviceRunning = true;
  ASSERT_EQ(AudioHardware::IsRunning(device, deviceRunning), 0);
  EXPECT_FALSE(deviceRunning);
}

TEST_F(MECoreAudioRecorderTest, DestroyingAStartedRecorderStopsTheCallback) {
  const AudioDeviceID device = Add(AudioNullDeviceConfig{});
  {
    // The inner scope destroys the recorder while the device is still registered, so the query
    // afterwards sees what the destructor did.
    MECoreAudioRecorder recorder(nullptr);
    ASSERT_TRUE(recorder.PrepareStartingAudioInThread(device).IsOK());
    ASSERT_TRUE(recorder.StartAudioInThread(device).IsOK());
    EXPECT_TRUE(recorder.IsRunning());
  }
  bool running = false;
  ASSERT_EQ(AudioHardware::IsRunning(device, running), 0);
  EXPECT_FALSE(running);
}

}  // namespace
