// The commands that meet real media: trims of an imported sound file and of an FFmpeg-written
// movie, the transition pass over clips that really overlap in the working movie, and the
// cleaning of remembered transition descriptions before a save.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MICreateFromFileCommands.h"
#include "Source/MI/_Commands/MIDeleteCommands.h"
#include "Source/MI/_Commands/MIResizeCommands.h"
#include "Source/MI/_Commands/MIStructuralCommandClasses.h"
#include "Source/MI/_Commands/MIUpdateVideoTransitionsCommand.h"
#include "Source/Vost/Archive/DivirizArchiveHandler.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVideoXFadeEffect.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostDocVideoDocument.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Source/Vost/_ME/MEApplicationServices.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Zz/ZzDialogs.h"
#include "Zz/ZzString.h"
#include "support/MIPortFakes.h"
#include "support/MIUndoRoundTrip.h"
#include "support/NoiseWave.h"
#include "support/TestFolder.h"
#include "support/TitledAlerts.h"
#include "support/WhiteNoise.h"

namespace {

using mi_test::ExpectUndoRoundTrip;

constexpr uint32_t kRate = 48000;
// Times count samples at the document's rate, so a second is 48000 units and the fixture's
// timeline of 600 seconds is 28,800,000 units long.
constexpr VostTime kSecond = kRate;

// A lossless movie of `frames` frames at 25 frames per second, written by FFmpeg.
bool WriteMovie(const std::string& path, int frames) {
  // The path stands between single quotes for the shell, so it must not contain one itself.
  // Standard input is closed off twice, by -nostdin and by /dev/null, so that FFmpeg cannot take
  // input meant for the test run.
  const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i color=c=red:size=32x24:rate=25 -frames:v " +
                              std::to_string(frames) + " -c:v png '" + path + "' </dev/null >/dev/null 2>&1";
  // The status is zero when the shell ran and FFmpeg succeeded; a machine without FFmpeg gives a
  // non-zero status and so false.
  return std::system(command.c_str()) == 0;
}

// Holds a real document beside a tree of MIObjects that mirrors it. Helpers put a clip into the
// document first and then mirror it, so a test can also change the document alone and see what a
// pass or command does to the mirrors.
class MediaCommandsTest : public ::testing::Test {
protected:
  MediaCommandsTest() {
    VostRegisterDocumentModelClasses();
    MIRegisterModelClasses();
    MIRegisterStructuralCommandClasses();
    TVostMediaEngine::RegisterMediaFileHandlers();
    fDoc = std::make_unique<TVostDoc>(kRate, fProject.c_str());
    fDoc->GetTLC()->_SetLength(600 * kSecond);
    // The root mirrors the document's timeline, so it can be made only once the document exists.
    // Adopt takes over the reference that new returns.
    fRoot = VostObjCPtr<MIObject>::Adopt(new MIObject(fDoc->GetTLC()));
    fPort.fVostDoc = fDoc.get();
    fPort.fTLC = fRoot.get();
    fPort.fTimelines = {&fView};
    // The wiring goes both ways: the port knows the document, the root and the view, and the root
    // knows the port. Mirror() gives the port to the objects it makes.
    fRoot->setDivirizDoc(&fPort);
  }
  // The mirrors go first because they were built on objects of the document. Released transitions
  // are deleted next, while the document is still there to do it. The live count comes last, so an
  // MIObject still held by then fails the test that left it.
  ~MediaCommandsTest() override {
    fRoot.reset();
    fDoc->DeleteReleasedTransitions(true);
    fDoc.reset();
    EXPECT_EQ(MIObject::LiveCount(), fLiveAtStart);
  }

  // The returned pointer is borrowed. The parent's child list keeps a reference and the local one
  // ends on return, so after the object leaves its parent the pointer is good only while something
  // else, such as a delete command, holds it.
  MIObject* Mirror(TVostWSObj* ws, MIObject* parent, MIVPos vpos) {
    auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
    object->setDivirizDoc(&fPort);
    object->setVerticalPos(vpos);
    parent->addChild(object.get());
    return object.get();
  }
  // Imports straight through the document, without a command, so there is nothing to undo. The
  // caller must check for null: the EXPECTs in here record a failure but do not stop the test.
  MIObject* ImportSound(const std::string& name, VostTime start, long frames) {
    const std::string path = fMedia.Path() + "/" + name;
    EXPECT_TRUE(WriteNoiseWaveFile(path, frames, 7));
    ZzArchPtrArray out;
    const ZzString file(path.c_str());
    const VostErr err = fDoc->CreateWSObjsFromFile(&out, &file, nullptr, TVostWSObjPos{fDoc->GetTLC(), 0, start, 0}, nullptr);
    EXPECT_EQ(err.code, kVostOK);
    // A count other than one is refused as well, since just the first created object gets a
    // mirror.
    if (err.code != kVostOK || out.count != 1)
      return nullptr;
    return Mirror(static_cast<TVostWSObj*>(out[0]), fRoot.get(), 0);
  }
  // Makes the clip in the document's timeline alone; the MIObject tree knows nothing of it until
  // Mirror() is called. It reads fMovie, which the plain fixture leaves empty and
  // VideoCommandsTest fills in SetUp.
  TVideoClip* NewVideoClip(const char* name, VostTime start, MIVPos vpos) {
    VostErr err;
    TVostWSObjPos pos{fDoc->GetTLC(), 0, start, vpos};
    return new TVideoClip(name, fMovie, fDoc->GetVideoDocument(), static_cast<MIProgressBarDlgManager*>(nullptr), &err, pos);
  }
  // Copies the whole position and changes just the start, so the parent and the vertical place
  // stay. The move is made on the document's object, leaving it to the next pass to bring the
  // transition mirrors up to date.
  static void MoveTo(TVostWSObj* clip, VostTime start) {
    TVostWSObjPos pos = clip->GetPos();
    pos.fStartTime = start;
    clip->SetPos(pos);
  }
  MIObject* MirrorOf(const TVostWSObj* ws) { return fRoot->findObjectRecursively(ws); }

