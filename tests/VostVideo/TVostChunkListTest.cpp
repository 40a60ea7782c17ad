/*
 * Checks how TVideoChunk pieces are cut, stretched and moved, how TVideoChunkList strings them
 * together on a timeline, and how a list survives an archive. Single chunks are cut at times
 * relative to their own start, while lists take times on the timeline they begin on. The tests
 * share one measure of lifetime, the file's fUses count, which rises and falls with the pieces
 * that name it. The archive tests wrap a list in a holder object, write it through a handler that
 * knows the holder's class id, and compare the result with values written by hand.
 */
#include "Source/Vost/TVostChunkList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "Source/Vost/Archive/VostArchiveClassTable.h"
#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "VostVideo/VostVideoTestSupport.h"
#include "support/TestFolder.h"

using namespace vost_video_test;

namespace {

// One slice request and its expected result. Both from and to are times within the chunk, not a
// start and a length. The last three fields are compared only when pieces is not 0.
struct SliceCase {
  const char* what;
  VostTime from, to;
  int pieces;
  VostTime duration, sourceStart, sourceDuration;
};

// A chunk of 100 frames playing 200 source frames from source 1000 (double speed).
const SliceCase kSliceCases[] = {
    {"inside", 10, 30, 1, 20, 1020, 40},
    {"from before the start", -5, 10, 1, 10, 1000, 20},
    {"to after the end", 90, 150, 1, 10, 1180, 20},
    {"empty", 30, 30, 0, 0, 0, 0},
    {"wholly after", 150, 200, 0, 0, 0, 0},
    {"wholly before", -50, -10, 0, 0, 0, 0},
    {"whole", 0, 100, 1, 100, 1000, 200},
};

class ChunkSliceTest : public ::testing::TestWithParam<SliceCase> {};

TEST_P(ChunkSliceTest, ExtractSliceClampsAndScalesTheSource) {
  const SliceCase& c = GetParam();
  TVostDoc doc(kRate);
  TestChunkFile file(&doc, 0);
  TVideoChunk chunk(&file, 1000, 200);
  // Changes only the playing length: the source span stays 200, so one frame of the chunk covers
  // two of the source. The slice 10 to 30 therefore starts at 1000 + 2 * 10 = 1020 and spans 40.
  chunk.SetDuration(100);
  TVideoChunk out;
  ASSERT_EQ(chunk.ExtractSlice(&out, c.from, c.to), c.pieces);
  if (!c.pieces)
    return;
  EXPECT_EQ(out.GetDuration(), c.duration);
  EXPECT_EQ(out.GetSourceStart(), c.sourceStart);
  EXPECT_EQ(out.GetSourceDuration(), c.sourceDuration);
  EXPECT_EQ(out.GetFile(), &file);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChunkSliceTest, ::testing::ValuesIn(kSliceCases),
                         [](const auto& info) {
                           // GoogleTest allows no spaces in a parameterised test's name, and the
                           // names must differ within the suite.
                           std::string name = info.param.what;
                           for (char& ch : name)
                             if (ch == ' ')
                               ch = '_';
                           return name;
                         });

TEST(VostChunkTest, SourceTimesBeyondThirtyTwoBitsStayExact) {
  TVostDoc doc(kRate);
  TestChunkFile file(&doc, 0);
  // Twice this value no longer fits 32 bits, signed or unsigned. Scaling by a plain product would
  // form 3e9 * 6e9 = 1.8e19, which is also beyond a signed 64-bit integer.
  const VostTime big = 3'000'000'000LL;
  TVideoChunk chunk(&file, big, 2 * big);
  TVideoChunk out;
  ASSERT_EQ(chunk.ExtractSlice(&out, big, 2 * big), 1);
  EXPECT_EQ(out.GetSourceStart(), 2 * big);
  EXPECT_EQ(out.GetSourceDuration(), big);
  EXPECT_EQ(chunk.GetSourceTimeAt(big + 1), 2 * big + 1);
}

TEST(VostChunkTest, EveryLivePieceHoldsOneUseOfItsFile) {
  TVostDoc doc(kRate);
  TestChunkFile file(&doc, 0);
  {
    // The inner block ends the life of the chunk and the cut pieces, so that the count can be seen
    // to fall back to 0.
    TVideoChunk chunk(&file, 0, 100);
    EXPECT_EQ(file.fUses, 1);
    TVideoChunk out[3];
    // The range 10 to 20 is stretched to end at 50: out[0] keeps the first 10 frames, out[1] plays
    // 10 source frames over 40, and out[2] goes on from source 20. Three new uses join the chunk's
    // own.
    EXPECT_EQ(chunk.TimeStretch(out, 10, 20, 50), 3);
    EXPECT_EQ(file.fUses, 4);
    EXPECT_EQ(out[1].GetDuration(), 40);
    EXPECT_EQ(out[1].GetSourceDuration(), 10);
    EXPECT_EQ(out[2].GetSourceStart(), 20);
    // The copy adds a fifth use. The assignment after it gives up one use and takes another, so it
    // adds none.
    TVideoChunk copy = out[0];
    out[0] = out[2];
    EXPECT_EQ(file.fUses, 5);
    // A move hands the use over; had it copied, the count would be 6.
    TVideoChunk moved = std::move(copy);
    EXPECT_EQ(file.fUses, 5);
  }
  EXPECT_EQ(file.fUses, 0);
}

TEST(VostChunkTest, SplitDeleteAndStretchWriteOnlyTheNonEmptyParts) {
  TVostDoc doc(kRate);
  TestChunkFile file(&doc, 0);
  TVideoChunk chunk(&file, 0, 100);
  TVideoChunk out[3];
  EXPECT_EQ(chunk.Split(out, 40), 2);
  EXPECT_EQ(out[0].GetDuration() + out[1].GetDuration(), 100);
  // A cut at either end leaves one side empty, and an empty side is neither written nor counted.
  EXPECT_EQ(chunk.Split(out, 0), 1);
  EXPECT_EQ(chunk.Split(out, 100), 1);
  EXPECT_EQ(chunk.DeleteSlice(out, 0, 100), 0);
  EXPECT_EQ(chunk.DeleteSlice(out, 20, 30), 2);
  EXPECT_EQ(out[1].GetSourceStart(), 30);
  // An empty range yields 0 although nothing was removed, unlike the 0 of DeleteSlice above, which
  // means that nothing is left.
  EXPECT_EQ(chunk.TimeStretch(out, 50, 50, 80), 0);
  EXPECT_EQ(chunk.TimeStretch(out, 0, 100, 300), 1);
  EXPECT_EQ(out[0].GetDuration(), 300);
}

TEST(VostChunkTest, HasMovedSnapsTheEndToAVideoFrame) {
  TVostDoc doc(kRate);
  TestChunkFile file(&doc, 0);
  TVideoChunk chunk(&file, 0, 10 * kFrame + 100);
  // The end falls 100 past a frame boundary and is pulled back to it. The source span is left
  // alone, so the chunk now plays slightly more source than its duration.
  chunk.HasMoved(kFrame);
  EXPECT_EQ(chunk.GetDuration(), 10 * kFrame);
  EXPECT_EQ(chunk.GetSourceDuration(), 10 * kFrame + 100);
}

class ChunkListTest : public ::testing::Test {
protected:
  // Three pieces of 100, 200 and 300 frames from sources 0, 1000 and 5000, starting at 1000.
  TVideoChunkList MakeList() {
    // These chunks die when the function returns, so only the list's own pieces still count as
    // uses of the file.
    const TVideoChunk chunks[] = {{&fFile, 0, 100}, {&fFile, 1000, 200}, {&fFile, 5000, 300}};
    TVideoChunkList list;
    list.Init(chunks, 3, 1000);
    return list;
  }
  static std::vector<VostTime> Durations(const TVideoChunkList& list) {
    std::vector<VostTime> out;
    for (long i = 0; i < list.GetCount(); ++i)
      out.push_back(list.GetChunk(i).GetDuration());
    return out;
  }
  static std::vector<VostTime> Sources(const TVideoChunkList& list) {
    std::vector<VostTime> out;
    for (long i = 0; i < list.GetCount(); ++i)
      out.push_back(list.GetChunk(i).GetSourceStart());
    return out;
  }

