/*
 * Tests a video clip that holds two chunk lists, the whole media and the visible slice left
 * between a start and an end trim, and checks that edits keep the two in step. The fixture
 * supplies a document, a media file and a top-level container. AddClip places a clip there, and
 * StateOf reduces it to six times that are compared with expected values written in frames.
 * ExpectConsistent recomputes the visible slice from the media and the trims. It also compares the
 * position, so a start trim must be followed by a move before it is called, as TrimStart does.
 */
#include "Source/Vost/TVideoClip.h"

#include <gtest/gtest.h>

#include <memory>

#include "Source/Vost/TVostTLC.h"
#include "VostVideo/VostVideoTestSupport.h"
#include "support/TestFolder.h"

using namespace vost_video_test;

namespace {


// The span of a clip and of its media.
struct ClipState {
  // Filled by position from StateOf, Frames and the tables, and all six share one type, so a
  // changed order would still compile but compare the wrong values. start is where the visible
  // part begins, preStart where the media begins.
  VostTime start, duration, startTrim, endTrim, preStart, preDuration;
  bool operator==(const ClipState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ClipState& s) {
  return out << "{start " << s.start / kFrame << "f, duration " << s.duration / kFrame << "f, trims "
             << s.startTrim / kFrame << "f/" << s.endTrim / kFrame << "f, media " << s.preStart / kFrame
             << "f + " << s.preDuration / kFrame << "f}";
}

// The start read here takes the trim into account: with a start trim of 11 frames on a clip at
// frame 50 it is 61, while GetStartTime still gives 50.
ClipState StateOf(const TVideoClip& clip) {
  return {clip.GetAbsoluteStartTimeOfVideoClip(true), clip.GetDuration(), clip.GetStartTrim(),
          clip.GetEndTrim(), clip.GetPreTrimChunkList()->GetStartTime(),
          clip.GetPreTrimChunkList()->GetDuration()};
}

// In frames, for readable tables.
ClipState Frames(VostTime start, VostTime duration, VostTime startTrim, VostTime endTrim, VostTime preStart,
                 VostTime preDuration) {
  return {start * kFrame, duration * kFrame, startTrim * kFrame, endTrim * kFrame, preStart * kFrame,
          preDuration * kFrame};
}

class VideoClipTest : public ::testing::Test {
protected:
  // A clip of 100 frames of media at frame 50 of the top-level container.
  TVideoClip* AddClip(VostTime startFrame = 50, VostTime frames = 100) {
    // The constructor takes pos by reference and can round its start to a whole frame, so the same
    // pos goes on to _SetPos, which puts the clip into the container.
    TVostWSObjPos pos{&fTLC, 0, startFrame * kFrame, 0};
    auto* clip = new TVideoClip("clip", &fDoc, &fFile, frames * kFrame, pos);
    clip->_SetPos(pos);
    return clip;
  }
  // Trims the start and, as the timeline does, moves the clip to where its video now starts.
  void TrimStart(TVideoClip* clip, VostTime trim) {
    // The trim comes first, because the new position is read from the trimmed list it produces.
    // Media at 40 with a trim of 10 moves the clip to 50.
    clip->SetStartTrim(trim);
    clip->SetPos({&fTLC, 0, clip->GetTrimmedChunkList()->GetStartTime(), 0});
  }
  // The trimmed list is the pre-trim list's slice between the trims, and the length follows.
  static void ExpectConsistent(const TVideoClip& clip) {
    const TVideoChunkList* pre = clip.GetPreTrimChunkList();
    const TVideoChunkList expected = pre->ExtractSlice(
        pre->GetStartTime() + clip.GetStartTrim(),
        pre->GetDuration() - clip.GetStartTrim() - clip.GetEndTrim());
    EXPECT_EQ(*clip.GetTrimmedChunkList(), expected);
    EXPECT_EQ(clip.GetDuration(), clip.GetTrimmedChunkList()->GetDuration());
    // Holds only once the clip has been moved after a start trim: SetStartTrim leaves the position
    // alone while the trimmed list begins later.
    EXPECT_EQ(clip.GetAbsoluteStartTime(), clip.GetTrimmedChunkList()->GetStartTime());
  }