  // Read before any object of this test exists, because members are initialised in the order they
  // are declared. The destructor compares against it, so objects alive from elsewhere do not
  // disturb the check.
  long fLiveAtStart = MIObject::LiveCount();
  TestFolder fFolder{"mi-media-commands"};
  TestFolder fMedia{"mi-media-files"};
  // Must stay below fFolder, whose path it copies while the members are being initialised.
  std::string fProject = fFolder.Path();
  std::string fMovie;
  mi_test::AlertRecorder fAlerts;
  mi_test::FakeAppServices fApp;
  mi_test::FakeUiServices fUi;
  mi_test::FakeTimeline fView;
  mi_test::FakeDocument fPort;
  std::unique_ptr<TVostDoc> fDoc;
  VostObjCPtr<MIObject> fRoot;
};

TEST_F(MediaCommandsTest, ASecondOfStartTrimMovesAnAudioClipASecondLaterSoThatItsSoundStaysInPlace) {
  // The clip covers seconds 1 to 4. After a start trim of one second it covers 2 to 4: the end
  // stays put, the start moves by the trim and the length falls from 3 seconds to 2.
  MIObject* clip = ImportSound("noise.wav", kSecond, 3 * kSecond);
  ASSERT_NE(clip, nullptr);
  ASSERT_EQ(clip->getType(), kMITypeAudioClip);
  auto trim = VostObjCPtr<MITrimCommand>::Adopt(new MITrimCommand(clip));
  trim->setStartTrim(kSecond);
  trim->setEndTrim(0);
  // The round trip ends with the command undone, which is why the trim reads 0 below and the
  // command is redone before its effect is checked.
  EXPECT_EQ(ExpectUndoRoundTrip(fRoot.get(), trim.get()), kMICommandDone);
  EXPECT_EQ(clip->WSObject()->GetStartTrim(), 0);
  EXPECT_EQ(clip->getLength(), 3 * kSecond);
  trim->_redoIt();
  EXPECT_EQ(clip->WSObject()->GetStartTrim(), kSecond);
  EXPECT_EQ(clip->WSObject()->GetAbsoluteStartTime(), 2 * kSecond);
  EXPECT_EQ(clip->getLength(), 2 * kSecond);
}

class VideoCommandsTest : public MediaCommandsTest {
protected:
  // One movie for the suite: FFmpeg is slow to start.
  static void SetUpTestSuite() {
    // The suite's setup is static and runs before any fixture exists, so the movie's path and the
    // outcome are kept in statics for SetUp to pick up.
    sMovieFolder = std::make_unique<TestFolder>("mi-media-movie");
    sMovie = sMovieFolder->Path() + "/red.mov";
    // 100 frames at 25 per second make four seconds of picture.
    sMovieWritten = WriteMovie(sMovie, 100);
  }
  static void TearDownTestSuite() { sMovieFolder.reset(); }
  // The checks sit here and not in a constructor because ASSERT returns from its function, which a
  // constructor does not allow. A failure here keeps the test body from running. The frame length
  // must be above zero, as a test below takes a remainder by it.
  void SetUp() override {
    ASSERT_TRUE(sMovieWritten);
    fMovie = sMovie;
    fFrame = fDoc->GetVideoFrameVostDuration();
    ASSERT_GT(fFrame, 0);
  }
  VostTime fFrame = 0;
  static inline std::unique_ptr<TestFolder> sMovieFolder;
  static inline std::string sMovie;
  static inline bool sMovieWritten = false;
};

// Checked value by value: the working movie lays the clip out anew where it was, but its
// own record (written with the document) does not come back byte for byte.
TEST_F(VideoCommandsTest, AVideoTrimBetweenTwoFramesKeepsAndMovesByTheTrimTheClipReallyTook) {
  TVideoClip* ws = NewVideoClip("clip", 10 * fFrame, 0);
  MIObject* clip = Mirror(ws, fRoot.get(), 0);
  auto trim = VostObjCPtr<MITrimCommand>::Adopt(new MITrimCommand(clip));
  // Asks for three and a third frames. If a frame lasted 1920 units, that would be 5760 + 640 =
  // 6400, which is not a whole number of frames, so the clip has to take another value than the
  // one asked for.
  trim->setStartTrim(3 * fFrame + fFrame / 3);
  trim->setEndTrim(0);
  ASSERT_EQ(trim->_doIt(), kMICommandDone);
  // Read back from the clip rather than worked out, so the test accepts rounding up or down as
  // long as the result is whole frames.
  const VostTime taken = ws->GetStartTrim();
  EXPECT_EQ(taken % fFrame, 0);
  // The command must take over the trim the clip really took. Had it kept the asked value, the
  // clip would be moved by a different amount than was cut, and its pictures would shift in time.
  EXPECT_EQ(trim->newStartTrim(), taken);
  EXPECT_EQ(ws->GetAbsoluteStartTime(), 10 * fFrame + taken);
  trim->_undoIt();
  EXPECT_EQ(ws->GetStartTrim(), 0);
  EXPECT_EQ(ws->GetAbsoluteStartTime(), 10 * fFrame);
  trim->_redoIt();
  // Redo must land on the same rounded trim and start as the first run, without drifting by
  // another rounding.
  EXPECT_EQ(ws->GetStartTrim(), taken);
  EXPECT_EQ(ws->GetAbsoluteStartTime(), 10 * fFrame + taken);
}

TEST_F(VideoCommandsTest, ANewTransitionIsMirroredBetweenItsClipsAsTheTopmostChildAndASecondPassChangesNothing) {
  TVideoClip* a = NewVideoClip("a", 0, 0);
  TVideoClip* b = NewVideoClip("b", 200 * fFrame, 0);
  MIObject* ma = Mirror(a, fRoot.get(), 0);
  MIObject* mb = Mirror(b, fRoot.get(), 0);
  // This pass runs before the move to frame 80, so the mirror checked later belongs to a
  // transition that the move brought about.
  MIRunVideoTransitionsPass(&fPort);
  MoveTo(b, 80 * fFrame);
  TVideoXFadeEffect* transition = fDoc->GetTLC()->FindTransitionBetweenChildren(a, b);
  ASSERT_NE(transition, nullptr);
  // The transition itself says which clip is its first object. The test follows that instead of
  // assuming it is a, since the heights set below depend on it.
  MIObject* first = transition->GetFirstObject() == a ? ma : mb;
  MIObject* second = first == ma ? mb : ma;
  // The second clip will span 200 to 300 and the first will start at 350, so the room between them
  // begins at 300 and is 50 high. These are the place and height expected of the mirror.
  second->setVerticalPos(200);
  second->setHeight(100);
  first->setVerticalPos(350);
  // The clips changed places in the stack, so the pair was laid out again: its transition
  // is the one the layout holds now.
  transition = fDoc->GetTLC()->FindTransitionBetweenChildren(a, b);
  ASSERT_NE(transition, nullptr);
  MIRunVideoTransitionsPass(&fPort);
  MIObject* mirror = MirrorOf(transition);
  ASSERT_NE(mirror, nullptr);
  EXPECT_EQ(mirror->getVerticalPos(), 300);
  EXPECT_EQ(mirror->getHeight(), 50);
  // The last entry in the child list is what the test's name calls topmost.
  EXPECT_EQ(fRoot->getChildren().back().get(), mirror);
  EXPECT_EQ(fDoc->GetTransitionsInUseCount(), 0);
  const std::vector<uint8_t> once = mi_test::InterfaceTreeBytes(fRoot.get());
  MIRunVideoTransitionsPass(&fPort);
  // A pass over an unchanged document must leave the tree's record the same to the byte. Comparing
  // inside EXPECT_TRUE keeps the bytes out of the failure message. The three children are the two
  // clips and the one mirror.
  EXPECT_TRUE(mi_test::InterfaceTreeBytes(fRoot.get()) == once);
  EXPECT_EQ(fRoot->getChildren().size(), 3u);
}

// Clips at one place, overlapping in height or touching leave no room between them: the
// mirror lies on the top of the higher clip, as high as the gap between stacked clips, so
// that it shows and can be chosen.
TEST_F(VideoCommandsTest, ATransitionBetweenClipsThatLeaveNoRoomLiesOnTheTopOfTheHigherClip) {
  const struct {
    const char* name;
    MIVPos a;
    MIVPos b;
  } rows[] = {{"one place", 100, 100}, {"overlapping", 100, 130}, {"touching", 100, 155}};
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    // The clips of earlier rows stay in the document, so the rows start at frames 0, 1000 and
    // 2000, where their clips cannot meet.
    const VostTime at = static_cast<VostTime>(i) * 1000 * fFrame;
    TVideoClip* a = NewVideoClip(("a" + std::to_string(i)).c_str(), at, rows[i].a);
    TVideoClip* b = NewVideoClip(("b" + std::to_string(i)).c_str(), at + 200 * fFrame, rows[i].b);
    MIObject* ma = Mirror(a, fRoot.get(), rows[i].a);
    MIObject* mb = Mirror(b, fRoot.get(), rows[i].b);
    MIRunVideoTransitionsPass(&fPort);
    MoveTo(b, at + 80 * fFrame);
    MIRunVideoTransitionsPass(&fPort);
    TVideoXFadeEffect* transition = fDoc->GetTLC()->FindTransitionBetweenChildren(a, b);
    ASSERT_NE(transition, nullptr);
    MIObject* mirror = MirrorOf(transition);
    ASSERT_NE(mirror, nullptr);
    // Taken from the mirrors and not written as a number, so the check holds for whatever height a
    // new clip has and whichever of the two is higher.
    const MIVPos top = std::max(ma->getMaxVerticalPos(), mb->getMaxVerticalPos());
    EXPECT_EQ(mirror->getVerticalPos(), top);
    EXPECT_EQ(mirror->getHeight(), kBetweenClipsHeight);
  }
}

