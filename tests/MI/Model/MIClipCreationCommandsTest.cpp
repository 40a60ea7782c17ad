// Clips made from existing material, through the undo round trip: recorded takes become
// named clips in the top-level container, each reading its own chunk file, growing the
// container when they lie below it; a chunk becomes a clip inside a given parent, which
// grows to hold it; a selected stretch becomes a clip in the top-level container.

#include "Source/MI/_Commands/MIClipCreationCommands.h"

#include <gtest/gtest.h>

#include "MIEditTestSupport.h"
#include "Source/MI/_Commands/MIProcessCommandClasses.h"
#include "Source/Vost/Archive/DivirizArchiveHandler.h"
#include "Source/Vost/_ME/MEAudioClip.h"

using namespace mi_test;

namespace {

// Shifted by 0.5 from the plain test signal, so the first frame tells which chunk a clip reads:
// SampleAt(0, 0) for the first take, 0.5 more for the second. If both takes read the same file,
// one of the two comparisons would fail.
float Second(long long frame, long channel) { return 0.5f + me_test::SampleAt(frame, channel); }

class MIClipCreationCommandsTest : public EditTree {
protected:
  MIClipCreationCommandsTest() { MIRegisterProcessCommandClasses(); }

  // Reads one frame through the clip's own audio data and returns only its first channel. The
  // buffer has room for two channels because a stereo frame writes two floats even though one is
  // asked for. The object must wrap an audio clip, since the cast is unchecked.
  static float FirstFrame(const MIObject* object) {
    float frame[2] = {};
    auto* clip = static_cast<MEAudioClip*>(object->WSObject());
    EXPECT_TRUE(clip->GetClipData()->ReadFloatFramesToFlatBuffer(frame, 0, 1, kMEMainThread).IsOK());
    return frame[0];
  }
};

TEST_F(MIClipCreationCommandsTest, TwoTakesBecomeNamedClipsAtTheirPlacesAndGrowTheTopLevel) {
  const MEAudioChunk first = me_test::WriteChunkOf(&fDoc, 2000, 1);
  const MEAudioChunk second = me_test::WriteChunkOf(&fDoc, 3000, 2, Second);
  auto command = VostObjCPtr<MICreateAudioClipsFromRecordedTakesCommand>::Adopt(
      new MICreateAudioClipsFromRecordedTakesCommand(&fPort));
  command->addFile(first.GetFileIndex(), 1, {48000, 100}, 2000, "Take 1");
  // Below the top-level container's bottom: it has to grow.
  command->addFile(second.GetFileIndex(), 2, {48000, kTLCMinimalHeight + 400}, 1500, "Take 2");
  EXPECT_EQ(command->commandName(), "Create Audio Clips From Capture");
  const MIRect frameBefore = fRoot->modelFrame();
  // The round trip ends with the command undone. That is why the frame is compared with its old
  // value straight afterwards, and why the command has to be redone before its clips can be
  // examined in the tree.
  EXPECT_EQ(ExpectUndoRoundTrip(fRoot.get(), command.get()), kMICommandDone);
  EXPECT_TRUE(MIEqualRects(fRoot->modelFrame(), frameBefore));
  command->_redoIt();

  const auto& clips = command->createdObjects();
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_EQ(NameOf(clips[0].get()), "Take 1");
  EXPECT_EQ(NameOf(clips[1].get()), "Take 2");
  EXPECT_EQ(clips[0]->parentObject(), fRoot.get());
  EXPECT_EQ(StartOf(clips[1].get()), 48000);
  EXPECT_EQ(clips[1]->getVerticalPos(), kTLCMinimalHeight + 400);
  EXPECT_EQ(DurationOf(clips[0].get()), 2000);
  EXPECT_EQ(DurationOf(clips[1].get()), 1500);
  EXPECT_EQ(FirstFrame(clips[0].get()), me_test::SampleAt(0, 0));
  EXPECT_EQ(FirstFrame(clips[1].get()), Second(0, 0));
  EXPECT_GT(MIMaxY(fRoot->modelFrame()), MIMaxY(frameBefore));
  EXPECT_TRUE(command->hasModifiedAudioHierarchy());
  // Undo and redo bring back the same clip objects.
  MIObject* same = clips[0].get();
  command->_undoIt();
  EXPECT_FALSE(same->isInHierarchy());
  command->_redoIt();
  EXPECT_EQ(same->parentObject(), fRoot.get());
}

TEST_F(MIClipCreationCommandsTest, ATakeThatCannotBecomeAClipTakesAwayTheClipsMadeBeforeIt) {
  const MEAudioChunk first = me_test::WriteChunkOf(&fDoc, 2000, 1);
  const MEAudioChunk second = me_test::WriteChunkOf(&fDoc, 2000, 1);
  auto command = VostObjCPtr<MICreateAudioClipsFromRecordedTakesCommand>::Adopt(
      new MICreateAudioClipsFromRecordedTakesCommand(&fPort));
  command->addFile(first.GetFileIndex(), 1, {0, 100}, 2000, "Take 1");
  // Clip audio holds one or two channels: this take is refused where its clip is made.
  command->addFile(second.GetFileIndex(), 3, {0, 200}, 2000, "Take 2");
  // Taken after the chunks are written and the takes added, so that any difference later comes
  // from running the command alone.
  const std::vector<uint8_t> before = InterfaceTreeBytes(fRoot.get());
  const long objects = MIObject::LiveCount();
  // The first take is valid and gets its clip before the second is refused, so failing here also
  // means undoing work already done. The command stays in its new state, lists no created objects
  // and shows a single alert.
  EXPECT_EQ(command->_doIt(), kMICommandFailed);
  EXPECT_EQ(command->state(), MICommand::kStateNew);
  EXPECT_TRUE(command->createdObjects().empty());
  EXPECT_EQ(fAlerts.fMessages.size(), 1u);
  EXPECT_TRUE(InterfaceTreeBytes(fRoot.get()) == before);
  // The tree bytes cover only what hangs below the root. The live count also catches a clip that
  // was taken out of the tree but is still held somewhere.
  EXPECT_EQ(MIObject::LiveCount(), objects);
  EXPECT_TRUE(fPort.fOuttaHierarchy.empty());
}

TEST_F(MIClipCreationCommandsTest, AChunkBecomesAClipInItsParentWhichGrowsToHoldIt) {
  MIObject* track = AddGroup("track", fRoot.get(), 1000, 50, 1000);
  const MEAudioChunk chunk = me_test::WriteChunkOf(&fDoc, 4000, 1);
  const MIRect trackBefore = track->modelFrame();
  auto command = VostObjCPtr<MICreateAudioClipFromChunkCommand>::Adopt(
      new MICreateAudioClipFromChunkCommand(chunk, &fPort));
  command->setParent(track);
  // The position is relative to the parent: 500 inside a track that starts at 1000 puts the clip
  // at 1500 in the document, while its vertical position stays 30 within the track.
  command->setPosition({500, 30});
  command->setNbChannels(1);
  EXPECT_EQ(ExpectUndoRoundTrip(fRoot.get(), command.get()), kMICommandDone);
  EXPECT_TRUE(MIEqualRects(track->modelFrame(), trackBefore));
  command->_redoIt();
  MIObject* clip = command->getCreatedObject();
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->parentObject(), track);
  EXPECT_EQ(StartOf(clip), 1500);
  EXPECT_EQ(clip->getVerticalPos(), 30);
  EXPECT_EQ(DurationOf(clip), 4000);
  // The clip ends at 500 + 4000 = 4500 inside the track, which was only 1000 long, so the track
  // must have grown to at least that.
  EXPECT_GE(DurationOf(track), 4500);
  // The class is archived under the id appended for it.
  EXPECT_EQ(DivirizArchiveHandler::GetApplicationClassID("MICreateAudioClipFromChunkCommand"),
            kMICreateAudioClipFromChunkCommandClassID);
}

