/*
 * Runs the audio hardware calls against a JACK server that is started once and shared by the whole
 * suite. Before each test the fixture looks up the system device by its UID and keeps the ID the
 * test then works on. The tests compare channel counts, sample rate and buffer size with the
 * server's constants, then start and stop a probe callback many times to see that it falls silent
 * after each stop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "AudioProbe.h"
#include "JackTestServer.h"
#include "Platform/Audio/AudioHardware.h"

namespace {

// The real callback path: PortAudio's JACK host on a private JACK server that runs the
// dummy driver, so no sound card is needed.
class AudioHardwareJackTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    unsetenv("STROVANE_AUDIO");
    fsServer = std::make_unique<JackTestServer>();
    // A failed start leaves the pointer null and the reason in fsWhy, so SetUp can fail each test
    // with that message.
    if (!fsServer->Start(fsWhy)) fsServer.reset();
  }
  static void TearDownTestSuite() { fsServer.reset(); }

  void SetUp() override {
    ASSERT_NE(fsServer, nullptr) << fsWhy;
    AudioDeviceID id = 0;
    ASSERT_EQ(AudioHardware::GetDeviceForUID(JackTestServer::kSystemDeviceUID, id), kAudioStatusOK);
    fDevice = id;
  }

  static std::unique_ptr<JackTestServer> fsServer;
  static std::string fsWhy;
  AudioDeviceID fDevice = 0;
};

std::unique_ptr<JackTestServer> AudioHardwareJackTest::fsServer;
std::string AudioHardwareJackTest::fsWhy;

TEST_F(AudioHardwareJackTest, SystemDeviceHasBothSidesOneIdAndIsTheDefault) {
  std::vector<uint32_t> in;
  std::vector<uint32_t> out;
  AudioHardware::GetStreamConfiguration(fDevice, true, in);
  AudioHardware::GetStreamConfiguration(fDevice, false, out);
  // The braces make a list with one element: a single stream of two channels, not two streams.
  EXPECT_EQ(in, std::vector<uint32_t>{2});
  EXPECT_EQ(out, std::vector<uint32_t>{2});
  AudioDeviceID defOut = 0;
  AudioDeviceID defIn = 0;
  AudioHardware::GetDefaultOutputDevice(defOut);
  AudioHardware::GetDefaultInputDevice(defIn);
  EXPECT_EQ(defOut, fDevice);
  EXPECT_EQ(defIn, fDevice);
  double rate = 0;
  AudioHardware::GetNominalSampleRate(fDevice, rate);
  EXPECT_EQ(rate, double(JackTestServer::kSampleRate));
}

TEST_F(AudioHardwareJackTest, BufferSizeIsTheServerPeriodWhateverIsAsked) {
  uint32_t lo = 0;
  uint32_t hi = 0;
  AudioHardware::GetBufferFrameSizeRange(fDevice, lo, hi);
  EXPECT_EQ(lo, uint32_t(JackTestServer::kPeriod));
  EXPECT_EQ(hi, uint32_t(JackTestServer::kPeriod));
  // Asks for 500 frames of two 4-byte floats, 8 bytes a frame. The call succeeds although the size
  // stays at the period.
  EXPECT_EQ(AudioHardware::SetBufferByteSize(fDevice, false, 500 * 8), kAudioStatusOK);
  uint32_t bytes = 0;
  AudioHardware::GetBufferByteSize(fDevice, false, bytes);
  EXPECT_EQ(bytes, uint32_t(JackTestServer::kPeriod) * 8);
}

TEST_F(AudioHardwareJackTest, CallbackRunsWithServerPeriodAndNeverAfterStopOver500Cycles) {
  AudioProbe probe;
  ASSERT_EQ(AudioHardware::AddIOProc(fDevice, AudioProbe::Proc, &probe), kAudioStatusOK);
  for (int i = 0; i < 500; ++i) {
    // Cleared before the start, because a callback may come before StartDevice returns, and set
    // again only once StopDevice has returned.
    probe.declaredStopped = false;
    ASSERT_EQ(AudioHardware::StartDevice(fDevice, AudioProbe::Proc), kAudioStatusOK) << "cycle " << i;
    // Only ten of the 500 rounds wait for a callback; the others stop straight after starting, to
    // catch a stop that overlaps the start.
    if (i % 50 == 0) {
      ASSERT_TRUE(probe.WaitForCycles(probe.cycles.load() + 1)) << "cycle " << i;
    }
    ASSERT_EQ(AudioHardware::StopDevice(fDevice, AudioProbe::Proc), kAudioStatusOK);
    probe.declaredStopped = true;
    // Now and then the procedure leaves the device altogether, which closes the stream.
    if (i % 100 == 99) {
      ASSERT_EQ(AudioHardware::RemoveIOProc(fDevice, AudioProbe::Proc), kAudioStatusOK);
      // Added again at once, also in the last round (i = 499), so the removal after the loop still
      // finds the procedure.
      ASSERT_EQ(AudioHardware::AddIOProc(fDevice, AudioProbe::Proc, &probe), kAudioStatusOK);
    }
  }
  EXPECT_EQ(probe.callsAfterStop.load(), 0u);
  EXPECT_EQ(probe.frames.load(), probe.cycles.load() * JackTestServer::kPeriod);
  EXPECT_EQ(probe.inputFrames.load(), probe.frames.load());
  EXPECT_EQ(AudioHardware::RemoveIOProc(fDevice, AudioProbe::Proc), kAudioStatusOK);
}

}  // namespace