TEST_F(VideoCommandsTest, ATransitionMadeAndDroppedInOneCommandGetsNoMirror) {
  TVideoClip* a = NewVideoClip("a", 0, 0);
  TVideoClip* b = NewVideoClip("b", 200 * fFrame, 0);
  Mirror(a, fRoot.get(), 0);
  Mirror(b, fRoot.get(), 100);
  MIRunVideoTransitionsPass(&fPort);
  MoveTo(b, 80 * fFrame);
  ASSERT_NE(fDoc->GetTLC()->FindTransitionBetweenChildren(a, b), nullptr);
  // Both moves happen between two passes: the transition exists at frame 80 and is gone again at
  // frame 300. The next pass finds it only among the released ones, and must neither mirror it nor
  // keep it.
  MoveTo(b, 300 * fFrame);
  ASSERT_EQ(fDoc->GetReleasedTransitionsCount(), 1);
  MIRunVideoTransitionsPass(&fPort);
  EXPECT_EQ(fRoot->getChildren().size(), 2u);
  EXPECT_EQ(fDoc->GetTransitionsInUseCount(), 0);
  // Nothing names it: the pass let it go at once.
  EXPECT_EQ(fDoc->GetReleasedTransitionsCount(), 0);
}


TEST_F(VideoCommandsTest, ATransitionReleasedByADeleteAndBroughtBackByUndoIsMirroredAgainAndClosesCleanly) {
  TVideoClip* a = NewVideoClip("a", 0, 0);
  TVideoClip* b = NewVideoClip("b", 80 * fFrame, 0);
  Mirror(a, fRoot.get(), 300);
  MIObject* mb = Mirror(b, fRoot.get(), 100);
  MIRunVideoTransitionsPass(&fPort);
  TVideoXFadeEffect* transition = fDoc->GetTLC()->FindTransitionBetweenChildren(a, b);
  ASSERT_NE(transition, nullptr);
  ASSERT_NE(MirrorOf(transition), nullptr);

  // The command is held for the rest of the test. It is what keeps b and its mirror alive while
  // they are out of the trees, so b can still be asked about below.
  VostObjCPtr<MIDeleteCommand> remove = MIDeleteCommand::withObject(mb);
  ASSERT_EQ(remove->_doIt(), kMICommandDone);
  MIRunVideoTransitionsPass(&fPort);
  EXPECT_EQ(fRoot->getChildren().size(), 1u);
  EXPECT_EQ(fDoc->GetTLC()->FindTransitionBetweenChildren(a, b), nullptr);

  remove->_undoIt();
  MIRunVideoTransitionsPass(&fPort);
  // Looked up afresh and not compared with the earlier pointer: after an undo there must be a
  // transition between the clips, but it need not be the same object.
  TVideoXFadeEffect* again = fDoc->GetTLC()->FindTransitionBetweenChildren(a, b);
  ASSERT_NE(again, nullptr);
  MIObject* mirror = MirrorOf(again);
  ASSERT_NE(mirror, nullptr);
  EXPECT_EQ(mirror->parentObject(), fRoot.get());
  EXPECT_EQ(fRoot->getChildren().size(), 3u);

  // A second round of redo and undo, with a pass after each step, would show a mirror left over or
  // added twice: the count must again be two clips and one transition.
  remove->_redoIt();
  MIRunVideoTransitionsPass(&fPort);
  remove->_undoIt();
  MIRunVideoTransitionsPass(&fPort);
  EXPECT_EQ(fRoot->getChildren().size(), 3u);
  // The document closes with the command still alive: whatever the passes kept goes once.
}