TEST_F(MIClipCreationCommandsTest, ASliceInsideAContainerBecomesAClipInTheTopLevelAtTheSliceStart) {
  MIObject* track = AddGroup("track", fRoot.get(), 0, 300, 100000);
  MIObject* clip = AddAudio("voice", track, 1000, 20, 4000);
  // The voice clip runs from 1000 to 5000, as its track starts at 0, so the slice lies wholly
  // inside it and the new clip can be the full 1000 long.
  auto slice = Slice(2000, 3000, {clip});
  EXPECT_TRUE(MICreateClipFromSelectionCommand::supportsSelection(slice.get()));
  EXPECT_FALSE(MICreateClipFromSelectionCommand::supportsSelection(Objects({clip}).get()));
  // A slice needs a length as well as objects: from 2000 to 2000 it selects no time and is
  // refused, as is a plain object selection without a time range.
  EXPECT_FALSE(MICreateClipFromSelectionCommand::supportsSelection(Slice(2000, 2000, {clip}).get()));
  auto command = VostObjCPtr<MICreateClipFromSelectionCommand>::Adopt(new MICreateClipFromSelectionCommand(slice.get()));
  EXPECT_EQ(command->commandName(), "Create Clip From Selection");
  // The sub-command is there as soon as the command is built, before it has run.
  ASSERT_EQ(command->getNbSubCommands(), 1);
  const size_t before = fRoot->getChildren().size();
  EXPECT_EQ(ExpectUndoRoundTrip(fRoot.get(), command.get()), kMICommandDone);
  command->_redoIt();
  ASSERT_EQ(fRoot->getChildren().size(), before + 1);
  // The new clip is the last child of the root, not of the track its audio comes from. It starts
  // at the slice start, 2000, and lasts 3000 - 2000 = 1000.
  MIObject* made = fRoot->getChildren().back().get();
  EXPECT_EQ(StartOf(made), 2000);
  EXPECT_EQ(DurationOf(made), 1000);
}

}  // namespace
