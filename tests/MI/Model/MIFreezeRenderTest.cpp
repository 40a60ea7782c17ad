// Rendering and merging over clips of real audio in a project folder: a container of audio
// clips renders into one clip named after it in its place; render, restore and render
// again undo back to the tree from before; a render that fails changes no link or flag;
// touching clips merge into the first and a failing render undoes the joins made before it.

#include "Source/MI/_Commands/MIFreezeRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "MIEditTestSupport.h"
#include "Platform/Movie/MovieTestSupport.h"
#include "Source/MI/_Commands/MIMergeCommand.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVostDocVideoDocument.h"
#include "Source/MI/_Commands/MIProcessCommandClasses.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Zz/MIScriptedProgressPresenter.h"

using namespace mi_test;

namespace {

// A container of 3000 frames at 1000 on the root holds two clips, at 0 to 1000 and 1500 to 2500,
// which leaves silence between them and an empty end. Tests make a command, run it, pick up the
// result as the root's last child and keep it in fKept, since an undo takes it out of the tree.
class MIFreezeRenderTest : public EditTree {
protected:
  MIFreezeRenderTest() {
    // The base registers the edit command classes; these are the further ones that rendering and
    // merging use, registered before a test makes a command.
    MIRegisterProcessCommandClasses();
    fGroup = AddGroup("X", fRoot.get(), 1000, 100, 3000);
    fA = AddAudio("a.wav", fGroup, 0, 10, 1000);
    fB = AddAudio("b", fGroup, 1500, 70, 1000);
  }

  // This body runs before fKept and the tree are destroyed, so the objects on both ends of each
  // link are still alive when the links are cut.
  ~MIFreezeRenderTest() override {
    // A source and its result hold each other; the tree's owner lets go of both, as a
    // document does when it closes.
    for (const VostObjCPtr<MIObject>& kept : fKept)
      MIReleaseRenderLinks(kept.get());
    MIReleaseRenderLinks(fRoot.get());
  }

  // The local selection is let go on return, so the command has to take what it needs from it in
  // its constructor.
  static VostObjCPtr<MICommand> Freeze(std::initializer_list<MIObject*> objects) {
    auto selection = Objects(objects);
    EXPECT_TRUE(MIFreezeCommand::supportsSelection(selection.get()));
    return VostObjCPtr<MICommand>::Adopt(new MIFreezeCommand(selection.get()));
  }

  // A render puts its result at the end of the root's children, so this is valid right after the
  // command has run. The pointer is not owned; callers retain the object before undoing.
  MIObject* LastChildOfRoot() const { return fRoot->getChildren().back().get(); }

  // Reads all of the clip's audio data, with the channels of a frame side by side: channel c of
  // frame f is at f times the channel count plus c. The casts are unchecked, so the object must be
  // an audio clip.
  static std::vector<float> Frames(const MIObject* object) {
    MEAudioClipData* data = static_cast<MEAudioClip*>(object->WSObject())->GetClipData();
    const VostTime frames = data->GetDuration();
    std::vector<float> out(static_cast<size_t>(frames * data->GetNbChannels()));
    EXPECT_TRUE(data->ReadFloatFramesToFlatBuffer(out.data(), 0, frames, kMEMainThread).IsOK());
    return out;
  }

  // Entries are discarded from the last down to the given count, so removing one cannot shift the
  // index of another still to be visited. The clips that used them must be gone first.
  void DropEntriesFrom(long count) {
    MEAudioChunkFileManager* manager = fDoc.GetAudioChunkFileManager();
    for (long i = manager->GetNbChunkFileInfos() - 1; i >= count; --i)
      manager->DiscardUnusedEntry(i);
  }