  // Must stay declared before fFile, whose initialiser takes its address; it is also destroyed
  // after it.
  TVostDoc fDoc{kRate};
  TestChunkFile fFile{&fDoc, 0};
};

TEST_F(ChunkListTest, InitSumsTheDurations) {
  const TVideoChunkList list = MakeList();
  EXPECT_EQ(list.GetStartTime(), 1000);
  EXPECT_EQ(list.GetDuration(), 600);
  EXPECT_EQ(fFile.fUses, 3);
  TVideoChunkList empty;
  EXPECT_EQ(empty.GetCount(), 0);
  EXPECT_EQ(empty.GetStartTime(), 0);
  EXPECT_EQ(empty.GetChunkAtTime(0), nullptr);
}

// Pieces cover half-open ranges, here 1000 to 1100, 1100 to 1300 and 1300 to 1600, so a shared
// boundary belongs to the piece that starts there.
TEST_F(ChunkListTest, GetChunkAtTimeTakesTheLaterPieceAtABoundaryAndNoneAtTheEnd) {
  const TVideoChunkList list = MakeList();
  EXPECT_EQ(list.GetChunkAtTime(999), nullptr);
  EXPECT_EQ(list.GetChunkAtTime(1000), &list.GetChunk(0));
  EXPECT_EQ(list.GetChunkAtTime(1099), &list.GetChunk(0));
  EXPECT_EQ(list.GetChunkAtTime(1100), &list.GetChunk(1));
  EXPECT_EQ(list.GetChunkAtTime(1599), &list.GetChunk(2));
  EXPECT_EQ(list.GetChunkAtTime(1600), nullptr);
  EXPECT_EQ(list.GetStartTimeOfChunk(&list.GetChunk(2)), 1300);
  // A piece is looked up by its address, not its value: an equal piece of another list is not
  // found, and kVostEarliestTime is the answer.
  const TVideoChunkList other = MakeList();
  EXPECT_EQ(list.GetStartTimeOfChunk(&other.GetChunk(0)), kVostEarliestTime);
}

TEST_F(ChunkListTest, ExtractSliceKeepsThePartInTheRange) {
  const TVideoChunkList list = MakeList();
  // Takes a start and a length. The range 1050 to 1150 covers the last 50 frames of the first
  // piece and the first 50 of the second.
  const TVideoChunkList slice = list.ExtractSlice(1050, 100);
  EXPECT_EQ(slice.GetStartTime(), 1050);
  EXPECT_EQ(Durations(slice), (std::vector<VostTime>{50, 50}));
  EXPECT_EQ(Sources(slice), (std::vector<VostTime>{50, 1000}));
  // A range that begins before the list keeps its length from the list's start.
  const TVideoChunkList before = list.ExtractSlice(0, 300);
  EXPECT_EQ(before.GetStartTime(), 1000);
  EXPECT_EQ(before.GetDuration(), 300);
  const TVideoChunkList tail = list.ExtractSlice(1500, 1000);
  EXPECT_EQ(tail.GetDuration(), 100);
  EXPECT_EQ(list.ExtractSlice(2000, 10).GetCount(), 0);
  // Takes a start and an end instead of a length, and the caller owns the list it returns.
  std::unique_ptr<TVideoChunkList> copy(list.GetSliceCopy(1100, 1300));
  EXPECT_EQ(Durations(*copy), (std::vector<VostTime>{200}));
}

TEST_F(ChunkListTest, DeleteSliceClosesUpAndSaysWhenTheListIsEmpty) {
  TVideoChunkList list = MakeList();
  const TVideoChunkList original = list;
  // A zero length also returns true while the list stays as it was, so the result alone does not
  // show that the list is empty.
  EXPECT_TRUE(list.DeleteSlice(1200, 0));
  EXPECT_EQ(list, original);

  // Removes 1150 to 1250 from inside the second piece, which spans 1100 to 1300. What remains is
  // 50 frames from source 1000 and 50 from source 1000 + 150.
  EXPECT_FALSE(list.DeleteSlice(1150, 100));
  EXPECT_EQ(Durations(list), (std::vector<VostTime>{100, 50, 50, 300}));
  EXPECT_EQ(Sources(list), (std::vector<VostTime>{0, 1000, 1150, 5000}));
  EXPECT_EQ(list.GetStartTime(), 1000);

  EXPECT_FALSE(list.DeleteSlice(1000, 100));
  EXPECT_EQ(list.GetDuration(), 400);

  // The start time outlives the last piece.
  EXPECT_TRUE(list.DeleteSlice(900, 10000));
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetStartTime(), 1000);
}

