// A take recorded from the capture ports of a private JACK server with the dummy driver.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Audio/AudioHardware.h"
#include "Platform/Audio/JackTestServer.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Source/Vost/_ME/MEAudioRecordManager.h"
#include "Source/Vost/_ME/MEMTGAAudioFile.h"
#include "support/TestFolder.h"

namespace {

// Starts one server for the whole suite, since the setup is static; tests share it through
// fsServer.
class RecordingJackTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Cleared before Terminate so that the next use of AudioHardware starts without a backend
    // choice left in the environment.
    unsetenv("STROVANE_AUDIO");
    AudioHardware::Terminate();
    fsServer = std::make_unique<JackTestServer>();
    // On failure the pointer goes back to null and fsWhy keeps the reason, which the test prints
    // when its first assertion fails.
    if (!fsServer->Start(fsWhy)) fsServer.reset();
  }
  static void TearDownTestSuite() {
    fsServer.reset();
    AudioHardware::Terminate();
  }

  static std::unique_ptr<JackTestServer> fsServer;
  static std::string fsWhy;
};

std::unique_ptr<JackTestServer> RecordingJackTest::fsServer;
std::string RecordingJackTest::fsWhy;

TEST_F(RecordingJackTest, RecordsATakeFromTheDummyDriversCapturePorts) {
  ASSERT_NE(fsServer, nullptr) << fsWhy;
  AudioDeviceID device = 0;
  ASSERT_EQ(AudioHardware::GetDeviceForUID(JackTestServer::kSystemDeviceUID, device), kAudioStatusOK);
  VostRegisterDocumentModelClasses();
  TestFolder folder;
  TVostDoc doc(48000, folder.Path().c_str());
  MEAudioRecordManager manager;
  manager.PrepareRecordingForDoc(&doc, device);
  ASSERT_GE(manager.GetNbInputs(), 2);
  EXPECT_EQ(manager.GetAudioFrameRate(), unsigned(JackTestServer::kSampleRate));
  manager.StartRecording();
  // The server delivers audio in real time, so the length of the take depends on scheduling. The
  // checks below therefore ask for a positive duration and not an exact one.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(manager.PollRecordingFailure(), -1);
  const long take = manager.StopRecording();
  ASSERT_EQ(manager.GetTakeNbAudioFiles(take), 1);
  EXPECT_EQ(manager.GetTakeFileNbChannels(take, 0), 2);
  EXPECT_GT(manager.GetTakeDuration(take), 0);
  // Whole periods only: a remainder would mean that part of a delivered buffer was lost or added.
  EXPECT_EQ(manager.GetTakeDuration(take) % JackTestServer::kPeriod, 0);

  MEMTGAAudioFile file;
  const MEAudioChunk chunk(&doc, manager.GetTakeFile(take, 0), 0, 0);
  ASSERT_TRUE(file.OpenReadChunk(&doc, chunk).IsOK());
  EXPECT_EQ(file.GetNbFrames(), manager.GetTakeDuration(take));
  std::vector<float> samples(size_t(file.GetNbFrames() * 2));
  // The read takes the frame count through a pointer, so it needs a variable of its own.
  long long frames = file.GetNbFrames();
  ASSERT_TRUE(file.ReadFloat32Frames(samples.data(), &frames).IsOK());
  for (float s : samples) ASSERT_EQ(s, 0.0f);  // the dummy driver captures silence
  file.Close();
  manager.PutInIdleState();
}

}  // namespace
