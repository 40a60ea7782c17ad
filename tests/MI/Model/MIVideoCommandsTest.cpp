// The video commands over a real document and an FFmpeg-written movie: configuring the
// transitions between overlapping clips and video effects through a scripted effect dialog,
// creating video effects around clips, making and editing text clips through a scripted
// editor, stills, fades and stretches. Each command is done, undone, redone and undone again
// against the shape of the tree: the working movie lays clips out anew where they were, so
// the records of real video clips do not come back byte for byte.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OfflineProcessing/OfflineScriptedDialogs.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MIDeleteCommands.h"
#include "Source/MI/_Commands/MIFreezeRender.h"
#include "Source/MI/_Commands/MIStillClipCommand.h"
#include "Source/MI/_Commands/MITextClipCommands.h"
#include "Source/MI/_Commands/MIUpdateVideoTransitionsCommand.h"
#include "Source/MI/_Commands/MIVideoCommandClasses.h"
#include "Source/MI/_Commands/MIVideoEffectCommands.h"
#include "Source/MI/_Commands/MIVideoProcessingCommands.h"
#include "Source/Vost/Archive/DivirizArchiveHandler.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVideoEffect.h"
#include "Source/Vost/TVideoXFadeEffect.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostDocVideoDocument.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/TVostTextClip.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Source/Vost/VostEffectDesc.h"
#include "support/MIPortFakes.h"
#include "support/MIUndoRoundTrip.h"
#include "support/ScriptedEffectDialog.h"
#include "support/TestFolder.h"

namespace {

using mi_test::InterfaceTreeBytes;
using vost_test::FlatAtoms;
using vost_test::ScriptedEffectDialog;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kVideoRate = 48000;
constexpr VostTime kVideoSecond = kVideoRate;

// What a tree shows: each object (which one, its kind, name, place, length and height) and its
// children.
std::string Shape(const MIObject* object) {
  const TVostWSObj* ws = object->WSObject();
  char id[32];
  std::snprintf(id, sizeof id, "%p/", static_cast<const void*>(object));
  std::string shape = id + std::to_string(object->getType()) + ":" + (ws != nullptr ? ws->GetName() : "") + "@" +
                      std::to_string(ws != nullptr ? ws->GetAbsoluteStartTime() : 0) + "+" +
                      std::to_string(ws != nullptr ? ws->GetDuration() : 0) + "," +
                      std::to_string(object->getVerticalPos()) + "x" + std::to_string(object->storedHeight()) +
                      (ws != nullptr && ws->IsMutedFlag() ? "m" : "") + "{";
  for (const VostObjCPtr<MIObject>& child : object->getChildren())
    shape += Shape(child.get()) + ";";
  return shape + "}";
}

// Done, undone, redone and undone again: undo gives back the shape from before, redo the one
// after doing. Returns the result of doing.
long ExpectShapeRoundTrip(const MIObject* root, MICommand* command) {
  const std::string before = Shape(root);
  const long result = command->_doIt();
  const std::string done = Shape(root);
  EXPECT_NE(done, before) << "the command changed nothing";
  command->_undoIt();
  EXPECT_EQ(Shape(root), before) << "undo";
  command->_redoIt();
  EXPECT_EQ(Shape(root), done) << "redo";
  command->_undoIt();
  EXPECT_EQ(Shape(root), before) << "second undo";
  return result;
}

class VideoCommandsFixture : public ::testing::Test {
protected:
  // One movie for the suite: FFmpeg is slow to start.
  static void SetUpTestSuite() {
    sFolder = std::make_unique<TestFolder>("mi-video-commands-movie");
    sMovie = sFolder->Path() + "/red.mov";
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i color=c=red:size=32x24:rate=25 -frames:v 100 "
                                "-c:v png '" + sMovie + "' </dev/null >/dev/null 2>&1";
    sMovieWritten = std::system(command.c_str()) == 0;
  }
  static void TearDownTestSuite() { sFolder.reset(); }

  VideoCommandsFixture() {
    VostRegisterDocumentModelClasses();
    MIRegisterModelClasses();
    TVostMediaEngine::RegisterMediaFileHandlers();
    fDoc = std::make_unique<TVostDoc>(kVideoRate, fProject.Path().c_str());
    fDoc->GetTLC()->_SetLength(600 * kVideoSecond);
    fRoot = VostObjCPtr<MIObject>::Adopt(new MIObject(fDoc->GetTLC()));
    fRoot->setHeight(100000);
    fPort.fVostDoc = fDoc.get();
    fPort.fTLC = fRoot.get();
    fPort.fTimelines = {&fView};
    fRoot->setDivirizDoc(&fPort);
  }
  ~VideoCommandsFixture() override {
    VostSetEffectParameterDialog(nullptr);
    fRoot.reset();
    fDoc->DeleteReleasedTransitions(true);
    fDoc.reset();
    EXPECT_EQ(MIObject::LiveCount(), fLiveAtStart);
  }
  void SetUp() override {
    ASSERT_TRUE(sMovieWritten);
    fFrame = fDoc->GetVideoFrameVostDuration();
    ASSERT_GT(fFrame, 0);
  }

  MIObject* Mirror(TVostWSObj* ws, MIObject* parent, MIVPos vpos) {
    auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
    object->setDivirizDoc(&fPort);
    object->setVerticalPos(vpos);
    parent->addChild(object.get());
    return object.get();
  }
  MIObject* VideoClip(const char* name, VostTime start, MIVPos vpos) {
    VostErr err;
    TVostWSObjPos pos{fDoc->GetTLC(), 0, start, vpos};
    auto* clip = new TVideoClip(name, sMovie, fDoc->GetVideoDocument(), static_cast<MIProgressBarDlgManager*>(nullptr),
                                &err, pos);
    return Mirror(clip, fRoot.get(), vpos);
  }
  MIObject* MirrorOf(const TVostWSObj* ws) { return fRoot->findObjectRecursively(ws); }
  static VostObjCPtr<MIWSSelection> Objects(std::initializer_list<MIObject*> objects) {
    auto selection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
    for (MIObject* object : objects)
      selection->addObject(object, 1);
    return selection;
  }
  // Runs the command as the runner does: its dialog, then doIt.
  static long Run(MICommand* command) { return command->displaySetupDialog() ? command->_doIt() : kMICommandFailed; }