TEST_F(ChunkListTest, InsertChunkListSplitsOnlyAPieceItLandsInside) {
  const TVideoChunk inserted[] = {{&fFile, 9000, 10}};
  TVideoChunkList other;
  other.Init(inserted, 1, 0);

  TVideoChunkList inside = MakeList();
  // 1150 lies 50 frames into the second piece, which is split into 50 and 150 around the
  // insertion.
  inside.InsertChunkList(other, 1150);
  EXPECT_EQ(Durations(inside), (std::vector<VostTime>{100, 50, 10, 150, 300}));
  EXPECT_EQ(inside.GetDuration(), 610);

  TVideoChunkList boundary = MakeList();
  boundary.InsertChunkList(other, 1100);
  EXPECT_EQ(Durations(boundary), (std::vector<VostTime>{100, 10, 200, 300}));

  TVideoChunkList front = MakeList();
  // A time before the list inserts at its front without moving its start, and the inserted list's
  // own start of 0 plays no part.
  front.InsertChunkList(other, 500);
  EXPECT_EQ(Sources(front), (std::vector<VostTime>{9000, 0, 1000, 5000}));
  EXPECT_EQ(front.GetStartTime(), 1000);

  TVideoChunkList back = MakeList();
  back.InsertChunkList(other, 5000);
  EXPECT_EQ(Sources(back), (std::vector<VostTime>{0, 1000, 5000, 9000}));
}

