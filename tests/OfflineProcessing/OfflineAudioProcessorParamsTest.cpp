/*
 * Checks the container that carries a job's readers, writers, progress and cancel flag: its
 * starting state, its ownership of what it adopts and how it judges whether readers and writers
 * match up. Readers and writers that count their own destruction make the ownership visible.
 */
#include "OfflineProcessing/OfflineAudioProcessorParams.h"

#include <gtest/gtest.h>

#include "OfflineProcessing/OfflineTestIO.h"

namespace {

// Shared by both counting classes and global, so a test that relies on it must set it to zero
// first.
int gDestroyed = 0;

class CountedReader : public OfflineMemoryReader {
 public:
  CountedReader() : OfflineMemoryReader(std::vector<float>(30), 3) {}
  ~CountedReader() override { ++gDestroyed; }
};

class CountedWriter : public OfflineMemoryWriter {
 public:
  CountedWriter() : OfflineMemoryWriter(3) {}
  ~CountedWriter() override { ++gDestroyed; }
};

TEST(OfflineAudioProcessorParams, StartsEmptyWithProgressZeroInTheWholeRangeAndNoCancel) {
  OfflineAudioProcessorParams params;
  EXPECT_EQ(params.GetNbClips(), 0);
  EXPECT_EQ(params.GetProgress(), 0.0f);
  // Starting at -1 shows that both outputs were really filled in.
  float base = -1, span = -1;
  params.GetProgressRange(&base, &span);
  EXPECT_EQ(base, 0.0f);
  EXPECT_EQ(span, 1.0f);
  EXPECT_FALSE(params.IsCancelled());
  // Empty params count as complete, since no reader lacks a writer.
  EXPECT_TRUE(params.HasCompletePairs());
  params.SetCancelled();
  EXPECT_TRUE(params.IsCancelled());
}

TEST(OfflineAudioProcessorParams, OwnsEveryAdoptedReaderAndWriterPastTheFirstGrowth) {
  gDestroyed = 0;
  {
    OfflineAudioProcessorParams params;
    for (int i = 0; i < 40; ++i) {
      params.AdoptReader(new CountedReader);
      params.AdoptWriter(new CountedWriter);
    }
    EXPECT_EQ(params.GetNbClips(), 40);
    // Counts samples over all channels: each reader has 10 frames of 3 channels, which makes 1200
    // in total and not 400.
    EXPECT_EQ(params.GetTotalSamples(), 40 * 30);
    EXPECT_NE(params.GetReader(39), nullptr);
    // An index outside the list, on either side, gives null.
    EXPECT_EQ(params.GetReader(40), nullptr);
    EXPECT_EQ(params.GetWriter(-1), nullptr);
    // Nothing may be destroyed while the lists grow; the 80 deletions come when the params go.
    EXPECT_EQ(gDestroyed, 0);
  }
  EXPECT_EQ(gDestroyed, 80);
}

TEST(OfflineAudioProcessorParams, AReaderWithoutItsWriterIsAnIncompletePair) {
  OfflineAudioProcessorParams params;
  params.AdoptReader(new CountedReader);
  EXPECT_FALSE(params.HasCompletePairs());
  EXPECT_EQ(params.GetWriter(0), nullptr);
  params.AdoptWriter(new CountedWriter);
  EXPECT_TRUE(params.HasCompletePairs());
}

}  // namespace
