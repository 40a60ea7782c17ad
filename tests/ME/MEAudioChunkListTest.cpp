// Edit lists: splicing at the boundaries, slices, and the reference counts the chunks and
// lists hold on their files.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <vector>

#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Source/Vost/_ME/MEAudioChunkList.h"

namespace {

// Plain copy of a chunk's file index, start and duration. The defaulted comparison lets a whole
// list be checked as one vector.
struct Piece {
  MEAudioChunkFileIndex index;
  int64_t start;
  int64_t frames;
  bool operator==(const Piece&) const = default;
};

std::vector<Piece> PiecesOf(const MEAudioChunkList& list) {
  std::vector<Piece> pieces;
  for (long i = 0; i < list.GetNbChunks(); ++i)
    pieces.push_back({list.GetChunk(i).GetFileIndex(), list.GetChunk(i).GetStart(), list.GetChunk(i).GetDuration()});
  return pieces;
}

class MEAudioChunkListTest : public ::testing::Test {
 protected:
  // Registers files 0, 1 and 2 before a chunk names them. This takes no reference, so the counts
  // seen in the tests come from chunks and lists alone.
  MEAudioChunkListTest() {
    for (int i = 0; i < 3; ++i) fManager->AllocateNewZeroRefMTGAChunkIndex();
  }
  // A = file 0 [0,100), B = file 1 [0,50), X = file 2 [0,7).
  MEAudioChunkList AB() const {
    // The array dies on return, so the list must keep its own chunks and references.
    const MEAudioChunk chunks[] = {MEAudioChunk(&fDoc, 0, 0, 100), MEAudioChunk(&fDoc, 1, 0, 50)};
    return MEAudioChunkList(chunks, 2);
  }
  MEAudioChunkList X() const { return MEAudioChunkList(MEAudioChunk(&fDoc, 2, 0, 7)); }