TEST_F(VideoCommandsTest, DeletingAContainerOfTwoOverlappingClipsDropsTheTransitionMirrorInsideIt) {
  auto* groupWS = new TVostContainer("group", fDoc.get());
  groupWS->_SetPos(TVostWSObjPos{fDoc->GetTLC(), 0, 0, 0});
  // Long enough to hold the second clip, which starts at frame 80. The container itself starts at
  // 0, so times inside it equal times on the timeline.
  groupWS->_SetLength(400 * fFrame);
  MIObject* group = Mirror(groupWS, fRoot.get(), 0);
  group->setHeight(600);
  VostErr err;
  TVostWSObjPos posA{groupWS, 0, 0, 0};
  auto* a = new TVideoClip("a", fMovie, fDoc->GetVideoDocument(), static_cast<MIProgressBarDlgManager*>(nullptr), &err, posA);
  TVostWSObjPos posB{groupWS, 0, 80 * fFrame, 0};
  auto* b = new TVideoClip("b", fMovie, fDoc->GetVideoDocument(), static_cast<MIProgressBarDlgManager*>(nullptr), &err, posB);
  // The mirrors go under the container's mirror, as the clips do in the document. The pass is then
  // expected to put the transition's mirror under the same parent.
  Mirror(a, group, 300);
  Mirror(b, group, 100);
  MIRunVideoTransitionsPass(&fPort);
  // Asked of the container and not of the timeline, because the clips are the container's
  // children.
  TVideoXFadeEffect* transition = groupWS->FindTransitionBetweenChildren(a, b);
  ASSERT_NE(transition, nullptr);
  MIObject* mirror = MirrorOf(transition);
  ASSERT_NE(mirror, nullptr);
  ASSERT_EQ(mirror->parentObject(), group);

  VostObjCPtr<MIDeleteCommand> remove = MIDeleteCommand::withObject(group);
  ASSERT_EQ(remove->_doIt(), kMICommandDone);
  MIRunVideoTransitionsPass(&fPort);
  EXPECT_TRUE(fRoot->getChildren().empty());
  // The container's mirror is out of the tree but still held by the command. It must have lost the
  // transition's mirror too, otherwise undo would bring a stale one back beside the new one.
  EXPECT_EQ(group->indexOfChild(mirror), -1);
  // The dropped transition stays the document's while the command's record names it.
  ASSERT_EQ(fDoc->GetReleasedTransitionsCount(), 1);
  EXPECT_EQ(fDoc->GetReleasedTransition(0), transition);
  EXPECT_TRUE(fPort.fOuttaHierarchy.empty());

  remove->_undoIt();
  MIRunVideoTransitionsPass(&fPort);
  TVideoXFadeEffect* again = groupWS->FindTransitionBetweenChildren(a, b);
  ASSERT_NE(again, nullptr);
  ASSERT_NE(MirrorOf(again), nullptr);
  EXPECT_EQ(MirrorOf(again)->parentObject(), group);
  // The two clips and one transition mirror; a fourth child would mean the old mirror had come
  // back as well.
  EXPECT_EQ(group->getChildren().size(), 3u);
}