  long fLiveAtStart = MIObject::LiveCount();
  TestFolder fProject{"mi-video-commands"};
  mi_test::AlertRecorder fAlerts;
  mi_test::FakeAppServices fApp;
  mi_test::FakeUiServices fUi;
  mi_test::FakeVideoUiServices fVideoUi;
  mi_test::FakeTimeline fView;
  mi_test::FakeDocument fPort;
  std::unique_ptr<TVostDoc> fDoc;
  VostObjCPtr<MIObject> fRoot;
  VostTime fFrame = 0;
  static inline std::unique_ptr<TestFolder> sFolder;
  static inline std::string sMovie;
  static inline bool sMovieWritten = false;
};

// --- transitions

class ConfigureTransitionTest : public VideoCommandsFixture {
protected:
  // Four clips in a row, each overlapping the next by 20 frames: three transitions.
  void MakeRow() {
    for (int i = 0; i < 4; ++i)
      fClips.push_back(VideoClip(("clip " + std::to_string(i)).c_str(), i * 80 * fFrame, 100 + 200 * i));
    MIRunVideoTransitionsPass(&fPort);
    for (int i = 0; i < 3; ++i) {
      TVideoXFadeEffect* t = Transition(i);
      ASSERT_NE(t, nullptr) << i;
      ASSERT_NE(MirrorOf(t), nullptr) << i;
    }
  }
  TVideoXFadeEffect* Transition(int i) {
    return fDoc->GetTLC()->FindTransitionBetweenChildren(static_cast<TVideoObject*>(fClips[i]->WSObject()),
                                                         static_cast<TVideoObject*>(fClips[i + 1]->WSObject()));
  }
  // Gives a transition an effect of its own, so that each has a different description.
  void GiveEffect(int i, const char code[5]) {
    QTAtomContainer desc = nullptr;
    QTCopyAtom(Transition(i)->GetEffectDesc(), kParentAtomIsContainer, &desc);
    const QTAtom what = QTFindChildByID(desc, kParentAtomIsContainer, kVostEffectWhatAtom, 1, nullptr);
    if (what)
      QTRemoveAtom(desc, what);
    uint8_t bytes[4] = {static_cast<uint8_t>(code[0]), static_cast<uint8_t>(code[1]), static_cast<uint8_t>(code[2]),
                        static_cast<uint8_t>(code[3])};
    QTInsertChild(desc, kParentAtomIsContainer, kVostEffectWhatAtom, 1, 0, 4, bytes, nullptr);
    Transition(i)->ReplaceTransitionDesc(desc);
    QTDisposeAtomContainer(desc);
  }
  // The effect each transition shows: its description's effect code. (The movie makes a
  // transition anew from the pair's description, with its progress set again.)
  std::vector<std::string> Descriptions() {
    std::vector<std::string> out;
    for (int i = 0; i < 3; ++i) {
      QTAtomContainer desc = Transition(i)->GetEffectDesc();
      char code[5] = {};
      const QTAtom what = QTFindChildByID(desc, kParentAtomIsContainer, kVostEffectWhatAtom, 1, nullptr);
      int32_t size = 0;
      if (what)
        QTCopyAtomDataToPtr(desc, what, true, 4, code, &size);
      out.emplace_back(code);
    }
    return out;
  }
  VostObjCPtr<MIWSSelection> AllTransitionsAndAClip() {
    return Objects({MirrorOf(Transition(0)), fClips[0], MirrorOf(Transition(1)), MirrorOf(Transition(2))});
  }