  // Members are destroyed in reverse order, so the container goes before the file and the document
  // that its contents point to.
  TVostDoc fDoc{kRate};
  TestChunkFile fFile{&fDoc, 0};
  TVostTLC fTLC{"tlc", &fDoc};
};

// Start and length are both brought to whole frames, losing 700 and 100 units. The media isn't cut
// for that: the one chunk still takes in all 5 s + 100 units of source and plays them in 5 s.
TEST_F(VideoClipTest, AClipFromAFileStretchesItsMediaOntoWholeFrames) {
  TVostWSObjPos pos{&fTLC, 0, 10 * kFrame + 700, 0};
  TVideoClip clip("clip", &fDoc, &fFile, 5 * kSecond + 100, pos);
  EXPECT_EQ(pos.fStartTime, 10 * kFrame);
  const TVideoChunkList* list = clip.GetTrimmedChunkList();
  ASSERT_EQ(list->GetCount(), 1);
  EXPECT_EQ(list->GetDuration(), 5 * kSecond);
  EXPECT_EQ(list->GetChunk(0).GetSourceDuration(), 5 * kSecond + 100);
  EXPECT_EQ(*clip.GetPreTrimChunkList(), *list);
  EXPECT_EQ(clip.GetType(), VostWSObjType::kVideoClip);
}

TEST_F(VideoClipTest, TrimsLandOnFramesAndAlwaysLeaveAFrame) {
  TVideoClip* clip = AddClip();
  // Half a frame plus one unit goes up to the next frame, so the trim becomes 11 and 89 of the 100
  // frames stay visible.
  clip->SetStartTrim(10 * kFrame + kFrame / 2 + 1);
  EXPECT_EQ(StateOf(*clip), Frames(61, 89, 11, 0, 50, 100));
  EXPECT_EQ(clip->GetStartTime(), 50 * kFrame);
  clip->SetStartTrim(100 * kFrame);
  EXPECT_EQ(StateOf(*clip), Frames(149, 1, 99, 0, 50, 100));
  clip->SetStartTrim(0);
  clip->SetEndTrim(100 * kFrame);
  EXPECT_EQ(StateOf(*clip), Frames(50, 1, 0, 99, 50, 100));
  clip->SetEndTrim(20 * kFrame);
  EXPECT_EQ(StateOf(*clip), Frames(50, 80, 0, 20, 50, 100));
  ExpectConsistent(*clip);
  TrimStart(clip, 5 * kFrame);
  ExpectConsistent(*clip);
}

TEST_F(VideoClipTest, MovingTheClipMovesBothListsKeepingTheTrim) {
  TVideoClip* clip = AddClip();
  clip->SetStartTrim(10 * kFrame);
  // The position given is that of the visible part, so the media lands one start trim before it:
  // 200 - 10 = 190. The 5 extra units are rounded away.
  clip->SetPos({&fTLC, 0, 200 * kFrame + 5, 0});
  EXPECT_EQ(StateOf(*clip), Frames(200, 90, 10, 0, 190, 100));
  ExpectConsistent(*clip);
}

struct DeleteCase {
  const char* what;
  VostTime from, to;  // frames
  // What DeleteSlice returns: true when the cut takes in the whole visible part, and the clip is
  // then left as it was.
  bool whole;
  ClipState after;    // frames
};

// The clip: media 40..160 with trims of 10 at the start and 20 at the end, so visible
// 50..140. A cut over one edge drops that edge's trim (and only it) from the media.
const DeleteCase kDeleteCases[] = {
    {"wholly before", 10, 30, false, {30, 90, 10, 20, 20, 120}},
    {"inside", 60, 70, false, {50, 80, 10, 20, 40, 110}},
    {"wholly after", 170, 180, false, {50, 90, 10, 20, 40, 120}},
    {"over the start", 30, 60, false, {30, 80, 0, 20, 30, 100}},
    {"over the end", 130, 170, false, {50, 80, 10, 0, 40, 90}},
    {"everything", 0, 200, true, {50, 90, 10, 20, 40, 120}},
    {"open ends", kVostUndefinedTime, kVostUndefinedTime, true, {50, 90, 10, 20, 40, 120}},
};

class VideoClipDeleteTest : public VideoClipTest, public ::testing::WithParamInterface<DeleteCase> {};

// For the cut 30..60 the visible 50..140 loses 50..60, so 80 frames remain and the start trim is
// gone. Closing the 30-frame gap puts them at 30, and the 20 frames of end trim bring the media to
// 100. The cut 10..30 just moves clip and media back by 20.
TEST_P(VideoClipDeleteTest, DeleteSliceClosesUpAndMovesTheClip) {
  const DeleteCase& c = GetParam();
  TVideoClip* clip = AddClip(40, 120);
  TrimStart(clip, 10 * kFrame);
  clip->SetEndTrim(20 * kFrame);
  ASSERT_EQ(StateOf(*clip), Frames(50, 90, 10, 20, 40, 120));
  // kVostUndefinedTime marks an open end and isn't a frame count; multiplied by kFrame it would no
  // longer be recognized.
  const auto frames = [](VostTime t) { return t == kVostUndefinedTime ? t : t * kFrame; };
  EXPECT_EQ(clip->DeleteSlice(frames(c.from), frames(c.to), nullptr), c.whole);
  const ClipState& a = c.after;
  EXPECT_EQ(StateOf(*clip), Frames(a.start, a.duration, a.startTrim, a.endTrim, a.preStart, a.preDuration));
  EXPECT_TRUE(clip->HasBeenEdited());
  ExpectConsistent(*clip);
}

INSTANTIATE_TEST_SUITE_P(Cases, VideoClipDeleteTest, ::testing::ValuesIn(kDeleteCases),
                         [](const auto& info) {
                           // GoogleTest takes only letters, digits and underscores in these names
                           // and wants them unique, so each row needs its own text.
                           std::string name = info.param.what;
                           for (char& ch : name)
                             if (ch == ' ')
                               ch = '_';
                           return name;
                         });

// The visible part is 40..150, so 150 is its end edge. The 10 trimmed frames behind it are dropped
// and don't end up between old and new material: 110 + 30 = 140 frames. The result, 180, is where
// the inserted slice ends.
TEST_F(VideoClipTest, InsertSliceAtTheEndAppendsAndDropsTheEndTrim) {
  TVideoClip* clip = AddClip(40, 120);
  clip->SetEndTrim(10 * kFrame);
  TestChunkFile other(&fDoc, 1);
  TVostWSObjPos pos{nullptr, 0, 0, 0};
  TVideoClip slice("slice", &fDoc, &other, 30 * kFrame, pos);
  EXPECT_EQ(clip->InsertSlice(150 * kFrame, &slice, nullptr), 180 * kFrame);
  EXPECT_EQ(StateOf(*clip), Frames(40, 140, 0, 0, 40, 140));
  EXPECT_EQ(clip->GetTrimmedChunkList()->GetChunk(1).GetFile(), &other);
  ExpectConsistent(*clip);

  EXPECT_EQ(clip->InsertSlice(300 * kFrame, &slice, nullptr), kVostUndefinedTime);
  EXPECT_EQ(clip->InsertSlice(10 * kFrame, &slice, nullptr), kVostUndefinedTime);
  // The clip now has a chunk that points to other, a local, so it is deleted before that file goes
  // out of scope.
  delete clip;
}

// Here the 10 frames trimmed away before the visible start go. The slice takes 50..80 and the 110
// visible frames follow it, with the media now starting at 50.
TEST_F(VideoClipTest, InsertSliceAtTheStartPutsTheSliceInFrontOfTheVisibleMedia) {
  TVideoClip* clip = AddClip(40, 120);
  TrimStart(clip, 10 * kFrame);
  TestChunkFile other(&fDoc, 1);
  TVostWSObjPos pos{nullptr, 0, 0, 0};
  TVideoClip slice("slice", &fDoc, &other, 30 * kFrame, pos);
  EXPECT_EQ(clip->InsertSlice(50 * kFrame, &slice, nullptr), 80 * kFrame);
  EXPECT_EQ(StateOf(*clip), Frames(50, 140, 0, 0, 50, 140));
  EXPECT_EQ(clip->GetPreTrimChunkList()->GetChunk(0).GetFile(), &other);
  ExpectConsistent(*clip);
  delete clip;
}

// A hidden (muted) clip has no visible edges: a slice put at either end of it goes in
// between the media, and the trims and the media trimmed away stay.
TEST_F(VideoClipTest, InsertSliceAtTheEdgeOfAMutedClipKeepsItsTrims) {
  TestChunkFile other(&fDoc, 1);
  TVostWSObjPos pos{nullptr, 0, 0, 0};
  TVideoClip slice("slice", &fDoc, &other, 30 * kFrame, pos);
  struct Case {
    const char* name;
    VostTime at;
    ClipState after;
  };
  // The clip shows 50..150. Either way both lists grow by 30 frames, from 100 to 130 visible and
  // from 120 to 150 in all. Both passes use the same slice, so InsertSlice must leave it intact.
  for (const Case& c : {Case{"start", 50, Frames(50, 130, 10, 10, 40, 150)},
                        Case{"end", 150, Frames(50, 130, 10, 10, 40, 150)}}) {
    SCOPED_TRACE(c.name);
    TVideoClip* clip = AddClip(40, 120);
    TrimStart(clip, 10 * kFrame);
    clip->SetEndTrim(10 * kFrame);
    ASSERT_EQ(StateOf(*clip), Frames(50, 100, 10, 10, 40, 120));
    clip->SetMuted(true);
    EXPECT_EQ(clip->InsertSlice(c.at * kFrame, &slice, nullptr), (c.at + 30) * kFrame);
    EXPECT_EQ(StateOf(*clip), c.after);
    ExpectConsistent(*clip);
    delete clip;
  }
}

TEST_F(VideoClipTest, SliceCopiesKeepTrimsOnlyWhenWhole) {
  TVideoClip* clip = AddClip(40, 120);
  clip->SetStartTrim(10 * kFrame);
  std::unique_ptr<TVideoClip> whole(dynamic_cast<TVideoClip*>(clip->GetCopy("copy", nullptr)));
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->GetStartTrim(), 10 * kFrame);
  EXPECT_EQ(*whole->GetPreTrimChunkList(), *clip->GetPreTrimChunkList());
  EXPECT_EQ(whole->GetStartTime(), clip->GetStartTime());
  EXPECT_STREQ(whole->GetName(), "clip");

