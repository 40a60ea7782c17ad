/*
 * Plays short generated files through a player and compares the output with the generator, sample
 * for sample. WriteFile stores a ramp in the document's folder, Initialize opens it by index, and
 * Seek sets the position. From there a test either calls FeederFunction directly, which is
 * synchronous, or calls ReadFrames or MixCurrentDataIntoBuffer and waits for the frames to be
 * produced off the test's thread. The media position runs 8192 frames ahead of the play position,
 * and most expected numbers follow from that.
 */
#include "Source/Vost/_ME/MEMTGAPlayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Source/Vost/_ME/MEMTGAAudioFile.h"
#include "support/TestFolder.h"

namespace {

// The + 1 keeps frame 0 from being zero, so file data can't pass for silence. Frame 0 gives
// 1/16384 on channel 0 and -1/16384 on channel 1, which exposes swapped channels. Dividing by a
// power of two keeps the values exact, so tests can compare with equality.
float FileSample(long long frame, long channel) {
  return float(frame + 1) / 16384.0f * (channel == 0 ? 1.0f : -1.0f);
}

class MEMTGAPlayerTest : public ::testing::Test {
 protected:
  MEMTGAPlayerTest() { VostRegisterDocumentModelClasses(); }

  // Closes the file before returning its index, so a player opens finished data. The checks are
  // EXPECT because gtest's ASSERT macros need a function returning void.
  MEAudioChunkFileIndex WriteFile(long long frames, long channels) {
    const MEAudioChunk chunk = fDoc.GetAudioChunkFileManager()->AllocateNewZeroRefMTGAChunk();
    MEMTGAAudioFile file;
    EXPECT_TRUE(file.OpenSaveNewChunkFile(&fDoc, chunk, channels).IsOK());
    std::vector<float> samples(size_t(frames * channels));
    for (long long f = 0; f < frames; ++f) {
      for (long c = 0; c < channels; ++c) samples[size_t(f * channels + c)] = FileSample(f, c);
    }
    EXPECT_TRUE(file.WriteFloat32Frames(samples.data(), frames).IsOK());
    EXPECT_TRUE(file.Close().IsOK());
    return chunk.GetFileIndex();
  }