TEST_F(ChunkListTest, TimeStretchScalesTheMiddleAndKeepsItsSource) {
  TVideoChunkList list = MakeList();
  // The arguments are the old start, the old end and the new end. 100 frames become 200, so the 50
  // frames taken from each of the first two pieces double, and the total grows from 600 to 700.
  list.TimeStretch(1050, 1150, 1250);
  EXPECT_EQ(Durations(list), (std::vector<VostTime>{50, 100, 100, 150, 300}));
  EXPECT_EQ(list.GetChunk(1).GetSourceDuration(), 50);
  EXPECT_EQ(list.GetDuration(), 700);
}

TEST_F(ChunkListTest, MoveSnapsTheStartAndEveryPieceEndToVideoFrames) {
  const TVideoChunk chunks[] = {{&fFile, 0, 3 * kFrame + 10}, {&fFile, 0, 2 * kFrame - 10}};
  TVideoChunkList list;
  list.Init(chunks, 2, 0);
  // The extra 10 and the missing 10 cancel out, so the total was already 5 frames; only the
  // separate durations show that the boundary between the pieces was snapped too.
  list.Move(5 * kFrame + 900);
  EXPECT_EQ(list.GetStartTime(), 5 * kFrame);
  EXPECT_EQ(Durations(list), (std::vector<VostTime>{3 * kFrame, 2 * kFrame}));
  EXPECT_EQ(list.GetDuration(), 5 * kFrame);

  TVideoChunkList empty;
  // With no pieces to align, the time is taken as given.
  empty.Move(123);
  EXPECT_EQ(empty.GetStartTime(), 123);
}

// Holds a list as the body of an archived record.
class ListHolder : public VostArchivable {
public:
  ListHolder() = default;
  explicit ListHolder(VostArchiveHandler* handler) : VostArchivable(handler) { fList.ReadFromArchive(handler); }
  bool WriteToArchive(VostArchiveHandler* handler) const override {
    fList.WriteToArchive(handler);
    return true;
  }
  TVideoChunkList fList;
};

// Files a ListHolder under a class id of the model. Both overrides must use the same id, or a
// written holder could not be created again on reading; other objects go to the base handler.
class ListArchiveHandler : public VideoTestArchiveHandler {
public:
  unsigned long GetCPPClassID(const VostArchivable* object) override {
    if (dynamic_cast<const ListHolder*>(object))
      return VostBaseCPPClassID("TVostMasterMovieChunk");
    return VideoTestArchiveHandler::GetCPPClassID(object);
  }
  VostArchivable* CreateCPPObject(unsigned long id) override {
    if (id == VostBaseCPPClassID("TVostMasterMovieChunk"))
      return new ListHolder(this);
    return VideoTestArchiveHandler::CreateCPPObject(id);
  }
};