  // Mutable because the const helpers AB() and X() pass its address to chunks. It must stay
  // declared above fManager, whose initializer calls it.
  mutable TVostDoc fDoc{48000};
  MEAudioChunkFileManager* fManager = fDoc.GetAudioChunkFileManager();
};

TEST_F(MEAudioChunkListTest, InsertsAtTheBoundariesWithoutSplittingOrZeroLengthPieces) {
  struct Case {
    long long position;
    std::vector<Piece> expected;
  };
  // AB() spans 150 frames. Position 100 falls on the seam and 150 appends, so neither splits a
  // chunk. Position 30 cuts A into 30 and 70 frames, the second starting at 30. Positions 151 and
  // -1 are out of range and leave the list unchanged.
  const Case cases[] = {
      {0, {{2, 0, 7}, {0, 0, 100}, {1, 0, 50}}},
      {100, {{0, 0, 100}, {2, 0, 7}, {1, 0, 50}}},
      {150, {{0, 0, 100}, {1, 0, 50}, {2, 0, 7}}},
      {30, {{0, 0, 30}, {2, 0, 7}, {0, 30, 70}, {1, 0, 50}}},
      {151, {{0, 0, 100}, {1, 0, 50}}},
      {-1, {{0, 0, 100}, {1, 0, 50}}},
  };
  for (const Case& c : cases) {
    MEAudioChunkList list = AB();
    list.InsertChunkList(X(), c.position);
    EXPECT_EQ(PiecesOf(list), c.expected) << "at " << c.position;
  }
  MEAudioChunkList empty;
  // An empty list accepts any position here, even 999.
  empty.InsertChunkList(AB(), 999);
  EXPECT_EQ(PiecesOf(empty), PiecesOf(AB()));
  EXPECT_EQ(empty.GetDuration(), 150);
}

TEST_F(MEAudioChunkListTest, DeletesAndExtractsSlices) {
  struct Case {
    long long start, length;
    std::vector<Piece> deleted, extracted;
  };
  // A zero length still splits A at 10 and extracts one empty piece. Ranges are clipped to the
  // list: start -5 with length 20 covers frames 0 to 15, and 140 with length 100 takes only the
  // last 10 frames of B.
  const Case cases[] = {
      {10, 0, {{0, 0, 10}, {0, 10, 90}, {1, 0, 50}}, {{0, 10, 0}}},
      {10, 20, {{0, 0, 10}, {0, 30, 70}, {1, 0, 50}}, {{0, 10, 20}}},
      {90, 20, {{0, 0, 90}, {1, 10, 40}}, {{0, 90, 10}, {1, 0, 10}}},
      {-5, 20, {{0, 15, 85}, {1, 0, 50}}, {{0, 0, 15}}},
      {140, 100, {{0, 0, 100}, {1, 0, 40}}, {{1, 40, 10}}},
  };
  for (const Case& c : cases) {
    MEAudioChunkList list = AB();
    EXPECT_EQ(PiecesOf(list.ExtractSlice(c.start, c.length)), c.extracted) << c.start << "+" << c.length;
    // The result is false while chunks remain and true once the deletion empties the list, as
    // below.
    EXPECT_FALSE(list.DeleteSlice(c.start, c.length));
    EXPECT_EQ(PiecesOf(list), c.deleted) << c.start << "+" << c.length;
  }
  MEAudioChunkList list = AB();
  EXPECT_TRUE(list.DeleteSlice(0, 150));
  EXPECT_TRUE(list.IsEmpty());
}

TEST_F(MEAudioChunkListTest, ReplacesARangeAndKeepsSilentChunksSilent) {
  MEAudioChunkList list = AB();
  // Removes 5 frames from each side of the seam and puts in 5, so the list shrinks to 145 frames.
  list.ReplaceRangeWithChunk(MEAudioChunk::CreateSilentChunk(&fDoc, 5), 95, 10);
  EXPECT_EQ(PiecesOf(list), (std::vector<Piece>{{0, 0, 95}, {-1, -1, 5}, {1, 5, 45}}));
  // Silence occupies frames 95 to 100, so 1 frame stays on the left and 2 on the right. The right
  // part's start becomes -1 + 3 = 2, so a start of -1 can't serve as the test for silence.
  list.DeleteSlice(96, 2);
  EXPECT_EQ(PiecesOf(list), (std::vector<Piece>{{0, 0, 95}, {-1, -1, 1}, {-1, 2, 2}, {1, 5, 45}}));
  EXPECT_TRUE(list.GetChunk(2).IsSilentChunk());
  MEAudioChunkList whole = AB();
  whole.ReplaceRangeWithChunk(MEAudioChunk(&fDoc, 2, 3, 4), 0, 150);
  EXPECT_EQ(PiecesOf(whole), (std::vector<Piece>{{2, 3, 4}}));
}

TEST_F(MEAudioChunkListTest, ChunksAndListsHoldTheirReferences) {
  {
    MEAudioChunk chunk(&fDoc, 0, 0, 10);
    EXPECT_EQ(fManager->GetRefCount(0), 1);
    // The list adds two references: one through its copy of the chunk, one of its own on the file.
    MEAudioChunkList list(chunk);
    EXPECT_EQ(fManager->GetRefCount(0), 3);
    // Self-assignment must neither drop nor add a reference.
    chunk = chunk;
    EXPECT_EQ(fManager->GetRefCount(0), 3);
    chunk.SetFileIndex(1);
    EXPECT_EQ(fManager->GetRefCount(0), 2);
    EXPECT_EQ(fManager->GetRefCount(1), 1);
    // Gives up the reference to file 1 without taking another.
    chunk.SetFileIndex(kMEUninitializedChunkFileIndex);
    EXPECT_EQ(fManager->GetRefCount(1), 0);
  }
  EXPECT_EQ(fManager->GetRefCount(0), 0);
  const MEAudioChunk a(&fDoc, 0, 1, 2);
  EXPECT_NE(a, MEAudioChunk(&fDoc, 0, 1, 3));
  EXPECT_NE(a, MEAudioChunk(&fDoc, 1, 1, 2));
  EXPECT_EQ(a, MEAudioChunk(&fDoc, 0, 1, 2));
  std::ostringstream text;
  // The start is 2^32 + 5, and the text shows only its low 32 bits, 5.
  text << MEAudioChunk(&fDoc, 2, 0x100000005LL, 7);
  EXPECT_EQ(text.str(), "(idx =2 st=5 dur=7)");
}

TEST_F(MEAudioChunkListTest, RandomEditSequencesGiveEveryReferenceBack) {
  std::mt19937_64 random(12);
  for (int round = 0; round < 20; ++round) {
    std::vector<MEAudioChunkList> lists(4);
    for (int step = 0; step < 200; ++step) {
      MEAudioChunkList& list = lists[random() % lists.size()];
      const long long d = list.GetDuration();
      // Ranges from -10 to d + 10, so edits also land before and past the ends, even on an empty
      // list.
      const long long at = static_cast<long long>(random() % static_cast<uint64_t>(d + 21)) - 10;
      const long long length = static_cast<long long>(random() % 40);
      switch (random() % 5) {
        case 0: list.InsertChunk(MEAudioChunk(&fDoc, static_cast<int32_t>(random() % 3), 0, 1 + random() % 50), at); break;
        case 1: list.DeleteSlice(at, length); break;
        // Target and source may be the same list, here and in the insertion below, so edits must
        // cope with aliasing.
        case 2: lists[random() % lists.size()] = list.ExtractSlice(at, length); break;
        case 3: list.InsertChunkList(lists[random() % lists.size()], at); break;
        default: list.ReplaceRangeWithChunk(MEAudioChunk::CreateSilentChunk(&fDoc, length), at, length); break;
      }
      int64_t sum = 0;
      for (long i = 0; i < list.GetNbChunks(); ++i) sum += list.GetChunk(i).GetDuration();
      ASSERT_EQ(sum, list.GetDuration());
    }
  }
  // Each round's lists are destroyed by now, so a count above zero means an edit leaked a
  // reference.
  for (MEAudioChunkFileIndex i = 0; i < 3; ++i) EXPECT_EQ(fManager->GetRefCount(i), 0) << i;
}

}  // namespace
