// The video commands over a real document and an FFmpeg-written movie: configuring the
// transitions between overlapping clips and video effects through a scripted effect dialog,
// creating video effects around clips, and making and editing text clips through a scripted
// editor. Each command is undone and redone against the archive bytes of the tree.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MITextClipCommands.h"
#include "Source/MI/_Commands/MIUpdateVideoTransitionsCommand.h"
#include "Source/MI/_Commands/MIVideoCommandClasses.h"
#include "Source/MI/_Commands/MIVideoEffectCommands.h"
#include "Source/Vost/Archive/DivirizArchiveHandler.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVideoEffect.h"
#include "Source/Vost/TVideoXFadeEffect.h"
#include "Source/Vost/TVostDoc.h"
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

using mi_test::ExpectUndoRoundTrip;
using mi_test::InterfaceTreeBytes;
using vost_test::FlatAtoms;
using vost_test::ScriptedEffectDialog;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kRate = 48000;
constexpr VostTime kSecond = kRate;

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
    fDoc = std::make_unique<TVostDoc>(kRate, fProject.Path().c_str());
    fDoc->GetTLC()->_SetLength(600 * kSecond);
    fRoot = VostObjCPtr<MIObject>::Adopt(new MIObject(fDoc->GetTLC()));
    fPort.fVostDoc = fDoc.get();
    fPort.fTLC = fRoot.get();
    fPort.fTimelines = {&fView};
    fRoot->setDivirizDoc(&fPort);
  }
  ~VideoCommandsFixture() override {
    VostSetEffectParameterDialog(nullptr);
    fRoot.reset();
    MIUpdateVideoTransitionsCommand::ReleaseKeptTransitions(fDoc.get());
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
  std::vector<Bytes> Descriptions() {
    std::vector<Bytes> out;
    for (int i = 0; i < 3; ++i)
      out.push_back(FlatAtoms(Transition(i)->GetEffectDesc()));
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
  const std::vector<Bytes> before = Descriptions();
  ASSERT_NE(before[0], before[1]);
  ASSERT_NE(before[1], before[2]);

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
  const std::vector<Bytes> after = Descriptions();
  EXPECT_EQ(after[0], after[1]);
  EXPECT_EQ(after[1], after[2]);
  EXPECT_EQ(GetEffectName(Transition(0)->GetEffectDesc()), GetEffectName(Transition(2)->GetEffectDesc()));
  EXPECT_NE(after[0], before[0]);

  command->_undoIt();
  EXPECT_EQ(Descriptions(), before);
  command->_redoIt();
  EXPECT_EQ(Descriptions(), after);
  command->_undoIt();
  EXPECT_EQ(Descriptions(), before);
}

TEST_F(ConfigureTransitionTest, CancellingChangesNothingAndATransitionMadeAnewIsFoundByItsClips) {
  MakeRow();
  const std::vector<Bytes> before = Descriptions();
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
  const Bytes configured = FlatAtoms(Transition(0)->GetEffectDesc());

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
  EXPECT_EQ(FlatAtoms(Transition(0)->GetEffectDesc()), before[0]);
  command->_redoIt();
  EXPECT_EQ(FlatAtoms(Transition(0)->GetEffectDesc()), configured);

  // With the clips apart there is nothing to apply to: the step does nothing.
  pos.fStartTime = 300 * fFrame;
  second->SetPos(pos);
  MIRunVideoTransitionsPass(&fPort);
  ASSERT_EQ(Transition(0), nullptr);
  command->_undoIt();
  EXPECT_EQ(command->state(), MICommand::kStateUndone);
}

TEST_F(ConfigureTransitionTest, TheRecordsOfTheConfigureStepsReadBackIntoTheSameBytes) {
  MakeRow();
  ScriptedEffectDialog dialog({kVostEffectDialogConfirmed});
  VostSetEffectParameterDialog(&dialog);
  auto command = VostObjCPtr<MIConfigureTransitionCommand>::Adopt(
      new MIConfigureTransitionCommand(Objects({MirrorOf(Transition(0))}).get()));
  ASSERT_EQ(Run(command.get()), kMICommandDone);
  auto* step = dynamic_cast<MIConfigureTransitionLowLevelCommand*>(command->subCommand(0));
  ASSERT_NE(step, nullptr);
  // The descriptions travel as atom-container records: flattened, written and read back.
  std::vector<uint8_t> block(1 << 20);
  VostMemArchiveHandler writer(block.data(), block.size(), true);
  ASSERT_EQ(writer.WriteArchiveWithObjCHead(nullptr, step), kVostArchiveWriteOK) << writer.GetFailureReason();
  block.resize(writer.GetSizeWritten());
  block.push_back(0);
  VostMemArchiveHandler reader(block.data(), block.size(), false);
  auto read = reader.ReadArchiveWithObjCHead(nullptr, nullptr, "MICommand");
  ASSERT_TRUE(read) << reader.GetFailureReason();
  auto* copy = dynamic_cast<MIConfigureTransitionLowLevelCommand*>(read.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(FlatAtoms(copy->previousEffectDesc()), FlatAtoms(step->previousEffectDesc()));
  EXPECT_EQ(FlatAtoms(copy->newEffectDesc()), FlatAtoms(step->newEffectDesc()));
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
  ASSERT_EQ(ExpectUndoRoundTrip(fRoot.get(), command.get()), kMICommandDone);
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
  ASSERT_EQ(ExpectUndoRoundTrip(fRoot.get(), command.get()), kMICommandDone);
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
  command->setPosition({3 * kSecond, 250});
  ASSERT_TRUE(command->displaySetupDialog());
  EXPECT_TRUE(dialog.previews.empty());
  ASSERT_EQ(ExpectUndoRoundTrip(fRoot.get(), command.get()), kMICommandDone);
  command->_redoIt();
  MIObject* effect = command->getCreatedObject();
  EXPECT_EQ(effect->parentObject(), fRoot.get());
  EXPECT_EQ(effect->getLength(), 10 * kSecond);
  EXPECT_EQ(effect->WSObject()->GetAbsoluteStartTime(), 3 * kSecond);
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
  const Bytes before = InterfaceTreeBytes(fRoot.get());
  auto command = VostObjCPtr<MICreateTextClipCommand>::Adopt(new MICreateTextClipCommand(&fPort, nullptr));
  command->setPosition({2 * kSecond, 40});
  ASSERT_TRUE(command->displaySetupDialog());
  EXPECT_EQ(fVideoUi.fNewEditorRuns, 1);
  // The editor's clip is not part of the document until the command places it.
  EXPECT_EQ(InterfaceTreeBytes(fRoot.get()), before);
  ASSERT_EQ(ExpectUndoRoundTrip(fRoot.get(), command.get()), kMICommandDone);
  EXPECT_TRUE(fRoot->getChildren().empty());
  command->_redoIt();
  MIObject* clip = command->getCreatedObject();
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->parentObject(), fRoot.get());
  EXPECT_EQ(clip->getType(), kMITypeTextClip);
  EXPECT_EQ(clip->getVerticalPos(), 40);
  EXPECT_EQ(clip->WSObject()->GetAbsoluteStartTime(), 2 * kSecond);
  command->_undoIt();
  EXPECT_EQ(InterfaceTreeBytes(fRoot.get()), before);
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
    EXPECT_EQ(cancelled->state(), MICommand::kStateNew);
  }
  fVideoUi.fEdit = [](TVostTextClip* edited) {
    TextParams p = edited->GetTextSpecs();
    p.text = VostObjCPtr<VostObjCString>::Adopt(new VostObjCString("Closing title"));
    p.keyed = false;
    p.scrolling = 2;
    edited->SetTextSpecs(p);
    return true;
  };
  auto edit = VostObjCPtr<MIEditTextCommand>::Adopt(new MIEditTextCommand(Objects({clip}).get()));
  ASSERT_EQ(ExpectUndoRoundTrip(fRoot.get(), edit.get()), kMICommandDone);
  EXPECT_EQ(ws->GetTextSpecs().text->text(), "Opening title");
  EXPECT_TRUE(ws->IsKeyed());
  edit->_redoIt();
  EXPECT_EQ(ws->GetTextSpecs().text->text(), "Closing title");
  EXPECT_EQ(ws->GetTextSpecs().scrolling, 2);
  EXPECT_FALSE(ws->IsKeyed());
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

}  // namespace