  // A partial copy holds just the media it shows, so the trims are zero and nothing outside 60..70
  // can be trimmed back in.
  std::unique_ptr<TVideoClip> part(
      dynamic_cast<TVideoClip*>(clip->GetSliceCopy(60 * kFrame, 70 * kFrame, nullptr, nullptr)));
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->GetStartTrim(), 0);
  EXPECT_EQ(part->GetDuration(), 10 * kFrame);
  EXPECT_EQ(part->GetPreTrimChunkList()->GetDuration(), 10 * kFrame);
  EXPECT_EQ(part->GetAbsoluteStartTime(), 60 * kFrame);

  EXPECT_EQ(clip->GetSliceCopy(200 * kFrame, 300 * kFrame, nullptr, nullptr), nullptr);

  // A copy out of the tree (a clipboard's) is copied in turn, whole or in part.
  ASSERT_EQ(whole->GetParent(), nullptr);
  std::unique_ptr<TVideoClip> again(dynamic_cast<TVideoClip*>(whole->GetCopy("again", nullptr)));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetStartTrim(), 10 * kFrame);
  EXPECT_EQ(*again->GetTrimmedChunkList(), *clip->GetTrimmedChunkList());
  std::unique_ptr<TVideoClip> partOfCopy(
      dynamic_cast<TVideoClip*>(whole->GetSliceCopy(60 * kFrame, 70 * kFrame, nullptr, nullptr)));
  ASSERT_NE(partOfCopy, nullptr);
  EXPECT_EQ(partOfCopy->GetDuration(), 10 * kFrame);
  EXPECT_EQ(whole->GetSliceCopy(200 * kFrame, 300 * kFrame, nullptr, nullptr), nullptr);
}