// Takes a clip out as the low-level delete does, and puts it back on undo, with the flag
// that calls for the pass after it.
class TakeOut : public MICommand {
public:
  // The command retains the object because leaving the hierarchy can drop the parent's reference,
  // and undo needs it again. When the command dies with the object still out, that mirror goes
  // with it, which the test of the remembered descriptions relies on.
  explicit TakeOut(MIObject* object) : fObject(VostObjCPtr<MIObject>::Retain(object)) { modifiedVideoHierarchy(); }

protected:
  long doIt() override {
    fObject->setOuttaHierarchy();
    return kMICommandDone;
  }
  void undoIt() override { fObject->putBackInHierarchy(); }
  void redoIt() override { fObject->setOuttaHierarchy(); }

private:
  VostObjCPtr<MIObject> fObject;
};

TEST_F(VideoCommandsTest, TheHookAfterACommandRunsThePassOnlyWhenTheVideoHierarchyChanged) {
  TVideoClip* a = NewVideoClip("a", 0, 0);
  TVideoClip* b = NewVideoClip("b", 80 * fFrame, 0);
  Mirror(a, fRoot.get(), 300);
  MIObject* mb = Mirror(b, fRoot.get(), 100);
  // A plain command never calls modifiedVideoHierarchy(). The clips already overlap, so a pass
  // would have a transition to mirror; the count staying at two shows that no pass ran.
  auto quiet = VostObjCPtr<MICommand>::Adopt(new MICommand);
  MIAfterCommandHook(&fPort, *quiet);
  EXPECT_EQ(fRoot->getChildren().size(), 2u);
  // Never executed: the flag set in its constructor is enough to make the hook run the pass. Clip
  // b therefore stays in place and the transition gets its mirror as third child.
  auto remove = VostObjCPtr<TakeOut>::Adopt(new TakeOut(mb));
  MIAfterCommandHook(&fPort, *remove);
  EXPECT_EQ(fRoot->getChildren().size(), 3u);
}

TEST_F(VideoCommandsTest, DescriptionsOfPairsWhoseClipIsMirroredNoMoreAreDroppedBeforeASave) {
  TVideoClip* a = NewVideoClip("a", 0, 0);
  TVideoClip* b = NewVideoClip("b", 80 * fFrame, 0);
  Mirror(a, fRoot.get(), 300);
  MIObject* mb = Mirror(b, fRoot.get(), 100);
  MIRunVideoTransitionsPass(&fPort);
  ASSERT_NE(fDoc->GetTLC()->FindTransitionBetweenChildren(a, b), nullptr);
  {
    // The inner block bounds the command's life. At its end the last holder of b's mirror goes,
    // which is what separates the two clean-ups of this test.
    auto remove = VostObjCPtr<TakeOut>::Adopt(new TakeOut(mb));
    ASSERT_EQ(remove->_doIt(), kMICommandDone);
    // The hook stands in for the normal run of a command: its pass sees that b has gone, and the
    // description of the pair is remembered from then on.
    MIAfterCommandHook(&fPort, *remove);
    ASSERT_NE(fDoc->FindEffectDescInOldTransitions(a, b), nullptr);
    // While the command can bring the clip back, the pair keeps its description.
    fDoc->RemoveReferencesOnUnusedFilesInMasterMovie();
    EXPECT_NE(fDoc->FindEffectDescInOldTransitions(a, b), nullptr);
  }
  // The command is gone (as when the undo stack is cleared): nothing mirrors b any more.
  fDoc->RemoveReferencesOnUnusedFilesInMasterMovie();
  EXPECT_EQ(fDoc->FindEffectDescInOldTransitions(a, b), nullptr);
  EXPECT_EQ(fDoc->GetOldTransitionsDescCount(), 0);

  // The check goes on through a real file, as a description that survived in the document would be
  // written with it and come back on reading. The writer's block ends before the reader opens the
  // same path.
  const std::string path = fFolder.Path() + "/saved.diviriz";
  {
    DivirizArchiveHandler writer;
    ASSERT_EQ(writer.WriteArchiveWithCPPHead(path.c_str(), fDoc.get()), kVostArchiveWriteOK) << writer.GetFailureReason();
  }
  DivirizArchiveHandler reader;
  std::unique_ptr<TVostDoc> reopened = reader.ReadArchiveWithCPPHeadOf<TVostDoc>(path.c_str());
  ASSERT_NE(reopened, nullptr) << reader.GetFailureReason();
  EXPECT_EQ(reopened->GetOldTransitionsDescCount(), 0);
  reopened.reset();
  // Clip b was taken out of the timeline and nothing mirrors it now, so the test has to free it.
  // This comes after the last lookup that uses its address.
  delete b;
}

// --- import

// The document's record holds its table of audio files, which keeps the entries of an
// undone import (the undone objects still name them): imports are checked against the
// shape of both trees rather than the bytes of the whole document.
std::string TreeShape(MIObject* object) {
  // Writes title, place, size, the child count of the document's object and then the mirrors in
  // braces. The count ties the two trees together: "/2{" followed by a single child shows that the
  // document holds an object which has no mirror.
  std::string shape = object->title() + "@" + std::to_string(object->getHorizontalPos()) + "," +
                      std::to_string(object->getVerticalPos()) + "+" + std::to_string(object->getLength()) + "x" +
                      std::to_string(object->getHeight()) + "/" + std::to_string(object->WSObject()->GetChildrenCount()) + "{";
  for (const VostObjCPtr<MIObject>& child : object->getChildren())
    shape += TreeShape(child.get()) + ";";
  return shape + "}";
}

