/*
 * Checks how blocks of frames are clipped to a writer's duration, and how the chunk file writer
 * creates, fills, closes and discards its file. The clipping cases run on a writer in memory that
 * records the calls reaching it. The chunk writer tests work on real files in a temporary folder:
 * the file is created with the writer, frames may then arrive in any order, and closing comes
 * before the file is read back. A failed creation is remembered and decides what writing, closing
 * and discarding do afterwards.
 */
#include "OfflineProcessing/OfflineAudioWriter.h"

#include <gtest/gtest.h>

#include "OfflineProcessing/OfflineAudioChunkWriter.h"
#include "OfflineProcessing/OfflineTestIO.h"
#include "support/TestFolder.h"

namespace {

struct SafeWriteCase {
  const char* name;
  VostTime start;
  VostTime n;
  VostTime duration;
  // The calls expected to get through after clipping; empty when the whole block lies outside.
  std::vector<OfflineTestCall> writes;
  float firstWritten;  // the source frame that lands first (frames count 0, 1, 2, ...)
};

class OfflineAudioWriterSafeWrite : public ::testing::TestWithParam<SafeWriteCase> {};

TEST_P(OfflineAudioWriterSafeWrite, DropsFramesOutsideTheDuration) {
  const SafeWriteCase& c = GetParam();
  std::vector<float> block(size_t(c.n));
  // Each frame holds its own index in the block, so the value that lands first tells how many
  // frames were dropped from the front.
  for (size_t i = 0; i < block.size(); ++i) block[i] = float(i);
  OfflineMemoryWriter writer(1);
  writer.SetDuration(c.duration);
  EXPECT_TRUE(writer.WriteFramesSafe(block.data(), c.start, c.n).IsOK());
  EXPECT_EQ(writer.writes, c.writes);
  if (!c.writes.empty()) {
    EXPECT_EQ(writer.At(c.writes[0].start), c.firstWritten);
  }
}

// In the first case, frames -3 to 6 meet a duration of 4: three are dropped in front and three
// behind, leaving 0 to 3. TailCut keeps only frames 3 and 4. AllAfter starts right at the first
// frame outside. The last case has a start whose negation does not fit into 64 bits, so the number
// of frames to skip cannot be found by simply negating it.
INSTANTIATE_TEST_SUITE_P(Blocks, OfflineAudioWriterSafeWrite,
                         ::testing::Values(SafeWriteCase{"OverhangingBothEnds", -3, 10, 4, {{0, 4}}, 3.0f},
                                           SafeWriteCase{"Inside", 1, 2, 4, {{1, 2}}, 0.0f},
                                           SafeWriteCase{"TailCut", 3, 4, 5, {{3, 2}}, 0.0f},
                                           SafeWriteCase{"AllBefore", -8, 4, 4, {}, 0.0f},
                                           SafeWriteCase{"AllAfter", 4, 4, 4, {}, 0.0f},
                                           SafeWriteCase{"ZeroDuration", 0, 4, 0, {}, 0.0f},
                                           SafeWriteCase{"FarthestBeforeTheStart", INT64_MIN, 4, 4, {}, 0.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OfflineAudioWriter, SafeWriteReturnsTheFailureOfTheInsidePart) {
  OfflineMemoryWriter writer(1);
  writer.SetDuration(4);
  writer.failAtWrite = 1;
  const float block[4] = {};
  // Frame -1 is dropped and 0 to 2 are still written, so the failure of that write has to come
  // back through the clipping.
  EXPECT_EQ(writer.WriteFramesSafe(block, -1, 4).code, kVostErrErrorWritingInFile);
}

class OfflineAudioChunkWriterTest : public ::testing::Test {
 protected:
  MEAudioChunk NewChunk(MEAudioChunkFileIndex index) { return MEAudioChunk(&fDoc, index, 0, 0); }

  // Has to be declared before fDoc, which is built from its path; members are initialised in the
  // order of their declaration.
  TestFolder fFolder;
  TestChunkDocument fDoc{fFolder.Path(), 48000};
};

TEST_F(OfflineAudioChunkWriterTest, NewChunkFileHasTheGoldenHeaderAndOutOfOrderBlocksLeaveZeroGaps) {
  OfflineAudioChunkWriter writer(&fDoc, NewChunk(7), 2);
  ASSERT_TRUE(writer.GetCreateErr().IsOK());
  // The header is already on disk after construction, before any frame is written.
  EXPECT_EQ(TestFolder::ReadBytes(writer.GetPath()),
            (std::vector<uint8_t>{'M', 'T', 'G', 'A', 0, 1, 0, 0, 0, 0, 0xBB, 0x80, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0,
                                  0, 0, 0, 0, 0}));
  const float late[] = {0.5f, -0.5f};
  const float early[] = {1.0f, -1.0f};
  // Frame 2 is written before frame 0, and frame 1 never is. It must read back as zeros, and the
  // chunk's duration counts up to the end of the farthest frame, so it is 3 and not 2.
  ASSERT_TRUE(writer.WriteFrames(late, 2, 1).IsOK());
  ASSERT_TRUE(writer.WriteFrames(early, 0, 1).IsOK());
  ASSERT_TRUE(writer.CloseAudioFile().IsOK());
  EXPECT_EQ(writer.GetChunk().GetFileIndex(), 7);
  EXPECT_EQ(writer.GetChunk().GetStart(), 0);
  EXPECT_EQ(writer.GetChunk().GetDuration(), 3);
  OfflineMTGAFileReader reader(writer.GetPath());
  std::vector<float> frames(6);
  ASSERT_TRUE(reader.ReadFrames(frames.data(), 0, 3).IsOK());
  EXPECT_EQ(frames, (std::vector<float>{1.0f, -1.0f, 0.0f, 0.0f, 0.5f, -0.5f}));
}

TEST_F(OfflineAudioChunkWriterTest, FailedCreationIsKeptAndLaterWritesTouchNoFile) {
  // The document points to a folder that does not exist, so the chunk file cannot be created; the
  // last check shows that the folder is not created on the way.
  TestChunkDocument missing(fFolder.File("no-such-folder"), 48000);
  OfflineAudioChunkWriter writer(&missing, MEAudioChunk(&missing, 1, 0, 0), 1);
  EXPECT_EQ(writer.GetCreateErr().code, kVostErrCannotOpenFileForWriting);
  const float frame = 1.0f;
  EXPECT_EQ(writer.WriteFrames(&frame, 0, 1).code, kVostErrErrorWritingInFile);
  // Closing reports the original creation error, while a write reports a write error. The cause is
  // therefore still known at the end.
  EXPECT_EQ(writer.CloseAudioFile().code, kVostErrCannotOpenFileForWriting);
  EXPECT_FALSE(std::filesystem::exists(fFolder.File("no-such-folder")));
}

TEST_F(OfflineAudioChunkWriterTest, DiscardRemovesTheFileButNeverAFileItCouldNotReplace) {
  OfflineAudioChunkWriter writer(&fDoc, NewChunk(1), 1);
  const float frame = 1.0f;
  ASSERT_TRUE(writer.WriteFrames(&frame, 0, 1).IsOK());
  writer.DiscardOutput();
  EXPECT_FALSE(std::filesystem::exists(writer.GetPath()));

  // Something of the chunk's name that cannot be opened as a file, even by root.
  const std::string foreign = fDoc.GetChunkFilePath(2);
  std::filesystem::create_directory(foreign);
  OfflineAudioChunkWriter refused(&fDoc, NewChunk(2), 1);
  EXPECT_EQ(refused.GetCreateErr().code, kVostErrCannotOpenFileForWriting);
  // This writer never created anything, so whatever holds the chunk's name belongs to someone else
  // and has to survive the discard.
  refused.DiscardOutput();
  EXPECT_TRUE(std::filesystem::exists(foreign));
}

}  // namespace