TEST_F(VideoClipTest, TimeStretchIgnoresAnEndBeforeTheClipOrAtItsStart) {
  TVideoClip* clip = AddClip(40, 100);
  const ClipState before = StateOf(*clip);
  // The arguments are the span's start, its end and the time that end moves to. 30 and 50 aren't
  // after the span's start at 50, so both calls change nothing.
  clip->TimeStretch(50 * kFrame, 60 * kFrame, 30 * kFrame);
  clip->TimeStretch(50 * kFrame, 60 * kFrame, 50 * kFrame);
  EXPECT_EQ(StateOf(*clip), before);
  // The span 50..60 now ends at 80: its 10 frames of source play for 30, and the clip grows from
  // 100 to 120. Chunk 0 is the untouched 40..50.
  clip->TimeStretch(50 * kFrame, 60 * kFrame, 80 * kFrame);
  EXPECT_EQ(StateOf(*clip), Frames(40, 120, 0, 0, 40, 120));
  EXPECT_EQ(clip->GetTrimmedChunkList()->GetChunk(1).GetSourceDuration(), 10 * kFrame);
}

TEST_F(VideoClipTest, StartAndEndTimesAreListedOnceInOrder) {
  AddClip(40, 100);
  TVideoClip* later = AddClip(100, 100);
  ZzArray<VostTime> times;
  // The second pass offers the same times again and must add none. The clips overlap, so the start
  // at 100 has to be sorted in before the other clip's end at 140.
  for (int pass = 0; pass < 2; ++pass) {
    for (long i = 0; i < fTLC.GetChildrenCount(); ++i)
      dynamic_cast<TVideoClip*>(fTLC.GetChild(i))
          ->AddListOfStartAndEndTimeOfVideoClip(0, 1000 * kFrame, times, false);
  }
  ASSERT_EQ(times.CountItems(), 4);
  EXPECT_EQ(times[0], 40 * kFrame);
  EXPECT_EQ(times[1], 100 * kFrame);
  EXPECT_EQ(times[2], 140 * kFrame);
  EXPECT_EQ(times[3], 200 * kFrame);
  later->SetMuted(true);
  ZzArray<VostTime> visible;
  later->AddListOfStartAndEndTimeOfVideoClip(0, 1000 * kFrame, visible, false);
  EXPECT_EQ(visible.CountItems(), 0);
}