// Runs do, undo, redo, undo and returns what the first run answered. The command is left undone,
// so callers that want to look at the created objects redo it first.
long ExpectShapeRoundTrip(MIObject* root, MICommand* command) {
  const std::string before = TreeShape(root);
  const long result = command->_doIt();
  const std::string done = TreeShape(root);
  // Guards against an empty success: a command that changed nothing would pass every comparison
  // below.
  EXPECT_NE(done, before);
  command->_undoIt();
  EXPECT_EQ(TreeShape(root), before);
  command->_redoIt();
  EXPECT_EQ(TreeShape(root), done);
  command->_undoIt();
  EXPECT_EQ(TreeShape(root), before);
  return result;
}

class ImportCommandsTest : public MediaCommandsTest {
protected:
  std::string Sound(const std::string& name, VostTime frames) {
    const std::string path = fMedia.Path() + "/" + name;
    EXPECT_TRUE(WriteNoiseWaveFile(path, frames, 3));
    return path;
  }
  VostObjCPtr<MICreateWSObjsFromFilesCommand> Import(const std::vector<std::string>& files) {
    auto command = VostObjCPtr<MICreateWSObjsFromFilesCommand>::Adopt(new MICreateWSObjsFromFilesCommand(files, &fPort));
    // This is where the tests' expected values come from: the first object goes to one second on
    // the timeline and to 50 vertically, unless a test sets another position.
    command->setFirstPosition({kSecond, 50});
    return command;
  }
  // The created objects of each file, in the order the files were given.
  static MIObject* ObjectOf(const MICreateWSObjsFromFilesCommand& command, size_t sub, size_t i = 0) {
    // The pointer is borrowed from the command. Using at() makes a missing entry throw instead of
    // reading past the end.
    return command.subCommands().at(sub)->createdObjects().at(i).get();
  }
};

TEST_F(ImportCommandsTest, ThreeFilesStackedVerticallyPutTheThirdFileFirst) {
  const std::vector<std::string> files = {Sound("one.wav", kSecond), Sound("two.wav", 2 * kSecond),
                                          Sound("three.wav", 3 * kSecond)};
  // With a stacking preference set, the command has no need to ask, so the dialog count at the end
  // must be 0.
  fUi.fStackingPreference = kMIStackingVertical;
  auto import = Import(files);
  EXPECT_EQ(ExpectShapeRoundTrip(fRoot.get(), import.get()), kMICommandDone);
  import->_redoIt();
  ASSERT_EQ(import->subCommands().size(), 3u);
  // Sub-command 0 belongs to the file given last. It takes the start position, and the others
  // follow at growing vertical places, so the file given first ends up farthest from 50.
  MIObject* third = ObjectOf(*import, 0);
  MIObject* second = ObjectOf(*import, 1);
  MIObject* first = ObjectOf(*import, 2);
  EXPECT_EQ(third->WSObject()->GetName(), std::string("three.wav"));
  EXPECT_EQ(third->getHorizontalPos(), kSecond);
  EXPECT_EQ(third->getVerticalPos(), 50);
  // Each step adds the height of the object before it and the standard gap. All three keep the
  // same start time.
  EXPECT_EQ(second->getVerticalPos(), 50 + third->getHeight() + kBetweenClipsHeight);
  EXPECT_EQ(first->getVerticalPos(), second->getVerticalPos() + second->getHeight() + kBetweenClipsHeight);
  EXPECT_EQ(first->getHorizontalPos(), kSecond);
  EXPECT_EQ(fUi.fStackingDialogs, 0);
}

TEST_F(ImportCommandsTest, FilesPlacedHorizontallyFollowEachOtherByTheLongestDuration) {
  const std::vector<std::string> files = {Sound("one.wav", 2 * kSecond), Sound("two.wav", kSecond)};
  fUi.fStackingAnswer = kMIStackingHorizontal;
  auto import = Import(files);
  EXPECT_EQ(ExpectShapeRoundTrip(fRoot.get(), import.get()), kMICommandDone);
  // One dialog for the whole round trip: the redo inside it must use the first answer and not ask
  // again.
  EXPECT_EQ(fUi.fStackingDialogs, 1);
  import->_redoIt();
  // The files last 2 seconds and 1 second. The second starts at 1 + 2 = 3 seconds; its own length
  // plays no part.
  EXPECT_EQ(ObjectOf(*import, 1)->getHorizontalPos(), 3 * kSecond);
  EXPECT_EQ(ObjectOf(*import, 1)->getVerticalPos(), 50);
}

TEST_F(ImportCommandsTest, CancelInTheStackingDialogImportsNothingAndOneFileNeverAsks) {
  const std::vector<uint8_t> before = mi_test::InterfaceTreeBytes(fRoot.get());
  // No preference and no answer are set here, so the fake dialog's default applies, which the
  // command takes as a cancel.
  auto import = Import({Sound("one.wav", kSecond), Sound("two.wav", kSecond)});
  EXPECT_EQ(import->_doIt(), kMICommandFailed);
  EXPECT_EQ(fUi.fStackingDialogs, 1);
  EXPECT_TRUE(mi_test::InterfaceTreeBytes(fRoot.get()) == before);
  auto single = Import({Sound("three.wav", kSecond)});
  EXPECT_EQ(single->_doIt(), kMICommandDone);
  // Still 1 from the cancelled import: with a single file there is nothing to stack, so no second
  // dialog appears.
  EXPECT_EQ(fUi.fStackingDialogs, 1);
  EXPECT_EQ(fRoot->getChildren().size(), 1u);
}