  // These three are borrowed from the tree, which owns them.
  MIObject* fGroup;
  MIObject* fA;
  MIObject* fB;
  // Holds results that an undo has taken out of the tree, so that the destructor can still reach
  // them and cut their links.
  std::vector<VostObjCPtr<MIObject>> fKept;
};

TEST_F(MIFreezeRenderTest, AContainerOfAudioClipsRendersToOneClipNamedAfterItInItsPlace) {
  auto freeze = Freeze({fGroup});
  EXPECT_EQ(freeze->commandName(), "Render Clip");
  // One container leaves and one clip arrives, so the count must be the same afterwards.
  const size_t children = fRoot->getChildren().size();
  ASSERT_EQ(freeze->_doIt(), kMICommandDone);

  EXPECT_FALSE(fGroup->isInHierarchy());
  ASSERT_EQ(fRoot->getChildren().size(), children);
  MIObject* rendered = LastChildOfRoot();
  fKept.push_back(VostObjCPtr<MIObject>::Retain(rendered));
  EXPECT_EQ(rendered->getType(), kMITypeAudioClip);
  EXPECT_EQ(NameOf(rendered), "X (rendered)");
  EXPECT_EQ(StartOf(rendered), 1000);
  // The container's own length, its empty end included.
  EXPECT_EQ(DurationOf(rendered), 3000);
  EXPECT_EQ(rendered->getVerticalPos(), 100);
  // The link runs both ways: the result knows its source and the source its result. Restoring
  // depends on it.
  EXPECT_EQ(rendered->freezeSource(), fGroup);
  EXPECT_EQ(fGroup->frozenObject(), rendered);
  EXPECT_TRUE(freeze->hasModifiedAudioHierarchy());

  // The mixdown holds a's audio, then the silence between the clips, then b's.
  const std::vector<float> frames = Frames(rendered);
  // The mixdown need not be mono like its sources, so frame numbers are multiplied by its own
  // channel count.
  const long channels = static_cast<MEAudioClip*>(rendered->WSObject())->GetClipData()->GetNbChannels();
  // Frame 100 lies in the first clip, 1200 in the gap from 1000 to 1500, and 1600 in the second
  // clip.
  EXPECT_NE(frames[static_cast<size_t>(100 * channels)], 0.0f);
  EXPECT_EQ(frames[static_cast<size_t>(1200 * channels)], 0.0f);
  EXPECT_NE(frames[static_cast<size_t>(1600 * channels)], 0.0f);

  // The unchanged result is offered for restoring, the source no longer for rendering.
  EXPECT_TRUE(MIFreezeCommand::isUnRenderCommand(Objects({rendered}).get()));
  EXPECT_FALSE(MIFreezeCommand::isRenderCommand(Objects({rendered}).get()));
  freeze->_undoIt();
  EXPECT_TRUE(fGroup->isInHierarchy());
  EXPECT_FALSE(rendered->isInHierarchy());
  // The source had no result before, so undo must clear the link as well as swap the objects.
  EXPECT_EQ(fGroup->frozenObject(), nullptr);
}

TEST_F(MIFreezeRenderTest, RenderRestoreRenderAndThreeUndosGiveTheTreeFromBefore) {
  // Rendering adds audio files to the document; this count marks where the new entries begin, so
  // they can be dropped before the final comparison.
  const long entries = fDoc.GetAudioChunkFileManager()->GetNbChunkFileInfos();
  const std::vector<uint8_t> before = InterfaceTreeBytes(fRoot.get());
  const size_t children = fRoot->getChildren().size();
  {
    // The commands live in this block so that they are destroyed, along with the clips they hold,
    // before the tree is compared.
    auto render = Freeze({fGroup});
    ASSERT_EQ(render->_doIt(), kMICommandDone);
    MIObject* first = LastChildOfRoot();
    fKept.push_back(VostObjCPtr<MIObject>::Retain(first));

    // The same command class works both ways: given an unchanged result, it puts the source back
    // instead of rendering.
    auto restore = Freeze({first});
    EXPECT_EQ(restore->commandName(), "Un-Render Clip");
    ASSERT_EQ(restore->_doIt(), kMICommandDone);
    EXPECT_TRUE(fGroup->isInHierarchy());
    EXPECT_FALSE(first->isInHierarchy());

    auto again = Freeze({fGroup});
    EXPECT_EQ(again->commandName(), "Render Clip");
    ASSERT_EQ(again->_doIt(), kMICommandDone);
    MIObject* second = LastChildOfRoot();
    fKept.push_back(VostObjCPtr<MIObject>::Retain(second));
    // Rendering again makes a new clip; the earlier result is not put back, though the first
    // command still holds it for its undo.
    EXPECT_NE(second, first);
    EXPECT_EQ(fGroup->frozenObject(), second);

    // The undos run in the reverse order of the commands, as each expects the tree its own command
    // left behind.
    again->_undoIt();
    EXPECT_TRUE(fGroup->isInHierarchy());
    EXPECT_FALSE(second->isInHierarchy());
    // Undo returns the link to the earlier result, not to null. The restore's undo needs that link
    // to be as it was.
    EXPECT_EQ(fGroup->frozenObject(), first);
    restore->_undoIt();
    EXPECT_FALSE(fGroup->isInHierarchy());
    EXPECT_TRUE(first->isInHierarchy());
    EXPECT_FALSE(second->isInHierarchy());
    render->_undoIt();
    EXPECT_TRUE(fGroup->isInHierarchy());
    EXPECT_FALSE(first->isInHierarchy());
    EXPECT_FALSE(second->isInHierarchy());
    EXPECT_EQ(fGroup->frozenObject(), nullptr);
    EXPECT_EQ(fRoot->getChildren().size(), children);
    // The test's own references must go here, or the clips would outlive the commands and their
    // audio entries would still be in use.
    fKept.clear();
  }
  // The rendered clips were held by the commands alone: with them gone, the tree and the
  // document are byte for byte what they were.
  DropEntriesFrom(entries);
  const std::vector<uint8_t> after = InterfaceTreeBytes(fRoot.get());
  EXPECT_TRUE(after == before) << FirstDifference(after, before);
}

TEST_F(MIFreezeRenderTest, AFailedRenderLeavesLinksAndFlagsAsTheyWere) {
  // A container that holds nothing renders nothing.
  MIObject* empty = AddGroup("empty", fRoot.get(), 20000, 500);
  MIObject* earlier = AddGroup("earlier result", fRoot.get(), 30000, 600);
  // An older result and a modified flag are planted so that the failing render has something it
  // could wrongly overwrite.
  empty->setFrozenObject(earlier);
  empty->markModified();
  const std::vector<uint8_t> before = InterfaceTreeBytes(fRoot.get());
  EXPECT_FALSE(MIFreezeCommand::isRenderCommand(Objects({empty}).get()));
  // The low-level command is run directly, because the selection check above refuses an empty
  // container.
  auto low = VostObjCPtr<MIFreezeLowLevelCommand>::Adopt(new MIFreezeLowLevelCommand(empty));
  EXPECT_EQ(low->_doIt(), kMICommandFailed);
  EXPECT_EQ(empty->frozenObject(), earlier);
  EXPECT_TRUE(empty->hasBeenModified());
  EXPECT_TRUE(empty->isInHierarchy());
  const std::vector<uint8_t> after = InterfaceTreeBytes(fRoot.get());
  EXPECT_TRUE(after == before) << FirstDifference(after, before);

  // Solos inside the source go before the render; when the render then fails (a hidden clip
  // gives it nothing), they come back.
  MIObject* hidden = AddGroup("hidden", fRoot.get(), 40000, 700, 1000);
  MIObject* leaf = Add<vost_test::VideoLeaf>("v", hidden, 0, 10, 900);
  // Muting the one clip in the container makes the render fail after the solos have been taken
  // away.
  leaf->WSObject()->SetMuted(true);
  fDoc.SetVideoSoloObject(leaf->WSObject());
  fDoc.SetAudioSoloObject(leaf->WSObject());
  auto failing = VostObjCPtr<MIFreezeLowLevelCommand>::Adopt(new MIFreezeLowLevelCommand(hidden));
  EXPECT_EQ(failing->_doIt(), kMICommandFailed);
  // Both solos are tested, since each is kept separately in the document.
  EXPECT_EQ(fDoc.GetVideoSoloObject(), leaf->WSObject());
  EXPECT_EQ(fDoc.GetAudioSoloObject(), leaf->WSObject());
  EXPECT_TRUE(hidden->isInHierarchy());
  // The solos are cleared before the fixture goes, so the document is not left pointing at an
  // object of the tree.
  fDoc.SetVideoSoloObject(nullptr);
  fDoc.SetAudioSoloObject(nullptr);
}

TEST_F(MIFreezeRenderTest, ASoloInsideTheSourceIsClearedASoloOnItPassesToTheResultAndUndoPutsBothBack) {
  // The solo is on the first clip alone, which would silence the second one in a mixdown made with
  // it in force.
  fDoc.SetAudioSoloObject(fA->WSObject());
  {
    auto freeze = Freeze({fGroup});
    ASSERT_EQ(freeze->_doIt(), kMICommandDone);
    MIObject* rendered = LastChildOfRoot();
    fKept.push_back(VostObjCPtr<MIObject>::Retain(rendered));
    EXPECT_EQ(fDoc.GetAudioSoloObject(), nullptr);
    // The solo went before the render: the mixdown holds the sound of both clips.
    const std::vector<float> frames = Frames(rendered);
    const long channels = static_cast<MEAudioClip*>(rendered->WSObject())->GetClipData()->GetNbChannels();
    EXPECT_NE(frames[static_cast<size_t>(100 * channels)], 0.0f);
    // Sound at frame 1600 comes from the second clip, so it proves the solo was lifted before
    // rendering and not afterwards.
    EXPECT_NE(frames[static_cast<size_t>(1600 * channels)], 0.0f);
    freeze->_undoIt();
    EXPECT_EQ(fDoc.GetAudioSoloObject(), fA->WSObject());
  }
  // Now the container itself has the solo. It cannot simply be dropped, as the result stands in
  // for the container and has to take it over.
  fDoc.SetAudioSoloObject(fGroup->WSObject());
  auto freeze = Freeze({fGroup});
  ASSERT_EQ(freeze->_doIt(), kMICommandDone);
  MIObject* rendered = LastChildOfRoot();
  fKept.push_back(VostObjCPtr<MIObject>::Retain(rendered));
  EXPECT_EQ(fDoc.GetAudioSoloObject(), rendered->WSObject());
  freeze->_undoIt();
  EXPECT_EQ(fDoc.GetAudioSoloObject(), fGroup->WSObject());
  // Redo moves the solo to the result again, so the transfer belongs to the command's repeatable
  // steps and not just to its first run.
  freeze->_redoIt();
  EXPECT_EQ(fDoc.GetAudioSoloObject(), rendered->WSObject());
  freeze->_undoIt();
  fDoc.SetAudioSoloObject(nullptr);
}

TEST_F(MIFreezeRenderTest, OnlyContainersProcessorsAndEffectsRenderAndOnlyUnchangedResultsRestore) {
  // A plain audio clip has nothing to mix down, and a time slice is refused even when it names a
  // container that could be rendered whole.
  EXPECT_FALSE(MIFreezeCommand::supportsSelection(Objects({fA}).get()));
  EXPECT_FALSE(MIFreezeCommand::supportsSelection(Slice(0, 100, {fGroup}).get()));
  EXPECT_TRUE(MIFreezeCommand::isRenderCommand(Objects({fGroup}).get()));
  auto freeze = Freeze({fGroup});
  ASSERT_EQ(freeze->_doIt(), kMICommandDone);
  MIObject* rendered = LastChildOfRoot();
  fKept.push_back(VostObjCPtr<MIObject>::Retain(rendered));
  EXPECT_TRUE(MIFreezeCommand::supportsSelection(Objects({rendered}).get()));
  // Once changed, the rendered clip can be neither restored nor rendered.
  rendered->markModified();
  // Restoring would throw the change away, so a modified result is no longer offered for it. As an
  // audio clip it cannot be rendered either, and the selection is refused altogether.
  EXPECT_FALSE(MIFreezeCommand::isUnRenderCommand(Objects({rendered}).get()));
  EXPECT_FALSE(MIFreezeCommand::supportsSelection(Objects({rendered}).get()));
  freeze->_undoIt();
}

TEST_F(MIFreezeRenderTest, AContainerOfAudioAndVideoRendersIntoAContainerHoldingBothClips) {
  const std::string source = fFolder.Path() + "/colours.mov";
  ASSERT_TRUE(WriteColourMovie(source, 50, 64, 48, 25, 1));
  MIObject* scene = AddGroup("Scene.mov", fRoot.get(), 96000, 300, 96000);
  // The video clip is built by hand because AddAudio makes audio clips alone. It is placed under
  // the container's document object first, and its interface object is then added to the
  // container's mirror, so both trees agree.
  VostErr err{};
  TVostWSObjPos pos{scene->WSObject(), 0, 0, 80};
  auto* clip = new TVideoClip("picture", source, fDoc.GetVideoDocument(), nullptr, &err, pos);
  ASSERT_EQ(err.code, kVostOK);
  auto video = VostObjCPtr<MIObject>::Adopt(new MIObject(clip));
  video->setDivirizDoc(&fPort);
  video->setVerticalPos(80);
  scene->addChild(video.get());
  // The sound covers half of the container's 96000, yet the result must keep the full length.
  AddAudio("sound", scene, 0, 10, 48000);

  auto freeze = Freeze({scene});
  ASSERT_EQ(freeze->_doIt(), kMICommandDone);
  MIObject* rendered = LastChildOfRoot();
  fKept.push_back(VostObjCPtr<MIObject>::Retain(rendered));
  // The container keeps the full name; the clips lose the extension.
  EXPECT_EQ(rendered->getType(), kMITypeGroup);
  EXPECT_EQ(NameOf(rendered), "Scene.mov (rendered)");
  EXPECT_EQ(StartOf(rendered), 96000);
  EXPECT_EQ(DurationOf(rendered), 96000);
  // With both kinds present the result is a container, with the audio clip first and the picture
  // second.
  ASSERT_EQ(rendered->getChildren().size(), 2u);
  MIObject* audio = rendered->getChildren()[0].get();
  MIObject* picture = rendered->getChildren()[1].get();
  EXPECT_EQ(audio->getType(), kMITypeAudioClip);
  EXPECT_EQ(NameOf(audio), "Scene (rendered)");
  EXPECT_EQ(audio->getVerticalPos(), kRepFooterHeight);
  EXPECT_EQ(picture->getType(), kMITypeVideoClip);
  EXPECT_EQ(NameOf(picture), "Scene (rendered)");
  // The picture is stacked on the audio clip: the footer, the height of the audio clip and one
  // gap. The height is read from the clip, so the expectation follows its real size.
  EXPECT_EQ(picture->getVerticalPos(), kRepFooterHeight + audio->getHeight() + kBetweenClipsHeight);
  EXPECT_TRUE(freeze->hasModifiedVideoHierarchy());
  freeze->_undoIt();
  EXPECT_TRUE(scene->isInHierarchy());
  EXPECT_FALSE(rendered->isInHierarchy());
}

TEST_F(MIFreezeRenderTest, TheLeftmostObjectIsTheEarliestAndTheFirstOnATie) {
  // Starts at 1000 like the container, so in the next checks the order of the list alone decides.
  MIObject* tie = AddAudio("tie", fRoot.get(), 1000, 900, 10);
  EXPECT_EQ(getLeftMostObjectInArray({fB, fA}), fA);
  EXPECT_EQ(getLeftMostObjectInArray({fGroup, tie}), fGroup);
  EXPECT_EQ(getLeftMostObjectInArray({tie, fGroup}), tie);
  EXPECT_EQ(getLeftMostObjectInArray({}), nullptr);
}

// Merging reuses the container, the helpers and the link clean-up of the render tests under a test
// name of its own.
class MIMergeCommandTest : public MIFreezeRenderTest {};

TEST_F(MIMergeCommandTest, ThreeTouchingClipsOneAFrameOffJoinIntoTheFirstAndRoundTrip) {
  // The third clip starts one frame late at 42001, then one frame early at 41999. Both count as
  // touching the end of the second at 42000.
  for (VostTime off : {VostTime(1), VostTime(-1)}) {
    SCOPED_TRACE(off);
    MIObject* c1 = AddAudio("c1", fRoot.get(), 40000, 800, 1000);
    MIObject* c2 = AddAudio("c2", fRoot.get(), 41000, 800, 1000);
    MIObject* c3 = AddAudio("c3", fRoot.get(), 42000 + off, 800, 1000);
    // The clips are given out of order, so the command has to sort them by time before it can see
    // that they touch.
    auto selection = Objects({c3, c1, c2});
    ASSERT_TRUE(MIMergeCommand::supportsSelection(selection.get()));
    auto merge = VostObjCPtr<MIMergeCommand>::Adopt(new MIMergeCommand(selection.get()));
    EXPECT_EQ(merge->commandName(), "Merge");
    EXPECT_TRUE(merge->objectsToRender().empty());
    // Two joins make four sub-commands, two for each; a later test with one join has two.
    EXPECT_EQ(merge->getNbSubCommands(), 4);
    ASSERT_TRUE(merge->displaySetupDialog());
    const std::vector<uint8_t> before = InterfaceTreeBytes(fRoot.get());
    ASSERT_EQ(merge->_doIt(), kMICommandDone);
    EXPECT_EQ(DurationOf(c1), 3000);
    EXPECT_FALSE(c2->isInHierarchy());
    EXPECT_FALSE(c3->isInHierarchy());
    // Kept to compare with the redo, which must give exactly the tree of the first run.
    const std::vector<uint8_t> done = InterfaceTreeBytes(fRoot.get());
    merge->_undoIt();
    EXPECT_EQ(DurationOf(c1), 1000);
    EXPECT_TRUE(c2->isInHierarchy() && c3->isInHierarchy());
    std::vector<uint8_t> now = InterfaceTreeBytes(fRoot.get());
    EXPECT_TRUE(now == before) << FirstDifference(now, before);
    merge->_redoIt();
    now = InterfaceTreeBytes(fRoot.get());
    EXPECT_TRUE(now == done) << FirstDifference(now, done);
    merge->_undoIt();
    now = InterfaceTreeBytes(fRoot.get());
    EXPECT_TRUE(now == before) << FirstDifference(now, before);
    // The next round starts from a tree without them.
    for (MIObject* clip : {c1, c2, c3}) {
      // Holds the clip while it is taken out of the tree, so that there is still a live object to
      // destroy on the next lines.
      const VostObjCPtr<MIObject> keep = VostObjCPtr<MIObject>::Retain(clip);
      clip->deleteSelfAndChildren();
      MIDestroyDetachedObject(clip);
    }
  }
}

// Touching clips given out of order, each of a level of its own: the joined clip plays them
// in time order, undo gives each its own audio back, and redo joins them the same way.
TEST_F(MIMergeCommandTest, JoinedClipsPlayInTimeOrderAndUndoGivesEachItsOwnAudio) {
  using Runs = std::vector<std::pair<float, long>>;
  // Shortens the samples to pairs of value and length. The exact comparison is sound because 0.25,
  // 0.5 and 0.75 have exact float forms.
  const auto runs = [](const std::vector<float>& frames) {
    Runs out;
    for (float f : frames) {
      if (out.empty() || out.back().first != f)
        out.push_back({f, 0});
      ++out.back().second;
    }
    return out;
  };
  MIObject* c1 = AddAudio("c1", fRoot.get(), 40000, 800, 1000, 1, [](long long, long) { return 0.25f; });
  MIObject* c2 = AddAudio("c2", fRoot.get(), 41000, 800, 600, 1, [](long long, long) { return 0.5f; });
  MIObject* c3 = AddAudio("c3", fRoot.get(), 41600, 800, 800, 1, [](long long, long) { return 0.75f; });
  auto merge = VostObjCPtr<MIMergeCommand>::Adopt(new MIMergeCommand(Objects({c3, c2, c1}).get()));
  ASSERT_TRUE(merge->objectsToRender().empty());
  // The lengths differ as well as the levels, so a wrong order or a clip cut short shows at once;
  // together they make 2400 frames.
  const Runs joined{{0.25f, 1000}, {0.5f, 600}, {0.75f, 800}};
  ASSERT_EQ(merge->_doIt(), kMICommandDone);
  EXPECT_EQ(runs(Frames(c1)), joined);
  merge->_undoIt();
  // The join changed what the first clip plays, so undo has to give back its own 1000 frames and
  // not just its old length.
  EXPECT_EQ(runs(Frames(c1)), (Runs{{0.25f, 1000}}));
  EXPECT_EQ(runs(Frames(c2)), (Runs{{0.5f, 600}}));
  EXPECT_EQ(runs(Frames(c3)), (Runs{{0.75f, 800}}));
  merge->_redoIt();
  EXPECT_EQ(runs(Frames(c1)), joined);
  merge->_undoIt();
}

TEST_F(MIMergeCommandTest, ClipsWithAGapRenderIntoOneClipAndUndoSwapsThemBack) {
  // The clip ends at 41000 and the next starts at 42000, too far apart to join. Both go to the
  // render and no sub-command is made.
  MIObject* c1 = AddAudio("c1.aif", fRoot.get(), 40000, 800, 1000);
  MIObject* c2 = AddAudio("c2", fRoot.get(), 42000, 850, 1000);
  auto merge = VostObjCPtr<MIMergeCommand>::Adopt(new MIMergeCommand(Objects({c2, c1}).get()));
  EXPECT_EQ(merge->getNbSubCommands(), 0);
  ASSERT_EQ(merge->objectsToRender().size(), 2u);
  ASSERT_EQ(merge->_doIt(), kMICommandDone);
  MIObject* result = merge->result();
  ASSERT_NE(result, nullptr);
  // The result is named after the earliest clip without its extension, although the other was
  // given first.
  EXPECT_EQ(NameOf(result), "c1 (rendered)");
  EXPECT_EQ(StartOf(result), 40000);
  // From 40000 to the end of the second clip at 43000, the gap included.
  EXPECT_EQ(DurationOf(result), 3000);
  // Unlike a rendered container, a merged clip has no source to be restored from; undo alone
  // brings the clips back.
  EXPECT_EQ(result->freezeSource(), nullptr);
  EXPECT_FALSE(c1->isInHierarchy() || c2->isInHierarchy());
  merge->_undoIt();
  EXPECT_TRUE(c1->isInHierarchy() && c2->isInHierarchy());
  EXPECT_FALSE(result->isInHierarchy());
  merge->_redoIt();
  EXPECT_TRUE(result->isInHierarchy());
  merge->_undoIt();
}

TEST_F(MIMergeCommandTest, ARenderThatFailsAfterJoinsUndoesThemAndSaysSo) {
  MIObject* c1 = AddAudio("c1", fRoot.get(), 40000, 800, 1000);
  MIObject* c2 = AddAudio("c2", fRoot.get(), 41000, 800, 1000);
  // Two video clips apart go to the render; hidden, they give it nothing to render.
  MIObject* video = Add<vost_test::VideoLeaf>("v", fRoot.get(), 50000, 900);
  MIObject* video2 = Add<vost_test::VideoLeaf>("w", fRoot.get(), 60000, 900);
  video->WSObject()->SetMuted(true);
  video2->WSObject()->SetMuted(true);
  auto merge = VostObjCPtr<MIMergeCommand>::Adopt(new MIMergeCommand(Objects({c1, c2, video, video2}).get()));
  // The two audio clips touch and give one join of two sub-commands, while the video clips are
  // left for the render. The joins run first, so the failure comes when the tree has already
  // changed.
  EXPECT_EQ(merge->getNbSubCommands(), 2);
  EXPECT_EQ(merge->objectsToRender().size(), 2u);
  const size_t children = fRoot->getChildren().size();
  const std::vector<float> audio = Frames(c1);
  EXPECT_EQ(merge->_doIt(), kMICommandFailed);
  EXPECT_EQ(DurationOf(c1), 1000);
  // The samples are compared as well as the length, because the join had given this clip the audio
  // of both.
  EXPECT_EQ(Frames(c1), audio);
  EXPECT_TRUE(c2->isInHierarchy() && video->isInHierarchy() && video2->isInHierarchy());
  EXPECT_EQ(c2->parentObject(), fRoot.get());
  EXPECT_EQ(fRoot->getChildren().size(), children);
  EXPECT_EQ(merge->result(), nullptr);
  ASSERT_FALSE(fAlerts.fMessages.empty());
  EXPECT_EQ(fAlerts.fMessages.back(), "Error during the merge operation.  Command Failed.");
}

TEST_F(MIMergeCommandTest, CancelDuringTheRenderLeavesTheClipsAndShowsNoError) {
  MIObject* c1 = AddAudio("c1", fRoot.get(), 40000, 800, 1000);
  MIObject* c2 = AddAudio("c2", fRoot.get(), 42000, 850, 1000);
  // Counted before the merge to show that a cancelled render leaves no audio file entry behind.
  const long entries = fDoc.GetAudioChunkFileManager()->GetNbChunkFileInfos();
  const size_t children = fRoot->getChildren().size();
  auto merge = VostObjCPtr<MIMergeCommand>::Adopt(new MIMergeCommand(Objects({c1, c2}).get()));
  MIScriptedProgressPresenter presenter;
  presenter.AnswerAtRun(1);
  MIProgressBarDlgManager progress("Merge", false);
  MICommand::setCurrentProgressDialog(&progress);
  // The result is kept and checked later, so that the shared dialog pointer is reset first. It
  // points to a local object and must not outlive it.
  const long result = merge->_doIt();
  MICommand::setCurrentProgressDialog(nullptr);
  EXPECT_EQ(result, kMICommandFailed);
  // Without this check the test could pass on a render that failed before any progress was shown,
  // and the cancel would never have been tried.
  EXPECT_GE(presenter.sessionsBegun, 1);
  EXPECT_EQ(merge->result(), nullptr);
  EXPECT_TRUE(c1->isInHierarchy() && c2->isInHierarchy());
  EXPECT_EQ(fRoot->getChildren().size(), children);
  EXPECT_EQ(fDoc.GetAudioChunkFileManager()->GetNbChunkFileInfos(), entries);
  // Just the merge error is barred; a cancel is the user's own choice and is not reported as a
  // failure.
  for (const std::string& message : fAlerts.fMessages)
    EXPECT_NE(message, kMIMergeFailed);
}

TEST_F(MIMergeCommandTest, ASingleClipOrATimeSliceIsRefused) {
  EXPECT_FALSE(MIMergeCommand::supportsSelection(Objects({fA}).get()));
  EXPECT_FALSE(MIMergeCommand::supportsSelection(Slice(0, 5000, {fA, fB}).get()));
  // The two clips have a gap of 500 between them, so touching is not a condition for offering the
  // merge.
  EXPECT_TRUE(MIMergeCommand::supportsSelection(Objects({fA, fB}).get()));
}

}  // namespace
