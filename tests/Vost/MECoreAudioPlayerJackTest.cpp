// The output player on a private JACK server with the dummy driver: the device's period
// is the only buffer size, and documents play through PortAudio's callback.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "MEOutputTestSupport.h"
#include "Platform/Audio/AudioHardware.h"
#include "Platform/Audio/JackTestServer.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/_ME/MECoreAudioPlayer.h"

namespace {

using namespace std::chrono_literals;

// One server serves the whole suite. If it does not start, the pointer is reset and the reason
// stays in fsWhy, so each test must assert the pointer first and print that reason.
class MECoreAudioPlayerJackTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    unsetenv("STROVANE_AUDIO");
    fsServer = std::make_unique<JackTestServer>();
    if (!fsServer->Start(fsWhy))
      fsServer.reset();
  }
  static void TearDownTestSuite() { fsServer.reset(); }

  static std::unique_ptr<JackTestServer> fsServer;
  static std::string fsWhy;
};

std::unique_ptr<JackTestServer> MECoreAudioPlayerJackTest::fsServer;
std::string MECoreAudioPlayerJackTest::fsWhy;

TEST_F(MECoreAudioPlayerJackTest, ADocumentPlaysInBlocksOfTheServerPeriod) {
  ASSERT_NE(fsServer, nullptr) << fsWhy;
  AudioDeviceID device = 0;
  ASSERT_EQ(AudioHardware::GetDeviceForUID(JackTestServer::kSystemDeviceUID, device), kAudioStatusOK);
  output_test::ConstantDoc doc(0.25f);
  TVostMediaEngine::AddDoc(&doc);
  {
    // Passed by address: the player replaces the 1000 asked for with the period the server
    // dictates.
    unsigned long frames = 1000;
    MECoreAudioPlayer player(device, &frames);
    ASSERT_TRUE(player.GetSetupError().IsOK());
    EXPECT_EQ(frames, static_cast<unsigned long>(JackTestServer::kPeriod));
    EXPECT_EQ(player.GetAudioFrameRate(), uint32_t(JackTestServer::kSampleRate));
    ASSERT_TRUE(player.Start().IsOK());
    // Bounds the wait, so a server that never calls back gives a failed check and not a hang.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (doc.fBlocks < 50 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(5ms);
    EXPECT_GE(doc.fBlocks, 50u);
    EXPECT_LE(doc.fLargestBlock, static_cast<unsigned long>(JackTestServer::kPeriod));
    EXPECT_EQ(doc.fChannels, player.GetEvenChannelCount());
  }
  // The player was destroyed at the brace above without an explicit stop. Its destructor must have
  // ended the callbacks, so the count may not move during the next 50 ms.
  const uint64_t afterPlayer = doc.fBlocks;
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(doc.fBlocks, afterPlayer);
  // Taken out only after the player is gone, and before doc itself leaves scope.
  TVostMediaEngine::RemoveDoc(&doc);
}

}  // namespace