TEST_F(ImportCommandsTest, AnEmptyListIsRefused) {
  auto import = Import({});
  EXPECT_EQ(import->_doIt(), kMICommandFailed);
  EXPECT_TRUE(fRoot->getChildren().empty());
  // The refusal must come before any question to the user.
  EXPECT_EQ(fUi.fStackingDialogs, 0);
}

// A file whose contents no importer reads, whatever its name, gets the plain "Unsupported
// file format." alert (never an exception's text); a file that has gone gets the error
// panel. Either way the files imported before it are undone.
TEST_F(ImportCommandsTest, AFileNoImporterReadsIsAnUnsupportedFormatAndTheFilesBeforeItAreUndone) {
  const struct {
    const char* name;
    bool written;
    const char* alert;  // null: the error panel
  } rows[] = {
      {"notes.xyz", true, "Unable to open file \"notes.xyz\".|Unsupported file format."},
      {"notes.wav", true, "Unable to open file \"notes.wav\".|Unsupported file format."},
      {"notes.mov", true, "Unable to open file \"notes.mov\".|Unsupported file format."},
      {"gone.xyz", false, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string bad = fMedia.Path() + "/" + row.name;
    if (row.written) {
      FILE* file = std::fopen(bad.c_str(), "wb");
      ASSERT_NE(file, nullptr);
      std::fputs("nothing any handler reads", file);
      std::fclose(file);
    }
    TitledAlerts alerts;
    // The user interface fake lives for the whole test, so its panels are cleared for each row,
    // while the alert recorder is made anew.
    fUi.fErrorPanels.clear();
    fUi.fStackingPreference = kMIStackingHorizontal;
    const std::string before = TreeShape(fRoot.get());
    const long liveBefore = MIObject::LiveCount();
    // The unreadable file stands in the middle, so one sound has already been imported when the
    // failure comes and has to be taken back.
    auto import = Import({Sound("one.wav", kSecond), bad, Sound("three.wav", kSecond)});
    EXPECT_EQ(import->_doIt(), kMICommandFailed);
    EXPECT_TRUE(import->subCommands().empty());
    EXPECT_EQ(TreeShape(fRoot.get()), before);
    // The document's own tree is asked directly as well, since a clip could be gone from the
    // mirrors and still lie there.
    EXPECT_EQ(fDoc->GetTLC()->GetChildrenCount(), 0);
    if (row.alert != nullptr) {
      EXPECT_EQ(alerts.fAlerts, std::vector<std::string>{row.alert});
      EXPECT_TRUE(fUi.fErrorPanels.empty());
    } else {
      EXPECT_TRUE(alerts.fAlerts.empty());
      VostErr none;
      // Made just for its code, so that the expected text is taken from the same error table as
      // the panel's and follows it if the wording changes.
      none.code = kVostErrNoSuitableMediaHandlerFound;
      ASSERT_EQ(fUi.fErrorPanels.size(), 1u);
      EXPECT_EQ(fUi.fErrorPanels[0],
                (std::vector<std::string>{"Unable to open file \"gone.xyz\"", "An internal error has occured.",
                                          "Error " + std::to_string(kVostErrNoSuitableMediaHandlerFound) + " " +
                                              VostGetStringFromError(none),
                                          "in file \"" + bad + "\""}));
    }
    import.reset();
    // Counted after the command is released, so objects it still held are not mistaken for a leak.
    EXPECT_EQ(MIObject::LiveCount(), liveBefore);
  }
}

// The files imported before one that has gone are undone for good: no Redo can bring them
// back, so what their import put into the package goes with them, the sound converted into
// it or the link made to a sound used in place, and the sound itself stays where it was. An
// import that succeeds and is undone keeps its files for the Redo.
TEST_F(ImportCommandsTest, FilesUndoneByALaterFileThatHasGoneLeaveNothingInThePackage) {
  const auto packageFiles = [this] {
    // Its bookkeeping (hidden files) apart.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(fProject))
      if (const std::string name = entry.path().filename().string(); name.front() != '.')
        names.push_back(name);
    // The order in which a directory is listed is not specified, so the names are sorted before
    // two listings are compared.
    std::sort(names.begin(), names.end());
    return names;
  };
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "sounds used in place" : "sounds copied into the package");
    MEApplicationServices services;
    MEApplicationPreferences preferences;
    preferences.referenceExternalFiles = inPlace;
    services.SetPreferences(preferences);
    // The engine is given the address of a local object. It must be taken back at the end of each
    // round, before that object goes out of scope.
    TVostMediaEngine::SetApplicationServices(&services);
    fUi.fStackingPreference = kMIStackingHorizontal;
    MEAudioChunkFileManager* files = fDoc->GetAudioChunkFileManager();
    const std::vector<std::string> before = packageFiles();
    const long entriesBefore = files->GetNbChunkFileInfos();
    const std::string one = Sound("one.wav", kSecond);
    const std::string two = Sound("two.wav", kSecond);

    auto failed = Import({one, two, fMedia.Path() + "/gone.wav"});
    EXPECT_EQ(failed->_doIt(), kMICommandFailed);
    ASSERT_EQ(fUi.fErrorPanels.size(), 1u);
    fUi.fErrorPanels.clear();
    EXPECT_EQ(fDoc->GetTLC()->GetChildrenCount(), 0);
    EXPECT_EQ(packageFiles(), before);
    // The table of audio files is checked besides the folder, because an entry without its file
    // would go unnoticed in a listing.
    EXPECT_EQ(files->GetNbChunkFileInfos(), entriesBefore);
    EXPECT_TRUE(std::filesystem::exists(one));
    EXPECT_TRUE(std::filesystem::exists(two));

    auto done = Import({one, two});
    ASSERT_EQ(done->_doIt(), kMICommandDone);
    const std::vector<std::string> imported = packageFiles();
    // One package entry per sound in both modes: a converted file when sounds are copied, a link
    // when they are used in place.
    EXPECT_EQ(imported.size(), before.size() + 2);
    done->_undoIt();
    // This command can still be redone, so undo must leave its files alone. The redo below needs
    // them to bring both clips back.
    EXPECT_EQ(packageFiles(), imported);
    done->_redoIt();
    EXPECT_EQ(fDoc->GetTLC()->GetChildrenCount(), 2);
    done->_undoIt();
    done.reset();
    // Both commands are released while the services are still set, and only then is the engine's
    // pointer cleared.
    failed.reset();
    TVostMediaEngine::SetApplicationServices(nullptr);
  }
}