// Writes the values of a list in the archive's order by hand, as the body of a holder.
class HandWrittenHolder : public VostArchivable {
public:
  // The order is start, piece count, then file, source start and two lengths per piece, and last
  // the total, 100 + 200. The two lengths are equal here, so this layout does not tell which comes
  // first.
  bool WriteToArchive(VostArchiveHandler* h) const override {
    h->WriteVostTime(1000);
    h->WriteUInt32(2);
    for (VostTime source : {0, 1000}) {
      h->WriteCPPObject(fFile);
      h->WriteVostTime(source);
      h->WriteVostTime(source == 0 ? 100 : 200);
      h->WriteVostTime(source == 0 ? 100 : 200);
    }
    h->WriteVostTime(300);
    return true;
  }
  TestChunkFile* fFile = nullptr;
};

// Gives the handwritten holder the same class id as ListHolder, so that whole files can be
// compared byte for byte.
class HandArchiveHandler : public ListArchiveHandler {
public:
  unsigned long GetCPPClassID(const VostArchivable* object) override {
    if (dynamic_cast<const HandWrittenHolder*>(object))
      return VostBaseCPPClassID("TVostMasterMovieChunk");
    return ListArchiveHandler::GetCPPClassID(object);
  }
};

std::vector<char> ReadBytes(const std::string& path) {
  std::vector<char> bytes(std::filesystem::file_size(path));
  FILE* f = std::fopen(path.c_str(), "rb");
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
  return bytes;
}

TEST_F(ChunkListTest, ArchiveWritesStartCountPiecesAndStoredDuration) {
  TestFolder folder;
  TestChunkFile* file = new TestChunkFile(ArchiveDoc(), 7);
  ListHolder holder;
  {
    const TVideoChunk chunks[] = {{file, 0, 100}, {file, 1000, 200}};
    holder.fList.Init(chunks, 2, 1000);
  }
  const std::string path = folder.Path() + "/list.arch";
  ASSERT_EQ(ListArchiveHandler().WriteArchiveWithCPPHead(path.c_str(), &holder), kVostArchiveWriteOK);

  HandWrittenHolder hand;
  hand.fFile = file;
  const std::string handPath = folder.Path() + "/hand.arch";
  ASSERT_EQ(HandArchiveHandler().WriteArchiveWithCPPHead(handPath.c_str(), &hand), kVostArchiveWriteOK);
  EXPECT_EQ(ReadBytes(path), ReadBytes(handPath));

  ListArchiveHandler reader;
  std::unique_ptr<ListHolder> read = reader.ReadArchiveWithCPPHeadOf<ListHolder>(path.c_str());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(Durations(read->fList), (std::vector<VostTime>{100, 200}));
  EXPECT_EQ(Sources(read->fList), (std::vector<VostTime>{0, 1000}));
  EXPECT_EQ(read->fList.GetStartTime(), 1000);
  auto* readFile = dynamic_cast<TestChunkFile*>(read->fList.GetChunk(0).GetFile());
  ASSERT_NE(readFile, nullptr);
  EXPECT_EQ(readFile->fIndex, 7u);
  // Both pieces were read back to one shared file object, not to a copy for each.
  EXPECT_EQ(readFile->fUses, 2);
  // The lists must let go of their pieces before the files are deleted, since the pieces hold uses
  // of them and the lists do not delete them.
  holder.fList = TVideoChunkList();
  delete file;
  read.reset();
  delete readFile;
}

TEST_F(ChunkListTest, ArchiveWithAPieceThatNamesNoFileIsRefused) {
  TestFolder folder;
  ListHolder holder;
  TVideoChunk blank;
  // The piece has a length but no file. Writing it succeeds; it is the reader that turns the
  // archive down, returning null instead of a partial list.
  blank.SetDuration(10);
  holder.fList.Init(&blank, 1, 0);
  const std::string path = folder.Path() + "/list.arch";
  ASSERT_EQ(ListArchiveHandler().WriteArchiveWithCPPHead(path.c_str(), &holder), kVostArchiveWriteOK);
  ListArchiveHandler reader;
  EXPECT_EQ(reader.ReadArchiveWithCPPHeadOf<ListHolder>(path.c_str()), nullptr);
}

}  // namespace