TEST_F(VideoClipTest, QueriesReadTheVisibleSpan) {
  TVideoClip* clip = AddClip(40, 100);
  // The span is half open: 40 belongs to the clip and 140 doesn't, so a range that stops at 40
  // misses it.
  EXPECT_TRUE(clip->ContainsVideoAtTime(40 * kFrame));
  EXPECT_FALSE(clip->ContainsVideoAtTime(140 * kFrame));
  EXPECT_TRUE(clip->ContainsVideoDuring(0, 41 * kFrame, false, false));
  EXPECT_FALSE(clip->ContainsVideoDuring(0, 40 * kFrame, false, false));
  EXPECT_TRUE(clip->ContainsVideoDuring(139 * kFrame, kVostUndefinedTime, false, false));
  EXPECT_EQ(clip->GranulateTime(60 * kFrame + 10), 60 * kFrame);
  EXPECT_EQ(clip->GranulateTime(0), 40 * kFrame);
  EXPECT_EQ(clip->GranulateTime(500 * kFrame), 140 * kFrame);
}

TEST_F(VideoClipTest, UndoRestoresListsTrimsAndPosition) {
  TVideoClip* clip = AddClip(40, 120);
  TrimStart(clip, 10 * kFrame);
  const ClipState before = StateOf(*clip);
  // Taken before the edits and still owned by the test afterwards. The edits change position,
  // lists and both trims, so the restore has to cover them all.
  std::unique_ptr<TVostWSObjMemento> memento(clip->GetMemento());
  clip->DeleteSlice(30 * kFrame, 90 * kFrame, nullptr);
  clip->SetEndTrim(5 * kFrame);
  ASSERT_NE(StateOf(*clip), before);
  clip->SetMemento(memento.get());
  EXPECT_EQ(StateOf(*clip), before);
  ExpectConsistent(*clip);
}

TEST_F(VideoClipTest, ArchiveKeepsBothListsAndTheTrims) {
  TestFolder folder;
  TestChunkFile* file = new TestChunkFile(ArchiveDoc(), 3);
  const std::string path = folder.Path() + "/clip.arch";
  ClipState written{};
  {
    // Without a document record: the document root is read by its own tests.
    TVostTLC tlc("tlc", nullptr);
    TVostWSObjPos pos{&tlc, 0, 40 * kFrame, 0};
    auto* clip = new TVideoClip("clip", nullptr, file, 120 * kFrame, pos);
    clip->_SetPos(pos);
    clip->SetStartTrim(10 * kFrame);
    clip->SetEndTrim(7 * kFrame);
    written = StateOf(*clip);
    ASSERT_EQ(VideoTestArchiveHandler().WriteArchiveWithCPPHead(path.c_str(), &tlc), kVostArchiveWriteOK);
  }
  VideoTestArchiveHandler reader;
  std::unique_ptr<TVostTLC> tlc = reader.ReadArchiveWithCPPHeadOf<TVostTLC>(path.c_str());
  ASSERT_NE(tlc, nullptr) << reader.GetFailureReason();
  auto* clip = dynamic_cast<TVideoClip*>(tlc->GetChild(0));
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(StateOf(*clip), written);
  auto* readFile = dynamic_cast<TestChunkFile*>(clip->GetTrimmedChunkList()->GetChunk(0).GetFile());
  ASSERT_NE(readFile, nullptr);
  EXPECT_EQ(readFile->fIndex, 3u);
  // One chunk in the media list and one in the visible list refer to the file, and both must come
  // back to the same object.
  EXPECT_EQ(readFile->fUses, 2);
  // The tree goes first, since its chunks refer to the file deleted next.
  tlc.reset();
  delete readFile;
  delete file;
}

}  // namespace