TEST_F(ImportCommandsTest, TheSecondObjectOfOneFileStandsBelowTheFirstByItsHeightAndTen) {
  // A movie with both a picture and a sound track gives two objects from one file, which the
  // single-track files of the other tests cannot show.
  const std::string movie = fMedia.Path() + "/sound-and-picture.mov";
  const std::string command =
      "ffmpeg -nostdin -v error -y -f lavfi -i color=c=blue:size=32x24:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 "
      "-t 2 -c:v png -c:a pcm_s16le '" + movie + "' </dev/null >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  auto import = Import({movie});
  ASSERT_EQ(import->_doIt(), kMICommandDone);
  const auto& created = import->subCommands().at(0)->createdObjects();
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(created[0]->getVerticalPos(), 50);
  // The first object stands at 50, so the second comes at 50 plus the first one's height plus the
  // gap. Both keep the same start, so sound and picture stay together.
  EXPECT_EQ(created[1]->getVerticalPos(), 50 + created[0]->getHeight() + kBetweenClipsHeight);
  EXPECT_EQ(created[1]->getHorizontalPos(), created[0]->getHorizontalPos());
}

TEST_F(ImportCommandsTest, ANamedImportIntoAFullContainerNamesItsObjectsAndUndoShrinksTheContainerBack) {
  auto* groupWS = new TVostContainer("group", fDoc.get());
  groupWS->_SetPos(TVostWSObjPos{fDoc->GetTLC(), 0, 0, 0});
  // The container covers 24000 units. The import starts at 12000 and lasts 96000, so it ends at
  // 108000 and the container has to grow to at least that.
  groupWS->_SetLength(kSecond / 2);
  MIObject* group = Mirror(groupWS, fRoot.get(), 0);
  const MIRect before = group->modelFrame();
  auto import = VostObjCPtr<MICreateWSObjsFromFileCommand>::Adopt(new MICreateWSObjsFromFileCommand(&fPort));
  import->setFileName(Sound("take.wav", 2 * kSecond));
  import->setParent(group);
  import->setOrigin({kSecond / 4, 30});
  import->setClipName("Take_1");
  EXPECT_EQ(ExpectShapeRoundTrip(fRoot.get(), import.get()), kMICommandDone);
  // The round trip ends undone, so the container must have its old frame back, not just have lost
  // the clip.
  EXPECT_EQ(group->modelFrame(), before);
  import->_redoIt();
  ASSERT_EQ(import->createdObjects().size(), 1u);
  EXPECT_EQ(import->createdObjects()[0]->WSObject()->GetName(), std::string("Take_1"));
  // A lower bound and not an exact length: the test leaves open whether the container grows by
  // more than it needs.
  EXPECT_GE(group->getLength(), kSecond / 4 + 2 * kSecond);
  // A second undo redoes the same deletes rather than making new ones.
  import->_undoIt();
  EXPECT_EQ(group->modelFrame(), before);
  EXPECT_TRUE(group->getChildren().empty());
}

}  // namespace

namespace {

// A player that was never moved reads -1. Importing there shifts the timeline's content
// to its start; undo must take the clip out of the engine's tree too, or redo puts it in
// twice and the document frees it twice.
TEST_F(ImportCommandsTest, AnImportBeforeTheStartOfTheTimelineUndoesAndRedoesCleanly) {
  // The helper first sets one second; the next line replaces it with -1, one unit before the
  // timeline's start.
  auto import = Import({Sound("early.wav", kSecond)});
  import->setFirstPosition({-1, 50});
  ASSERT_EQ(ExpectShapeRoundTrip(fRoot.get(), import.get()), kMICommandDone);
  EXPECT_EQ(fDoc->GetTLC()->GetChildrenCount(), 0);
  import->_redoIt();
  ASSERT_EQ(fRoot->getChildren().size(), 1u);
  // One and not two: a clip left in the document by undo would be joined by a second entry on
  // redo, while the mirror tree could still look right.
  EXPECT_EQ(fDoc->GetTLC()->GetChildrenCount(), 1);
  // The clip was asked for at -1, but after the shift nothing may start before 0.
  EXPECT_GE(fRoot->getChildren()[0]->WSObject()->GetStartTime(), 0);
  import->_undoIt();
  EXPECT_EQ(fDoc->GetTLC()->GetChildrenCount(), 0);
}

}  // namespace