  TestFolder fFolder;
  // Must stay declared after fFolder: the folder has to exist when its path is taken, and it
  // outlives the document.
  TVostDoc fDoc{48000, fFolder.Path().c_str()};
};

TEST_F(MEMTGAPlayerTest, ProducesTheFileThenSilenceAndStopsRewound) {
  MEMTGAPlayer player;
  ASSERT_TRUE(player.Initialize(&fDoc, WriteFile(10000, 2)).IsOK());
  EXPECT_EQ(player.LatencyNbFrames(), 8192);
  EXPECT_EQ(player.GetMediaNbFrames(), 10000);
  player.Seek(-player.LatencyNbFrames());  // the feeder's next frame is media frame 0
  std::vector<float> buf(4096 * 2);
  // The 10000 frames split as 4096 + 4096 + 1808, so the third block ends in 2288 frames of
  // silence.
  const long long expectedFile[] = {4096, 4096, 1808};
  long long position = 0;
  for (long long fileFrames : expectedFile) {
    player.FeederFunction(buf.data(), 4096L);
    for (long long f = 0; f < 4096; ++f) {
      const bool inFile = f < fileFrames;
      ASSERT_EQ(buf[size_t(2 * f)], inFile ? FileSample(position + f, 0) : 0.0f) << position + f;
      ASSERT_EQ(buf[size_t(2 * f + 1)], inFile ? FileSample(position + f, 1) : 0.0f) << position + f;
    }
    position += fileFrames;
  }
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_EQ(player.GetMediaPosition(), 0);
}

TEST_F(MEMTGAPlayerTest, SeekSetsThePlayPosition) {
  MEMTGAPlayer player;
  ASSERT_TRUE(player.Initialize(&fDoc, WriteFile(2000, 1)).IsOK());
  player.Seek(1000);
  EXPECT_EQ(player.GetPlayPos(), 1000);
  // 9192 lies past the end of this 2000-frame file; the position isn't clamped to the media
  // length.
  EXPECT_EQ(player.GetMediaPosition(), 1000 + 8192);
}

TEST_F(MEMTGAPlayerTest, ReadsAreSilentUntilTheFirstProducedFramesComeRound) {
  MEMTGAPlayer player;
  ASSERT_TRUE(player.Initialize(&fDoc, WriteFile(20000, 2)).IsOK());
  player.Seek(0);
  std::vector<float> out(4096 * 2);
  // Two reads of 4096 frames use up the 8192 frames of latency, during which nothing produced has
  // come round yet.
  for (int read = 0; read < 2; ++read) {
    player.ReadFrames(out.data(), 4096);
    for (float s : out) ASSERT_EQ(s, 0.0f);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The media position starts at 8192 after Seek(0) and reaches 16384 once both blocks are
  // produced. If the deadline passes first, the loop just ends and the sample checks below fail.
  while (player.GetMediaPosition() < 2 * 4096 + 8192 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  player.ReadFrames(out.data(), 4096);
  for (long long f = 0; f < 4096; ++f) {
    ASSERT_EQ(out[size_t(2 * f)], FileSample(8192 + f, 0)) << f;
  }
}

TEST_F(MEMTGAPlayerTest, AStoppedPlayerReadsSilence) {
  MEMTGAPlayer player;
  ASSERT_TRUE(player.Initialize(&fDoc, WriteFile(1000, 2)).IsOK());
  player.Stop();
  // Filled with 7 so that the zeros must have been written by ReadFrames.
  std::vector<float> out(256 * 2, 7.0f);
  player.ReadFrames(out.data(), 256);
  for (float s : out) ASSERT_EQ(s, 0.0f);
}

TEST_F(MEMTGAPlayerTest, AOneChannelFileIsHeardOnBothSides) {
  MEMTGAPlayer player;
  ASSERT_TRUE(player.Initialize(&fDoc, WriteFile(20000, 1)).IsOK());
  player.Seek(-player.LatencyNbFrames());
  std::vector<float> device(4096 * 4, 0.0f);
  std::vector<float> scratch(4096 * 2);
  for (int read = 0; read < 2; ++read) {
    player.MixCurrentDataIntoBuffer(device.data(), 4, scratch.data(), 4096);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Here the seek put the media position at 0, so two produced blocks bring it to 8192, and the
  // third mix starts at file frame 0.
  while (player.GetMediaPosition() < 2 * 4096 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (float s : device) ASSERT_EQ(s, 0.0f);
  player.MixCurrentDataIntoBuffer(device.data(), 4, scratch.data(), 4096);
  for (long long f = 0; f < 4096; ++f) {
    ASSERT_EQ(device[size_t(4 * f)], FileSample(f, 0)) << f;
    ASSERT_EQ(device[size_t(4 * f + 1)], FileSample(f, 0)) << f;
    ASSERT_EQ(device[size_t(4 * f + 2)], 0.0f);
  }
}

TEST_F(MEMTGAPlayerTest, AFileThatDoesNotOpenIsReported) {
  MEMTGAPlayer player;
  // Only an index is allocated and no file is written for it, so Initialize has nothing to open.
  const MEAudioChunkFileIndex index = fDoc.GetAudioChunkFileManager()->AllocateNewZeroRefMTGAChunkIndex();
  EXPECT_FALSE(player.Initialize(&fDoc, index).IsOK());
  // Unlike ReadFrames on a stopped player, which writes zeros, mixing here must leave the existing
  // device samples as they were.
  std::vector<float> device(64 * 2, 0.5f), scratch(64 * 2);
  player.MixCurrentDataIntoBuffer(device.data(), 2, scratch.data(), 64);
  for (float s : device) ASSERT_EQ(s, 0.5f);
}

}  // namespace