  std::vector<MIObject*> fClips;
};

TEST_F(ConfigureTransitionTest, ThreeTransitionsTakeTheChosenEffectAndUndoGivesEachItsOwnBack) {
  MakeRow();
  GiveEffect(1, "iris");
  GiveEffect(2, "push");
  const std::vector<std::string> before = Descriptions();
  EXPECT_EQ(before, (std::vector<std::string>{"dslv", "iris", "push"}));

  ScriptedEffectDialog dialog({kVostEffectDialogConfirmed});
  VostSetEffectParameterDialog(&dialog);
  VostObjCPtr<MIWSSelection> selection = AllTransitionsAndAClip();
  ASSERT_TRUE(MIConfigureTransitionCommand::supportsSelection(selection.get()));
  auto command = VostObjCPtr<MIConfigureTransitionCommand>::Adopt(new MIConfigureTransitionCommand(selection.get()));
  // The clip is not configured: only the transitions are kept.
  EXPECT_EQ(command->selection()->count(), 3);
  ASSERT_EQ(Run(command.get()), kMICommandDone);
  EXPECT_EQ(command->commandName(), "Configure Video Transition");
  EXPECT_EQ(command->getNbSubCommands(), 3);
  // The dialog offered two-source effects with both clips' pictures, the viewer let go
  // while it ran.
  EXPECT_EQ(dialog.runs, 1u);
  EXPECT_EQ(fVideoUi.fViewerCalls, (std::vector<std::string>{"detach", "show"}));
  const std::vector<std::string> after = Descriptions();
  EXPECT_EQ(after, (std::vector<std::string>{"wipe", "wipe", "wipe"}));
  EXPECT_EQ(GetEffectName(Transition(0)->GetEffectDesc()), "Wipe");

  command->_undoIt();
  EXPECT_EQ(Descriptions(), before);
  command->_redoIt();
  EXPECT_EQ(Descriptions(), after);
  command->_undoIt();
  EXPECT_EQ(Descriptions(), before);
}

// The dialog shows each clip of the transition as it enters it: the first clip on the
// first preview and the second clip on the second.
TEST_F(ConfigureTransitionTest, TheTwoPreviewsShowTheFirstAndTheSecondClip) {
  static TestFolder folder{"mi-video-commands-blue"};
  static const std::string blue = folder.Path() + "/blue.mov";
  static const bool written =
      std::system(("ffmpeg -nostdin -v error -y -f lavfi -i color=c=blue:size=32x24:rate=25 -frames:v 100 "
                   "-c:v png '" + blue + "' </dev/null >/dev/null 2>&1").c_str()) == 0;
  ASSERT_TRUE(written);
  fClips.push_back(VideoClip("red", 0, 100));
  VostErr err;
  TVostWSObjPos at{fDoc->GetTLC(), 0, 80 * fFrame, 300};
  auto* second = new TVideoClip("blue", blue, fDoc->GetVideoDocument(), static_cast<MIProgressBarDlgManager*>(nullptr),
                                &err, at);
  fClips.push_back(Mirror(second, fRoot.get(), 300));
  MIRunVideoTransitionsPass(&fPort);
  ASSERT_NE(Transition(0), nullptr);

  ScriptedEffectDialog dialog({kVostEffectDialogConfirmed});
  VostSetEffectParameterDialog(&dialog);
  auto command = VostObjCPtr<MIConfigureTransitionCommand>::Adopt(
      new MIConfigureTransitionCommand(Objects({MirrorOf(Transition(0))}).get()));
  ASSERT_EQ(Run(command.get()), kMICommandDone);
  ASSERT_EQ(dialog.previewPictures.size(), 2u);
  const auto colour = [](const QTImage& picture) {
    EXPECT_FALSE(picture.IsNull());
    return picture.IsNull() ? QTPixel{} : picture.At(picture.Width() / 2, picture.Height() / 2);
  };
  // The transition's first clip is whichever it names first; the previews follow it.
  const bool redFirst = Transition(0)->GetFirstObject() == fClips[0]->WSObject();
  const QTPixel shownFirst = colour(dialog.previewPictures[0]);
  const QTPixel shownSecond = colour(dialog.previewPictures[1]);
  const QTPixel redShown = redFirst ? shownFirst : shownSecond;
  const QTPixel blueShown = redFirst ? shownSecond : shownFirst;
  EXPECT_GT(redShown.r, 200);
  EXPECT_LT(redShown.b, 60);
  EXPECT_GT(blueShown.b, 200);
  EXPECT_LT(blueShown.r, 60);
}

TEST_F(ConfigureTransitionTest, CancellingChangesNothingAndATransitionMadeAnewIsFoundByItsClips) {
  MakeRow();
  const std::vector<std::string> before = Descriptions();
  {
    ScriptedEffectDialog cancel({kVostEffectDialogCancelled});
    VostSetEffectParameterDialog(&cancel);
    auto command =
        VostObjCPtr<MIConfigureTransitionCommand>::Adopt(new MIConfigureTransitionCommand(AllTransitionsAndAClip().get()));
    EXPECT_EQ(Run(command.get()), kMICommandFailed);
    EXPECT_EQ(command->getNbSubCommands(), 0);
    EXPECT_EQ(Descriptions(), before);
  }
  ScriptedEffectDialog dialog({kVostEffectDialogConfirmed});
  VostSetEffectParameterDialog(&dialog);
  auto command = VostObjCPtr<MIConfigureTransitionCommand>::Adopt(
      new MIConfigureTransitionCommand(Objects({MirrorOf(Transition(0))}).get()));
  ASSERT_EQ(Run(command.get()), kMICommandDone);
  const std::string configured = Descriptions()[0];
  EXPECT_EQ(configured, "wipe");

  // The clips part and meet again: the document drops the transition and makes a new one.
  TVostWSObj* second = fClips[1]->WSObject();
  TVostWSObjPos pos = second->GetPos();
  const VostTime start = pos.fStartTime;
  pos.fStartTime = 300 * fFrame;
  second->SetPos(pos);
  MIRunVideoTransitionsPass(&fPort);
  pos.fStartTime = start;
  second->SetPos(pos);
  MIRunVideoTransitionsPass(&fPort);
  ASSERT_NE(Transition(0), nullptr);

  command->_undoIt();
  EXPECT_EQ(Descriptions()[0], before[0]);
  command->_redoIt();
  EXPECT_EQ(Descriptions()[0], configured);

  // With the clips apart there is nothing to apply to: the step does nothing.
  pos.fStartTime = 300 * fFrame;
  second->SetPos(pos);
  MIRunVideoTransitionsPass(&fPort);
  ASSERT_EQ(Transition(0), nullptr);
  command->_undoIt();
  EXPECT_EQ(command->state(), MICommand::kStateUndone);
}

// Each effect dialog is shown pictures taken from the working movie; cancelled, it leaves
// every object and mirror as it was, through the pass the runner makes after it: a transition
// that a selection holds is still the one in the tree.
TEST_F(ConfigureTransitionTest, ACancelledEffectDialogLeavesEveryTransitionAndItsMirrorInPlace) {
  MakeRow();
  // A video effect holding a clip, overlapping the last clip of the row: a transition joins
  // the two at the top level, over the effect's first frames.
  VostErr err;
  auto* effectWS = new TVideoEffect(fDoc.get(), &err, nullptr);
  effectWS->CreateFadeEffectDescription(0, 100);
  effectWS->_SetPos(TVostWSObjPos{fDoc->GetTLC(), 0, 300 * fFrame, 900});
  effectWS->_SetLength(100 * fFrame);
  MIObject* effect = Mirror(effectWS, fRoot.get(), 900);
  TVostWSObjPos inside{effectWS, 0, 0, 0};
  auto* insideWS = new TVideoClip("inside", sMovie, fDoc->GetVideoDocument(),
                                  static_cast<MIProgressBarDlgManager*>(nullptr), &err, inside);
  Mirror(insideWS, effect, 0);
  MIRunVideoTransitionsPass(&fPort);
  TVideoXFadeEffect* overEffect =
      fDoc->GetTLC()->FindTransitionBetweenChildren(static_cast<TVideoObject*>(fClips[3]->WSObject()), effectWS);
  ASSERT_NE(overEffect, nullptr);
  ASSERT_NE(MirrorOf(overEffect), nullptr);

  const struct {
    const char* item;
    std::function<VostObjCPtr<MICommand>()> make;
  } cases[] = {
      {"configure transitions",
       [&] { return VostObjCPtr<MICommand>::Adopt(new MIConfigureTransitionCommand(AllTransitionsAndAClip().get())); }},
      {"configure a video effect",
       [&] { return VostObjCPtr<MICommand>::Adopt(new MIConfigureVideoEffectCommand(Objects({effect}).get())); }},
      {"new video effect around a clip a transition joins",
       [&] { return VostObjCPtr<MICommand>::Adopt(new MICreateVideoProcessorCommand(&fPort, Objects({fClips[1]}).get())); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    // Held, so that no mirror made meanwhile takes the address of one that went.
    const std::vector<VostObjCPtr<MIObject>> held = fRoot->getChildren();
    const std::string before = Shape(fRoot.get());
    ScriptedEffectDialog cancel({kVostEffectDialogCancelled});
    VostSetEffectParameterDialog(&cancel);
    VostObjCPtr<MICommand> command = c.make();
    EXPECT_EQ(Run(command.get()), kMICommandFailed);
    EXPECT_EQ(cancel.runs, 1u);
    EXPECT_FALSE(cancel.previews.empty()) << "the dialog was shown no picture";
    MIRunVideoTransitionsPass(&fPort);
    EXPECT_EQ(Shape(fRoot.get()), before);
    VostSetEffectParameterDialog(nullptr);
  }
}

TEST_F(VideoCommandsFixture, AConfigureStepsDescriptionsTravelAsAtomContainerRecordsAndReadBackTheSame) {
  // A transition of no clips: its record holds the two descriptions and three nil objects.
  auto* transitionWS = new TVideoXFadeEffect(fDoc.get(), 2, 0.0f, 1.0f);
  auto transition = VostObjCPtr<MIObject>::Adopt(new MIObject(transitionWS));
  QTAtomContainer chosen = nullptr;
  QTCopyAtom(transitionWS->GetEffectDesc(), kParentAtomIsContainer, &chosen);
  uint8_t code[4] = {'w', 'i', 'p', 'e'};
  QTInsertChild(chosen, kParentAtomIsContainer, QTMakeFourCC("xtra"), 1, 0, 4, code, nullptr);
  auto step = VostObjCPtr<MIConfigureTransitionLowLevelCommand>::Adopt(
      new MIConfigureTransitionLowLevelCommand(transition.get(), chosen));
  QTDisposeAtomContainer(chosen);
  Bytes block = InterfaceTreeBytes(step.get());
  ASSERT_FALSE(block.empty());
  const Bytes written = block;
  block.push_back(0);
  VostMemArchiveHandler reader(block.data(), block.size(), false);
  auto read = reader.ReadArchiveWithObjCHead(nullptr, nullptr, "MICommand");
  ASSERT_TRUE(read) << reader.GetFailureReason();
  auto* copy = dynamic_cast<MIConfigureTransitionLowLevelCommand*>(read.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(FlatAtoms(copy->previousEffectDesc()), FlatAtoms(transitionWS->GetEffectDesc()));
  EXPECT_EQ(FlatAtoms(copy->newEffectDesc()), FlatAtoms(step->newEffectDesc()));
  EXPECT_NE(FlatAtoms(copy->newEffectDesc()), FlatAtoms(copy->previousEffectDesc()));
  EXPECT_EQ(InterfaceTreeBytes(copy), written);
  transition.reset();
  delete transitionWS;
}

// --- video effects

TEST_F(VideoCommandsFixture, ConfiguringVideoEffectsRefusesClipsAndRenamesTheEffectUntilUndone) {
  MIObject* clip = VideoClip("clip", 0, 100);
  VostErr err;
  auto* effectWS = new TVideoEffect(fDoc.get(), &err, nullptr);
  effectWS->CreateFadeEffectDescription(0, 100);
  effectWS->UpdateName();
  effectWS->_SetPos(TVostWSObjPos{fDoc->GetTLC(), 0, 200 * fFrame, 400});
  effectWS->_SetLength(50 * fFrame);
  MIObject* effect = Mirror(effectWS, fRoot.get(), 400);
  const std::string oldName = effectWS->GetName();

  EXPECT_FALSE(MIConfigureVideoEffectCommand::supportsSelection(Objects({clip}).get()));
  EXPECT_FALSE(MIConfigureVideoEffectCommand::supportsSelection(Objects({effect, clip}).get()));
  EXPECT_FALSE(MIConfigureVideoEffectCommand::supportsSelection(nullptr));
  ASSERT_TRUE(MIConfigureVideoEffectCommand::supportsSelection(Objects({effect}).get()));
  // A selection that holds a clip all the same is refused when run.
  auto refused = VostObjCPtr<MIConfigureVideoEffectCommand>::Adopt(new MIConfigureVideoEffectCommand(Objects({clip}).get()));
  EXPECT_EQ(refused->_doIt(), kMICommandFailed);

  ScriptedEffectDialog dialog({kVostEffectDialogConfirmed});
  VostSetEffectParameterDialog(&dialog);
  auto command = VostObjCPtr<MIConfigureVideoEffectCommand>::Adopt(new MIConfigureVideoEffectCommand(Objects({effect}).get()));
  ASSERT_EQ(ExpectShapeRoundTrip(fRoot.get(), command.get()), kMICommandDone);
  EXPECT_EQ(effectWS->GetName(), oldName);
  command->_redoIt();
  EXPECT_EQ(effectWS->GetName(), GetEffectName(effectWS->GetEffectDesc()));
  EXPECT_NE(effectWS->GetName(), oldName);
  // The viewer is left alone by this dialog.
  EXPECT_TRUE(fVideoUi.fViewerCalls.empty());
}

TEST_F(VideoCommandsFixture, ANewVideoEffectEnclosesTheSelectedClipsAndUndoPutsThemBack) {
  MIObject* a = VideoClip("a", 10 * fFrame, 100);
  MIObject* b = VideoClip("b", 200 * fFrame, 300);
  MIRunVideoTransitionsPass(&fPort);
  ScriptedEffectDialog dialog({kVostEffectDialogConfirmed});
  VostSetEffectParameterDialog(&dialog);
  VostObjCPtr<MIWSSelection> selection = Objects({a, b});
  ASSERT_TRUE(MICreateVideoProcessorCommand::supportsSelection(selection.get()));
  auto command =
      VostObjCPtr<MICreateVideoProcessorCommand>::Adopt(new MICreateVideoProcessorCommand(&fPort, selection.get()));
  ASSERT_TRUE(command->displaySetupDialog());
  // The first clip's first frame is the preview of the one source.
  ASSERT_EQ(dialog.previews.size(), 1u);
  EXPECT_EQ(dialog.previews[0].first, 1);
  ASSERT_EQ(ExpectShapeRoundTrip(fRoot.get(), command.get()), kMICommandDone);
  command->_redoIt();
  MIObject* effect = command->getCreatedObject();
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->getType(), kMITypeVideoEffect);
  EXPECT_EQ(a->parentObject(), effect);
  EXPECT_EQ(b->parentObject(), effect);
  EXPECT_EQ(command->commandName(), "Create " + GetEffectName(command->effectDesc()));
  EXPECT_NE(command->commandName(), "Create ");
  command->_undoIt();
  EXPECT_EQ(a->parentObject(), fRoot.get());
  EXPECT_EQ(a->WSObject()->GetAbsoluteStartTime(), 10 * fFrame);
}

TEST_F(VideoCommandsFixture, ANewVideoEffectWithNothingSelectedIsTenSecondsAtThePositionAndCancelMakesNone) {
  EXPECT_TRUE(MICreateVideoProcessorCommand::supportsSelection(nullptr));
  {
    ScriptedEffectDialog cancel({kVostEffectDialogCancelled});
    VostSetEffectParameterDialog(&cancel);
    auto command = VostObjCPtr<MICreateVideoProcessorCommand>::Adopt(new MICreateVideoProcessorCommand(&fPort, nullptr));
    EXPECT_FALSE(command->displaySetupDialog());
  }
  ScriptedEffectDialog dialog({kVostEffectDialogConfirmed});
  VostSetEffectParameterDialog(&dialog);
  auto command = VostObjCPtr<MICreateVideoProcessorCommand>::Adopt(new MICreateVideoProcessorCommand(&fPort, nullptr));
  command->setPosition({3 * kVideoSecond, 250});
  ASSERT_TRUE(command->displaySetupDialog());
  EXPECT_TRUE(dialog.previews.empty());
  ASSERT_EQ(ExpectShapeRoundTrip(fRoot.get(), command.get()), kMICommandDone);
  command->_redoIt();
  MIObject* effect = command->getCreatedObject();
  EXPECT_EQ(effect->parentObject(), fRoot.get());
  EXPECT_EQ(effect->getLength(), 10 * kVideoSecond);
  EXPECT_EQ(effect->WSObject()->GetAbsoluteStartTime(), 3 * kVideoSecond);
  EXPECT_TRUE(effect->getChildren().empty());
}

// --- text clips

class TextClipCommandsTest : public VideoCommandsFixture {
protected:
  TextClipCommandsTest() {
    fVideoUi.fNewClip = [](TVostDoc* doc) -> TVostTextClip* {
      return new TVostTextClip(std::string("Opening title"), "", doc, doc->GetZeroPos());
    };
  }
};

TEST_F(TextClipCommandsTest, ANewTextClipIsPlacedAtThePositionAndCreateUndoRedoUndoRoundTrips) {
  auto command = VostObjCPtr<MICreateTextClipCommand>::Adopt(new MICreateTextClipCommand(&fPort, nullptr));
  command->setPosition({2 * kVideoSecond, 40});
  ASSERT_TRUE(command->displaySetupDialog());
  EXPECT_EQ(fVideoUi.fNewEditorRuns, 1);
  // The editor's clip is not part of the document until the command places it.
  EXPECT_EQ(fDoc->GetTLC()->GetChildrenCount(), 0);
  ASSERT_EQ(ExpectShapeRoundTrip(fRoot.get(), command.get()), kMICommandDone);
  EXPECT_TRUE(fRoot->getChildren().empty());
  command->_redoIt();
  MIObject* clip = command->getCreatedObject();
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->parentObject(), fRoot.get());
  EXPECT_EQ(clip->getType(), kMITypeTextClip);
  EXPECT_EQ(clip->getVerticalPos(), 40);
  EXPECT_EQ(clip->WSObject()->GetAbsoluteStartTime(), 2 * kVideoSecond);
  command->_undoIt();
  EXPECT_TRUE(fRoot->getChildren().empty());
  EXPECT_EQ(fDoc->GetTLC()->GetChildrenCount(), 0);
  EXPECT_EQ(command->commandName(), "Create Text Clip");
}

TEST_F(TextClipCommandsTest, ACancelledEditorMakesNoClip) {
  fVideoUi.fNewClip = nullptr;
  auto command = VostObjCPtr<MICreateTextClipCommand>::Adopt(new MICreateTextClipCommand(&fPort, nullptr));
  EXPECT_FALSE(command->displaySetupDialog());
  EXPECT_EQ(fDoc->GetTLC()->GetChildrenCount(), 0);
}

TEST_F(TextClipCommandsTest, EditingRefusesOtherSelectionsAndUndoRestoresTheTextAndLook) {
  auto create = VostObjCPtr<MICreateTextClipCommand>::Adopt(new MICreateTextClipCommand(&fPort, nullptr));
  ASSERT_EQ(Run(create.get()), kMICommandDone);
  MIObject* clip = create->getCreatedObject();
  auto* ws = static_cast<TVostTextClip*>(clip->WSObject());
  MIObject* video = VideoClip("video", 0, 300);

  const struct {
    const char* what;
    VostObjCPtr<MIWSSelection> selection;
    bool supported;
  } cases[] = {
      {"one text clip", Objects({clip}), true},
      {"a video clip", Objects({video}), false},
      {"a text clip and a video clip", Objects({clip, video}), false},
      {"nothing", Objects({}), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MIEditTextCommand::supportsSelection(c.selection.get()), c.supported) << c.what;

  {
    // Cancelled: not done, nothing changed.
    auto cancelled = VostObjCPtr<MIEditTextCommand>::Adopt(new MIEditTextCommand(Objects({clip}).get()));
    EXPECT_EQ(cancelled->_doIt(), kMICommandFailed);
  }
  fVideoUi.fEdit = [](TVostTextClip* edited) {
    TextParams p = edited->GetTextSpecs();
    p.text = VostObjCPtr<VostObjCString>::Adopt(new VostObjCString("Closing title"));
    p.keyed = false;
    p.scrolling = 2;
    p.duration *= 2;
    edited->SetTextSpecs(p);
    return true;
  };
  auto edit = VostObjCPtr<MIEditTextCommand>::Adopt(new MIEditTextCommand(Objects({clip}).get()));
  ASSERT_EQ(ExpectShapeRoundTrip(fRoot.get(), edit.get()), kMICommandDone);
  EXPECT_EQ(ws->GetTextSpecs().text->text(), "Opening title");
  EXPECT_TRUE(ws->IsKeyed());
  edit->_redoIt();
  EXPECT_EQ(ws->GetTextSpecs().text->text(), "Closing title");
  EXPECT_EQ(ws->GetTextSpecs().scrolling, 2);
  EXPECT_FALSE(ws->IsKeyed());
}

// --- stills

VostObjCPtr<MIWSSelection> SliceAt(VostTime from, VostTime to, std::initializer_list<MIObject*> objects) {
  auto selection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
  selection->setTimeSliceType();
  for (MIObject* object : objects)
    selection->addObject(object, 1);
  selection->setStartTime(from);
  selection->setEndxTime(to);
  return selection;
}

TEST_F(VideoCommandsFixture, StillsOfTheWholeMovieAreNumberedOneThenTwoAndStandAboveTheVideo) {
  MIObject* clip = VideoClip("clip", 0, 300);
  for (long number : {1L, 2L}) {
    SCOPED_TRACE(number);
    auto still = VostObjCPtr<MICreatePictFromFrameCommand>::Adopt(
        new MICreatePictFromFrameCommand(SliceAt(20 * fFrame, 30 * fFrame, {}).get(), &fPort));
    EXPECT_EQ(still->pictTime(), 20 * fFrame);
    EXPECT_EQ(still->stillName(), "Master Movie.still(" + std::to_string(number) + ")");
    EXPECT_EQ(still->verticalPos(), 200);
    ASSERT_EQ(ExpectShapeRoundTrip(fRoot.get(), still.get()), kMICommandDone);
    still->_redoIt();
    MIObject* made = still->result();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->parentObject(), fRoot.get());
    EXPECT_EQ(std::string(made->WSObject()->GetName()), still->stillName());
    EXPECT_EQ(made->WSObject()->GetAbsoluteStartTime(), 20 * fFrame);
    EXPECT_EQ(made->getVerticalPos(), 200);
  }
  // Inside the selected clip the still is the clip's own, named after it.
  auto own = VostObjCPtr<MICreatePictFromFrameCommand>::Adopt(
      new MICreatePictFromFrameCommand(SliceAt(20 * fFrame, 30 * fFrame, {clip}).get(), &fPort));
  EXPECT_NE(own->stillName().find("clip"), std::string::npos);
  EXPECT_EQ(own->verticalPos(), 200);
  // With no video at the picture time there is nothing to stand above: position 0.
  auto nowhere = VostObjCPtr<MICreatePictFromFrameCommand>::Adopt(
      new MICreatePictFromFrameCommand(SliceAt(500 * fFrame, 510 * fFrame, {}).get(), &fPort));
  EXPECT_EQ(nowhere->verticalPos(), 0);
  EXPECT_EQ(nowhere->stillName(), "Master Movie.still(3)");
}

// The movie files of a folder and its subfolders.
std::set<std::string> MovieFilesIn(const std::string& folder) {
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() == ".mov")
      files.insert(entry.path().string());
  return files;
}

// The pictures of a movie file's video track (its samples) as FFmpeg reads them; -1 when
// it cannot.
long MoviePictures(const std::string& path) {
  const std::string command = "ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets "
                              "-of csv=p=0 '" + path + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    return -1;
  long frames = -1;
  if (std::fscanf(pipe, "%ld", &frames) != 1)
    frames = -1;
  pclose(pipe);
  return frames;
}

// A still is one frame, wherever the picture time stands: a small movie, never a render of
// the whole movie's length. Inside the selected clip it is the clip's own frame, named after
// the clip; at the clip's very first frame (a clip at the very start of the document as well)
// it is the whole movie's frame there, numbered among the document's stills of the whole
// movie. The one frame of the working movie (25 a second) lasts over two pictures of the
// codec for pictures (30 a second).
TEST_F(VideoCommandsFixture, AStillIsOneFrameOfTheSelectedClipInsideItAndOfTheWholeMovieAtItsStart) {
  const struct {
    const char* what;
    VostTime clipStart;  // in frames
    VostTime pictTime;   // in frames
    const char* name;    // nullptr: named after the clip
  } rows[] = {
      {"the first frame of a clip at 0", 0, 0, "Master Movie.still(1)"},
      {"the first frame of a later clip", 200, 200, "Master Movie.still(2)"},
      {"a frame inside a clip", 400, 417, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    MIObject* clip = VideoClip("clip", row.clipStart * fFrame, 300);
    const std::set<std::string> before = MovieFilesIn(fProject.Path());
    auto still = VostObjCPtr<MICreatePictFromFrameCommand>::Adopt(new MICreatePictFromFrameCommand(
        SliceAt(row.pictTime * fFrame, (row.pictTime + 1) * fFrame, {clip}).get(), &fPort));
    EXPECT_EQ(still->pictTime(), row.pictTime * fFrame);
    if (row.name != nullptr)
      EXPECT_EQ(still->stillName(), row.name);
    else
      EXPECT_NE(still->stillName().find("clip"), std::string::npos) << still->stillName();
    ASSERT_EQ(still->_doIt(), kMICommandDone);
    std::vector<std::string> made;
    for (const std::string& file : MovieFilesIn(fProject.Path()))
      if (before.count(file) == 0)
        made.push_back(file);
    ASSERT_EQ(made.size(), 1u) << "movie files the still made";
    EXPECT_EQ(MoviePictures(made.front()), 2) << made.front();
    EXPECT_LT(std::filesystem::file_size(made.front()), 16u * 1024u) << made.front();
    ASSERT_NE(still->result(), nullptr);
    EXPECT_EQ(std::string(still->result()->WSObject()->GetName()), still->stillName());
    EXPECT_EQ(still->result()->WSObject()->GetAbsoluteStartTime(), row.pictTime * fFrame);
  }
}

// --- video processing

TEST_F(VideoCommandsFixture, AFadeInOfAWholeClipReplacesItByARenderedClipOfTheSameNameAndUndoPutsItBack) {
  MIObject* clip = VideoClip("clip", 10 * fFrame, 300);
  auto fade = VostObjCPtr<MIFadeVideoCommand>::Adopt(
      new MIFadeVideoCommand(clip, kVostUndefinedTime, kVostUndefinedTime, 0));
  EXPECT_TRUE(fade->completeObject());
  EXPECT_EQ(fade->from(), 10 * fFrame);
  ASSERT_EQ(ExpectShapeRoundTrip(fRoot.get(), fade.get()), kMICommandDone);
  EXPECT_EQ(clip->parentObject(), fRoot.get());
  fade->_redoIt();
  EXPECT_FALSE(clip->isInHierarchy());
  ASSERT_EQ(fRoot->getChildren().size(), 1u);
  MIObject* faded = fRoot->getChildren().front().get();
  EXPECT_EQ(std::string(faded->WSObject()->GetName()), "clip");
  EXPECT_EQ(faded->WSObject()->GetAbsoluteStartTime(), 10 * fFrame);
  EXPECT_EQ(faded->getType(), kMITypeVideoClip);
  fade->_undoIt();
  EXPECT_TRUE(clip->isInHierarchy());
}

// Silence inserted into a video clip is asked for in the clip's own document, whose rates
// the dialog's fields count in; the answer is the length of the range.
TEST_F(VideoCommandsFixture, InsertingSilenceIntoVideoAsksForItsLengthInTheClipsDocument) {
  MIObject* clip = VideoClip("clip", 0, 300);
  ASSERT_NE(clip->divirizDoc(), nullptr);
  OfflineScriptedDialogs dialogs;
  dialogs.silence = 10 * fFrame;
  auto silence = VostObjCPtr<MISilenceVideoCommand>::Adopt(new MISilenceVideoCommand(clip, fFrame, fFrame, true));
  ASSERT_TRUE(silence->displaySetupDialog());
  EXPECT_EQ(dialogs.runs, 1);
  EXPECT_EQ(dialogs.silenceDocument, clip->divirizDoc());
  EXPECT_EQ(silence->to() - silence->from(), 10 * fFrame);
}

TEST_F(VideoCommandsFixture, AStretchedClipTakesItsNewLengthAndUndoGivesItsOldOneBack) {
  MIObject* clip = VideoClip("clip", 0, 300);
  const VostTime before = MIDuration(clip);
  auto stretch = VostObjCPtr<MITimeStretchVideoCommand>::Adopt(new MITimeStretchVideoCommand(clip, 2 * before, nullptr));
  ASSERT_EQ(ExpectShapeRoundTrip(fRoot.get(), stretch.get()), kMICommandDone);
  stretch->_redoIt();
  EXPECT_NEAR(static_cast<double>(MIDuration(clip)), 2.0 * before, static_cast<double>(fFrame));
  stretch->_undoIt();
  EXPECT_EQ(MIDuration(clip), before);
}

// A clip made by a freeze is offered back to its source while unchanged. Stretching it
// changes it, so the freeze would render it again; undoing the stretch makes it the unchanged
// frozen clip again, and redo changed once more.
TEST_F(VideoCommandsFixture, UndoingAStretchOfAFrozenClipOffersItsSourceBackAgain) {
  MIObject* source = VideoClip("source", 0, 100);
  MIObject* clip = VideoClip("clip", 400 * fFrame, 300);
  clip->setFreezeSource(source);
  clip->cleanModifiedFlag();
  const auto offersSource = [&] { return MIFreezeCommand::isUnRenderCommand(Objects({clip}).get()); };
  ASSERT_TRUE(offersSource());
  auto stretch =
      VostObjCPtr<MITimeStretchVideoCommand>::Adopt(new MITimeStretchVideoCommand(clip, 2 * MIDuration(clip), nullptr));
  ASSERT_EQ(stretch->_doIt(), kMICommandDone);
  EXPECT_FALSE(offersSource()) << "changed: rendered again";
  stretch->_undoIt();
  EXPECT_TRUE(offersSource()) << "undone";
  stretch->_redoIt();
  EXPECT_FALSE(offersSource()) << "redone";
  stretch->_undoIt();
  EXPECT_TRUE(offersSource()) << "undone again";
}

// --- records

TEST(VideoCommandRecordsTest, EveryClassIsRegisteredUnderItsTableIdAndReadsBackIntoTheSameBytes) {
  MIRegisterModelClasses();
  const std::vector<std::pair<const char*, std::function<VostObjCPtr<MICommand>()>>> cases = {
      {"MIConfigureTransitionCommand", [] { return VostObjCPtr<MICommand>::Adopt(new MIConfigureTransitionCommand); }},
      {"MIConfigureVideoEffectCommand", [] { return VostObjCPtr<MICommand>::Adopt(new MIConfigureVideoEffectCommand); }},
      {"MIConfigureVideoEffectLowLevelCommand",
       [] { return VostObjCPtr<MICommand>::Adopt(new MIConfigureVideoEffectLowLevelCommand); }},
      {"MIConfigureTransitionLowLevelCommand",
       [] { return VostObjCPtr<MICommand>::Adopt(new MIConfigureTransitionLowLevelCommand); }},
      {"MICreateVideoProcessorCommand", [] { return VostObjCPtr<MICommand>::Adopt(new MICreateVideoProcessorCommand); }},
      {"MICreateTextClipCommand", [] { return VostObjCPtr<MICommand>::Adopt(new MICreateTextClipCommand); }},
      {"MIEditTextCommand", [] { return VostObjCPtr<MICommand>::Adopt(new MIEditTextCommand); }},
      {"MICreatePictFromFrameCommand", [] { return VostObjCPtr<MICommand>::Adopt(new MICreatePictFromFrameCommand); }},
      {"MIFadeVideoCommand", [] { return VostObjCPtr<MICommand>::Adopt(new MIFadeVideoCommand); }},
      {"MIFadeVideoLowLevelCommand", [] { return VostObjCPtr<MICommand>::Adopt(new MIFadeVideoLowLevelCommand); }},
      {"MIReverseVideoCommand", [] { return VostObjCPtr<MICommand>::Adopt(new MIReverseVideoCommand); }},
      {"MISilenceVideoCommand", [] { return VostObjCPtr<MICommand>::Adopt(new MISilenceVideoCommand); }},
      {"MITimeStretchVideoCommand", [] { return VostObjCPtr<MICommand>::Adopt(new MITimeStretchVideoCommand); }},
  };
  for (const auto& [className, make] : cases) {
    SCOPED_TRACE(className);
    const VostObjCPtr<MICommand> command = make();
    ASSERT_EQ(command->archClassName(), className);
    EXPECT_NE(DivirizArchiveHandler::GetApplicationClassID(className), 0u);
    Bytes bytes = InterfaceTreeBytes(command.get());
    ASSERT_FALSE(bytes.empty());
    Bytes block = bytes;
    block.push_back(0);
    VostMemArchiveHandler reader(block.data(), block.size(), false);
    auto read = reader.ReadArchiveWithObjCHead(nullptr, nullptr, "MICommand");
    ASSERT_TRUE(read) << reader.GetFailureReason();
    EXPECT_EQ(read->archClassName(), className);
    EXPECT_EQ(InterfaceTreeBytes(read.get()), bytes);
  }
}

// Each value of a range record is read back from its own place: a writer that swapped the
// two ends would still write back the bytes it read, so the values are read one by one.
TEST(VideoCommandRecordsTest, TheRangeRecordsKeepEachValueInItsPlace) {
  MIRegisterModelClasses();
  const auto readBack = [](const MICommand* command) {
    Bytes block = InterfaceTreeBytes(command);
    block.push_back(0);
    VostMemArchiveHandler reader(block.data(), block.size(), false);
    auto read = reader.ReadArchiveWithObjCHead(nullptr, nullptr, "MICommand");
    EXPECT_TRUE(read) << reader.GetFailureReason();
    return read;
  };
  const struct {
    const char* what;
    VostObjCPtr<MICommand> command;
    int32_t fadeType;
  } rows[] = {
      {"fade out", VostObjCPtr<MICommand>::Adopt(new MIFadeVideoCommand(nullptr, 4800, 9600, 1)), 1},
      {"reverse", VostObjCPtr<MICommand>::Adopt(new MIReverseVideoCommand(nullptr, 4800, 9600)), -1},
      {"silence", VostObjCPtr<MICommand>::Adopt(new MISilenceVideoCommand(nullptr, 4800, 9600, true)), -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const auto read = readBack(row.command.get());
    auto* range = dynamic_cast<MIVideoSpliceCommand*>(read.get());
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->from(), 4800);
    EXPECT_EQ(range->to(), 9600);
    EXPECT_FALSE(range->completeObject());
    if (auto* fade = dynamic_cast<MIFadeVideoCommand*>(read.get())) {
      EXPECT_EQ(fade->fadeType(), row.fadeType);
    }
  }
}

}  // namespace
