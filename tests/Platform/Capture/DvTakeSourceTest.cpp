// A recorded take played back as a DV source: its frames in order with their sound, from any
// frame on, to the end; one frame read on its own; and a movie that is not a DV take refused
// with a message.
#include "Platform/Capture/DvTakeSource.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "DvFixture.h"
#include "Platform/Capture/DvFileSource.h"
#include "Platform/Capture/DvTakeWriter.h"
#include "support/TestFolder.h"

namespace {

class DvTakeSourceTest : public testing::Test {
protected:
  // Every test starts from the same closed take of 20 frames. The source's callback hands each
  // frame to the writer and also copies its bytes into fFrames, so later comparisons are against
  // what was captured, not against what the writer reports. The writer is closed only after the
  // source has stopped, when no callback can still be adding frames.
  void SetUp() override
  {
    ASSERT_TRUE(WriteDvFixture(fFixture, 20));
    DvTakeWriter writer;
    ASSERT_EQ(writer.Open(fTake, DvSystem::kPal, 48000), kQTNoErr);
    DvFileSource source(fFixture, {.loop = false, .speed = 0});
    ASSERT_TRUE(source.Start([&](const DvSourceFrame& frame) {
      writer.WriteFrame(frame.data, frame.size, *frame.sound);
      fFrames.emplace_back(frame.data, frame.data + frame.size);
    }));
    WaitWhileRunning(source);
    source.Stop();
    ASSERT_EQ(writer.Close(), kQTNoErr);
    ASSERT_EQ(fFrames.size(), 20u);
  }

  // Polls every 2 ms and gives up after ten seconds without reporting it, so a caller has to check
  // the state or the frames it received afterwards.
  static void WaitWhileRunning(const DvSource& source)
  {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (source.GetState() == DvSourceState::kRunning && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  // fFolder must stay declared before the two paths: members are initialised in declaration order,
  // and both paths call fFolder.Path().
  TestFolder fFolder{"dv-take-source"};
  std::string fFixture = fFolder.Path() + "/fixture.dv";
  std::string fTake = fFolder.Path() + "/MovieFile_1.mov";
  std::vector<std::vector<uint8_t>> fFrames; // as captured
};

TEST_F(DvTakeSourceTest, PlaysTheTakesFramesFromAnyFrameToTheEnd)
{
  // The first frame, one in the middle and the last one: 20, 13 and 1 frames are expected.
  for (const int64_t first : {int64_t(0), int64_t(7), int64_t(19)}) {
    DvTakeSource player(fTake, 0);
    player.SetPosition(first);
    std::vector<std::vector<uint8_t>> got;
    int64_t soundFrames = 0;
    ASSERT_TRUE(player.Start([&](const DvSourceFrame& frame) {
      got.emplace_back(frame.data, frame.data + frame.size);
      EXPECT_EQ(frame.system, DvSystem::kPal);
      ASSERT_NE(frame.sound, nullptr);
      EXPECT_EQ(frame.sound->rate, 48000);
      soundFrames += frame.sound->frames;
    }));
    WaitWhileRunning(player);
    EXPECT_EQ(player.GetState(), DvSourceState::kEnded) << first;
    // An ASSERT, because the loop below indexes fFrames by first + i and would run past its end if
    // too many frames came.
    ASSERT_EQ(got.size(), size_t(20 - first)) << first;
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_TRUE(got[i] == fFrames[size_t(first) + i]) << "frame " << first + int64_t(i);
    // PAL at 48000 Hz has 48000 / 25 = 1920 sample frames per picture, so a start at frame 7 gives
    // 13 * 1920 = 24960.
    EXPECT_EQ(soundFrames, (20 - first) * 1920) << first;
    EXPECT_EQ(player.GetPosition(), 20);
  }
}

TEST_F(DvTakeSourceTest, StopKeepsThePlaceAndStartGoesOnFromIt)
{
  DvTakeSource player(fTake, 1.0);
  // Atomic because the callback counts while the test's own loop is reading.
  std::atomic<int> seen{0};
  ASSERT_TRUE(player.Start([&](const DvSourceFrame&) { ++seen; }));
  while (seen < 3)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  player.Stop();
  const int64_t stopped = player.GetPosition();
  // Playing began at frame 0, so the number of frames delivered is also the index of the next one:
  // after three frames the position is 3.
  EXPECT_EQ(stopped, seen.load());
  EXPECT_EQ(player.GetState(), DvSourceState::kIdle);
  std::vector<uint8_t> next;
  // A second player, set to the stopped position, does the going on. Only its first frame is kept
  // for comparison, though it plays to the end.
  DvTakeSource fast(fTake, 0);
  fast.SetPosition(stopped);
  ASSERT_TRUE(fast.Start([&](const DvSourceFrame& frame) {
    if (next.empty())
      next.assign(frame.data, frame.data + frame.size);
  }));
  WaitWhileRunning(fast);
  EXPECT_TRUE(next == fFrames[size_t(stopped)]);
}

TEST_F(DvTakeSourceTest, OneFrameIsReadOnItsOwnAndOtherFilesAreRefused)
{
  std::vector<uint8_t> frame;
  DvSystem system = DvSystem::kUnknown;
  ASSERT_TRUE(DvTakeSource::ReadFrame(fTake, 12, frame, system));
  EXPECT_EQ(system, DvSystem::kPal);
  EXPECT_TRUE(frame == fFrames[12]);
  // Frames count from 0, so 20 is one past the last.
  EXPECT_FALSE(DvTakeSource::ReadFrame(fTake, 20, frame, system));

  const std::string text = fFolder.Path() + "/words.mov";
  std::ofstream(text) << "not a movie at all";
  EXPECT_FALSE(DvTakeSource::ReadFrame(text, 0, frame, system));
  DvTakeSource player(text);
  EXPECT_FALSE(player.Start([](const DvSourceFrame&) {}));
  EXPECT_EQ(player.GetState(), DvSourceState::kError);
  EXPECT_EQ(player.GetMessage(), "The take \"words.mov\" is not a DV movie.");
  EXPECT_FALSE(DvTakeSource::ReadFrame(fFolder.Path() + "/missing.mov", 0, frame, system));
}

} // namespace
