// The destructive audio edits the menus offer, over clips of real audio in a project folder:
// which selections each accepts, the length dialogs that a time stretch and a simple
// resample made from a selection open, the gain refused outside -96 .. +48 dB, fades that
// touch each clip once, and the undo round trip of a whole command.

#include "Source/MI/_Commands/MIProcessingFamily.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "MIEditTestSupport.h"
#include "OfflineProcessing/OfflineAudioProcessorFade.h"
#include "OfflineProcessing/OfflineAudioProcessorGain.h"
#include "OfflineProcessing/OfflineAudioResampling.h"
#include "OfflineProcessing/OfflineScriptedDialogs.h"
#include "Source/MI/_Commands/MIAudioProcessingCommand.h"
#include "Source/MI/_Commands/MIProcessCommandClasses.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"

using namespace mi_test;

namespace {

// A small project shared by the tests: one mono and two stereo clips with real audio, plus a group
// and a text object that carry none. Their start times lie 2000 apart, so a slice such as 2100 to
// 2500 touches just the first stereo clip.
class MIProcessingFamilyTest : public EditTree {
protected:
  MIProcessingFamilyTest() {
    // Registered again for each test, as a new fixture is made each time.
    MIRegisterProcessCommandClasses();
    // The mono clip is 1000 frames long and starts at 0. Many expected values below rest on this,
    // for instance 1250 frames after inserting 250.
    fMono = AddAudio("mono", fRoot.get(), 0, 100, 1000, 1);
    fStereo = AddAudio("stereo", fRoot.get(), 2000, 200, 1000, 2);
    fStereo2 = AddAudio("stereo2", fRoot.get(), 4000, 300, 800, 2);
    fGroup = AddGroup("group", fRoot.get(), 6000, 400);
    fText = Add<TextLeaf>("text", fRoot.get(), 8000, 500);
  }

  // The cast is unchecked, so pass only objects that stand for an audio clip; fGroup or fText
  // would be undefined behaviour. The data is looked up on each call, which lets a test see what
  // the clip holds after a command has run.
  static MEAudioClipData* DataOf(const MIObject* object) {
    return static_cast<MEAudioClip*>(object->WSObject())->GetClipData();
  }

  // Reads the whole clip into one buffer with the channels interleaved, so a stereo clip of 1000
  // frames gives 2000 values and frame 5 sits at indexes 10 and 11. In a mono clip the index is
  // the frame number.
  static std::vector<float> Frames(const MIObject* object) {
    MEAudioClipData* data = DataOf(object);
    const VostTime frames = data->GetDuration();
    std::vector<float> out(static_cast<size_t>(frames * data->GetNbChannels()));
    // A failed read is reported but does not stop the test; the values still holding zero are then
    // returned.
    EXPECT_TRUE(data->ReadFloatFramesToFlatBuffer(out.data(), 0, frames, kMEMainThread).IsOK());
    return out;
  }

  // Does, undoes, redoes and undoes again: the audio goes back to what it was each time;
  // answers the frames after doing.
  static std::vector<float> ExpectAudioRoundTrip(MICommand* command, MIObject* clip) {
    // Taken before the command runs, because each undo is compared with it.
    const std::vector<float> before = Frames(clip);
    EXPECT_EQ(command->_doIt(), kMICommandDone);
    const std::vector<float> done = Frames(clip);
    // The command has to change something audible in the data, otherwise the undo checks below
    // would pass without proving anything.
    EXPECT_NE(done, before);
    command->_undoIt();
    EXPECT_EQ(Frames(clip), before);
    // Redo must give exactly the samples of the first run, not merely similar ones, since the
    // vectors are compared for equality.
    command->_redoIt();
    EXPECT_EQ(Frames(clip), done);
    // The second undo shows that redo left the command able to undo again. It also leaves the clip
    // as it was found, so callers must use the returned frames and not read the clip for the
    // result.
    command->_undoIt();
    EXPECT_EQ(Frames(clip), before);
    return done;
  }

  // An insertion point is a time slice whose start and end are equal. That zero length is what
  // separates the insertSilence rows from the silence rows in the table below.
  static VostObjCPtr<MIWSSelection> Insertion(VostTime at, std::initializer_list<MIObject*> objects) {
    return Slice(at, at, objects);
  }

  MIObject* fMono;
  MIObject* fStereo;
  MIObject* fStereo2;
  MIObject* fGroup;
  MIObject* fText;
};

// Checks the question whether a key is supported and the maker of its command side by side, so
// that a menu item cannot be enabled for a selection the maker then refuses.
TEST_F(MIProcessingFamilyTest, EachKeyAcceptsOnlyTheSelectionsItsRuleAdmits) {
  struct Row {
    const char* key;
    VostObjCPtr<MIWSSelection> selection;
    bool accepted;
  };
  auto empty = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
  // The rules differ in how many objects they take and of what kind. Gain takes several clips but
  // is refused as soon as a group is among them, while timeStretch takes a single object, text
  // included, and refuses two. An unknown key is refused like an unsuitable selection.
  const Row rows[] = {
      {"gain", Objects({fMono, fStereo}), true},
      {"gain", Slice(0, 500, {fMono}), true},
      {"gain", empty, false},
      {"gain", Objects({fMono, fGroup}), false},
      {"normalize", Objects({fText}), false},
      {"adjustDCOffset", Objects({fStereo}), true},
      {"invertPhase", Objects({fGroup}), false},
      {"loopsmooth", Objects({fMono}), true},
      // Swap channels: stereo clips only, and never a selection of no length.
      {"swapChannels", Objects({fStereo, fStereo2}), true},
      {"swapChannels", Slice(2100, 2500, {fStereo}), true},
      {"swapChannels", Objects({fStereo, fMono}), false},
      {"swapChannels", Insertion(2500, {fStereo}), false},
      {"reverse", Objects({fMono}), true},
      {"reverse", Objects({fMono, fText}), false},
      {"fadeIn", Objects({fMono, fStereo}), true},
      {"fadeOut", Objects({fGroup}), false},
      {"advancedFadeIn", Slice(0, 300, {fMono}), true},
      {"advancedFadeOut", Objects({fText}), false},
      // Silence needs a slice with a length; insert silence an insertion point.
      {"silence", Slice(0, 300, {fMono}), true},
      {"silence", Objects({fMono}), false},
      {"silence", Insertion(300, {fMono}), false},
      {"insertSilence", Insertion(300, {fMono}), true},
      {"insertSilence", Slice(300, 300, {}), true},
      {"insertSilence", Slice(0, 300, {fMono}), false},
      {"resample", Objects({fMono}), true},
      {"resample", Objects({fGroup}), false},
      {"dirtyResampler", Objects({fGroup}), true},
      {"timeStretch", Objects({fMono}), true},
      {"timeStretch", Objects({fText}), true},
      {"timeStretch", Objects({fMono, fStereo}), false},
      {"timeStretch", Objects({fGroup}), false},
      {"noSuchKey", Objects({fMono}), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.key) + " expected " + (row.accepted ? "accepted" : "refused"));
    EXPECT_EQ(MIProcessingFamilySupports(row.key, row.selection.get()), row.accepted);
    // The maker answers null for a refusal, so the adopted pointer may be empty. Adopting it also
    // frees the commands of accepted rows, none of which are run here.
    auto command = VostObjCPtr<MICommand>::Adopt(MIMakeProcessingFamilyCommand(row.key, row.selection.get()));
    EXPECT_EQ(command.get() != nullptr, row.accepted);
  }
}

TEST_F(MIProcessingFamilyTest, TimeStretchAndSimpleResampleFromASelectionAskTheirLengthAndApplyIt) {
  // It is not passed to the commands; it answers their dialogs while it exists. The fields are
  // both the script, such as duration and proceed, and the record of what was asked, such as runs
  // and lastTitle.
  OfflineScriptedDialogs dialogs;
  struct Case {
    const char* key;
    const char* layout;
    VostTime length;
  };
  // The resampler takes a new length of 4096 frames or less as Cancel.
  for (const Case& c : {Case{"timeStretch", "MIOfflineAudioTimeStretch", 500},
                        Case{"dirtyResampler", "MIOfflineAudioDirtyResampler", 500},
                        Case{"resample", "MIOfflineAudioResample", 4097}}) {
    SCOPED_TRACE(c.key);
    dialogs.duration = c.length;
    // The same dialogs object serves all three cases, so the count starts again for each.
    dialogs.runs = 0;
    // The selection is a temporary that the statement releases at its end, so the command must
    // keep what it needs from it during construction.
    auto command = VostObjCPtr<MICommand>::Adopt(MIMakeProcessingFamilyCommand(c.key, Objects({fMono}).get()));
    ASSERT_NE(command.get(), nullptr);
    // The dialog comes before _doIt because the new length is taken from it.
    ASSERT_TRUE(command->displaySetupDialog());
    EXPECT_EQ(dialogs.runs, 1);
    EXPECT_EQ(dialogs.lastTitle, c.layout);
    // The dialog starts from the clip's own length, never from an unset one.
    EXPECT_EQ(dialogs.shownDuration, 1000);
    ASSERT_EQ(command->_doIt(), kMICommandDone);
    EXPECT_EQ(DataOf(fMono)->GetDuration(), c.length);
    // Undo also prepares the next case, whose dialog must again start from 1000 frames.
    command->_undoIt();
    EXPECT_EQ(DataOf(fMono)->GetDuration(), 1000);
  }
}

TEST_F(MIProcessingFamilyTest, ALengthDialogCancelledOrOutOfRangeStopsTheCommand) {
  OfflineScriptedDialogs dialogs;
  // Cancel is tried first, while no message has been shown; the count of messages below relies on
  // it staying silent.
  dialogs.proceed = false;
  dialogs.duration = 500;
  auto cancelled = VostObjCPtr<MICommand>::Adopt(MIMakeProcessingFamilyCommand("timeStretch", Objects({fMono}).get()));
  EXPECT_FALSE(cancelled->displaySetupDialog());
  dialogs.proceed = true;
  // Zero, a negative length, and one frame more than 2 to the power of 40, which needs a 64-bit
  // time value.
  for (VostTime bad : {VostTime(0), VostTime(-5), (VostTime(1) << 40) + 1}) {
    dialogs.duration = bad;
    auto command =
        VostObjCPtr<MICommand>::Adopt(MIMakeProcessingFamilyCommand("dirtyResampler", Objects({fMono}).get()));
    EXPECT_FALSE(command->displaySetupDialog()) << bad;
  }
  // One message for each of the three bad lengths and none for the cancelled dialog.
  EXPECT_EQ(fAlerts.fMessages.size(), 3u);
  // A resample to 4096 frames or less is Cancel, without a message.
  for (VostTime shortLength : {VostTime(500), VostTime(4096), VostTime(0)}) {
    dialogs.duration = shortLength;
    auto command = VostObjCPtr<MICommand>::Adopt(MIMakeProcessingFamilyCommand("resample", Objects({fMono}).get()));
    EXPECT_FALSE(command->displaySetupDialog()) << shortLength;
  }
  // Still three: the short resample lengths are refused without a message, even zero, which the
  // simple resample reports.
  EXPECT_EQ(fAlerts.fMessages.size(), 3u);
  EXPECT_EQ(DataOf(fMono)->GetDuration(), 1000);
  // A simple resample of a selection without audio clips asks nothing and is not run.
  dialogs.runs = 0;
  // The maker accepts a group for this key, so the refusal comes only from displaySetupDialog. A
  // caller must heed its answer before running the command.
  auto nothing = VostObjCPtr<MICommand>::Adopt(MIMakeProcessingFamilyCommand("dirtyResampler", Objects({fGroup}).get()));
  ASSERT_NE(nothing.get(), nullptr);
  EXPECT_FALSE(nothing->displaySetupDialog());
  EXPECT_EQ(dialogs.runs, 0);
}

TEST_F(MIProcessingFamilyTest, AGainOutsideTheRangeOrNotANumberIsRefusedAndProcessesNothing) {
  OfflineScriptedDialogs dialogs;
  // Counted before any command exists, to show at the end that refused gains created no new audio
  // file entry.
  const long entries = fDoc.GetAudioChunkFileManager()->GetNbChunkFileInfos();
  // NAN needs its own case because each ordered comparison with it is false, so a test for below
  // -96 or above 48 alone would let it through.
  for (float bad : {-96.5f, 48.01f, 1000.0f, NAN, INFINITY}) {
    SCOPED_TRACE(bad);
    dialogs.gain = bad;
    auto command = VostObjCPtr<MIGainCommand>::Adopt(new MIGainCommand(Objects({fMono}).get()));
    EXPECT_FALSE(command->displaySetupDialog());
    // Run without the dialog, as a script would: still refused, nothing written.
    EXPECT_EQ(command->_doIt(), kMICommandFailed);
  }
  // Five bad gains, each reported twice: once by the dialog and once by running the command
  // anyway.
  EXPECT_EQ(fAlerts.fMessages.size(), 10u);
  EXPECT_EQ(fAlerts.fMessages.front(), kMIGainOutOfRange);
  EXPECT_EQ(fDoc.GetAudioChunkFileManager()->GetNbChunkFileInfos(), entries);

  // Both limits belong to the allowed range: -96 and 48 themselves are accepted, whereas 48.01 was
  // refused above.
  for (float good : {-96.0f, 48.0f, -6.0f}) {
    dialogs.gain = good;
    auto command = VostObjCPtr<MIGainCommand>::Adopt(new MIGainCommand(Objects({fMono}).get()));
    EXPECT_TRUE(command->displaySetupDialog()) << good;
  }
}

TEST_F(MIProcessingFamilyTest, AGainRoundTripsAndIsOneProcessingCommandOverTheSelection) {
  OfflineScriptedDialogs dialogs;
  dialogs.gain = -6.0f;
  auto command = VostObjCPtr<MIGainCommand>::Adopt(new MIGainCommand(Objects({fMono, fStereo}).get()));
  EXPECT_EQ(command->commandName(), "Gain");
  // One sub-command handles both clips, instead of one for each clip.
  ASSERT_EQ(command->getNbSubCommands(), 1);
  ASSERT_NE(command->processingCommand(), nullptr);
  EXPECT_EQ(command->processingCommand()->getNbClips(), 2);
  ASSERT_TRUE(command->displaySetupDialog());
  // Copied before the command runs, because the round trip returns only the processed frames.
  const std::vector<float> original = Frames(fMono);
  const std::vector<float> done = ExpectAudioRoundTrip(command.get(), fMono);
  // The factor comes from the processor's own conversion, so this checks that the gain reaches the
  // samples, not the formula for decibels.
  EXPECT_FLOAT_EQ(done[700], original[700] * OfflineAudioProcessorGain::FactorFromDB(-6.0f));
  // The mark is still set although the round trip ended with an undo.
  EXPECT_TRUE(command->hasModifiedAudioHierarchy());
}

TEST_F(MIProcessingFamilyTest, FadesBuildOneProcessingCommandForAllAudioClipsAndAdvancedFadesClampTheirDialog) {
  auto fade = VostObjCPtr<MIFadeInCommand>::Adopt(new MIFadeInCommand(Objects({fMono, fStereo}).get()));
  ASSERT_EQ(fade->getNbSubCommands(), 1);
  EXPECT_EQ(fade->processingCommand()->getNbClips(), 2);
  EXPECT_EQ(fade->commandName(), "fadeIn");
  // No scripted dialogs exist yet at this point: a plain fade must answer true without asking for
  // anything.
  EXPECT_TRUE(fade->displaySetupDialog());
  const std::vector<float> original = Frames(fMono);
  const std::vector<float> faded = ExpectAudioRoundTrip(fade.get(), fMono);
  // Quiet at the start, the full level at the end.
  double fadedStart = 0.0;
  double originalStart = 0.0;
  // Sums of absolute values over 100 frames are compared, because a single sample may lie near
  // zero whatever the fade does.
  for (size_t i = 0; i < 100; ++i) {
    fadedStart += std::fabs(faded[i]);
    originalStart += std::fabs(original[i]);
  }
  EXPECT_LT(fadedStart, originalStart * 0.5);
  // The last frame is allowed a small difference, as the fade need not reach exactly full level
  // there.
  EXPECT_NEAR(faded[999], original[999], 1e-3f);

  OfflineScriptedDialogs dialogs;
  // Asks for more than the fade allows. Unlike the gain, which is refused when out of range, this
  // value is limited: 120 becomes 96 and the dialog still succeeds.
  dialogs.attenuation = 120.0f;
  auto advanced = VostObjCPtr<MIAdvancedFadeOutCommand>::Adopt(
      new MIAdvancedFadeOutCommand(Slice(200, 800, {fMono}).get()));
  ASSERT_TRUE(advanced->displaySetupDialog());
  // The parameters are reached through their general type and belong to the processing command, so
  // advanced must stay alive while they are read.
  auto* params = dynamic_cast<OfflineAudioFadeParams*>(advanced->processingCommand()->processorParams());
  ASSERT_NE(params, nullptr);
  EXPECT_EQ(params->fAttenuationDB, 96.0f);
  EXPECT_EQ(dialogs.lastTitle, "Fade Out");
}

TEST_F(MIProcessingFamilyTest, FadeOfAVideoClipAsksTheInstalledVideoMaker) {
  MIObject* video = Add<vost_test::VideoLeaf>("video", fRoot.get(), 10000, 600);
  std::vector<std::pair<VostTime, VostTime>> asked;
  MIProcessingFamilyVideoFactories factories;
  // Holds asked by reference, so it must be uninstalled before this test ends.
  factories.fade = [&](MIObject*, VostTime from, VostTime to, int type) -> MICommand* {
    asked.emplace_back(from, to);
    EXPECT_EQ(type, 1);
    return new MICommand;
  };
  MIProcessingFamilyVideoFactories::Install(factories);
  auto fade = VostObjCPtr<MIFadeOutCommand>::Adopt(new MIFadeOutCommand(Objects({fMono, video}).get()));
  // The factories are shared by the whole process. Installing an empty set as soon as the command
  // is built keeps later tests from calling into locals that no longer exist.
  MIProcessingFamilyVideoFactories::Install({});
  // One sub-command for the audio clip and one for the video clip. The single entry in asked shows
  // that the mono clip did not go to the video maker.
  EXPECT_EQ(fade->getNbSubCommands(), 2);
  ASSERT_EQ(asked.size(), 1u);
  // An object selection has no time range, so the maker receives the undefined time as its start,
  // where a slice passes real times.
  EXPECT_EQ(asked[0].first, kVostUndefinedTime);
  EXPECT_TRUE(fade->hasModifiedVideoHierarchy());
}

TEST_F(MIProcessingFamilyTest, TheTrackersTimeStretchTakesItsLengthAndAVideoClipGoesToTheVideoMaker) {
  // This constructor gets the object and its new length directly, which is why the dialog step
  // below succeeds with no scripted answer. 1500 frames is one and a half times the clip.
  auto stretch = VostObjCPtr<MITimeStretchCommand>::Adopt(new MITimeStretchCommand(fMono, 1500));
  EXPECT_EQ(stretch->object(), fMono);
  EXPECT_TRUE(stretch->displaySetupDialog());
  // Marked already before the command has run.
  EXPECT_TRUE(stretch->hasModifiedAudioHierarchy());
  ASSERT_EQ(stretch->_doIt(), kMICommandDone);
  EXPECT_EQ(DataOf(fMono)->GetDuration(), 1500);
  stretch->_undoIt();
  EXPECT_EQ(DataOf(fMono)->GetDuration(), 1000);

  MIObject* video = Add<vost_test::VideoLeaf>("video", fRoot.get(), 10000, 600);
  int asked = 0;
  MIProcessingFamilyVideoFactories factories;
  // The slice's own start and end, 10100 and 10500, must arrive here, not the bounds of the video
  // clip, which starts at 10000.
  factories.timeStretch = [&](MIObject* object, VostTime from, VostTime to, VostTime, const MIWSSelection*) -> MICommand* {
    ++asked;
    EXPECT_EQ(object, video);
    EXPECT_EQ(from, 10100);
    EXPECT_EQ(to, 10500);
    return new MICommand;
  };
  MIProcessingFamilyVideoFactories::Install(factories);
  auto fromSlice = VostObjCPtr<MITimeStretchCommand>::Adopt(new MITimeStretchCommand(Slice(10100, 10500, {video}).get()));
  // Uninstalled at once, since the factory refers to the local counter and video.
  MIProcessingFamilyVideoFactories::Install({});
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(fromSlice->getNbSubCommands(), 1);
  // With no audio clip in the slice there is no audio processing command, so callers must expect
  // null here.
  EXPECT_EQ(fromSlice->processingCommand(), nullptr);
  EXPECT_TRUE(fromSlice->hasModifiedVideoHierarchy());
}

TEST_F(MIProcessingFamilyTest, InsertSilenceLengthensTheClipByTheChosenDurationAtTheInsertionPoint) {
  OfflineScriptedDialogs dialogs;
  // The length of silence comes from the dialog and the place from the insertion point at 300.
  dialogs.silence = 250;
  auto insert = VostObjCPtr<MICommand>::Adopt(MIMakeProcessingFamilyCommand("insertSilence", Insertion(300, {fMono}).get()));
  ASSERT_NE(insert.get(), nullptr);
  ASSERT_TRUE(insert->displaySetupDialog());
  const std::vector<float> before = Frames(fMono);
  ASSERT_EQ(insert->_doIt(), kMICommandDone);
  const std::vector<float> after = Frames(fMono);
  // 1000 frames plus 250. The silence fills indexes 300 to 549, and the old frame 300 moves to
  // 550; the checks sit on both sides of each boundary to catch a shift by one.
  ASSERT_EQ(after.size(), 1250u);
  EXPECT_EQ(after[299], before[299]);
  EXPECT_EQ(after[300], 0.0f);
  EXPECT_EQ(after[549], 0.0f);
  EXPECT_EQ(after[550], before[300]);
  insert->_undoIt();
  EXPECT_EQ(Frames(fMono), before);
}

TEST_F(MIProcessingFamilyTest, ASwapOfChannelsRoundTripsAndTheCommandsReadBackFromTheirRecords) {
  auto swap = VostObjCPtr<MICommand>::Adopt(MIMakeProcessingFamilyCommand("swapChannels", Objects({fStereo}).get()));
  ASSERT_NE(swap.get(), nullptr);
  const std::vector<float> original = Frames(fStereo);
  const std::vector<float> swapped = ExpectAudioRoundTrip(swap.get(), fStereo);
  // Indexes 10 and 11 are the two channels of frame 5, so after the swap each holds the other's
  // old value.
  EXPECT_EQ(swapped[10], original[11]);
  EXPECT_EQ(swapped[11], original[10]);
  EXPECT_EQ(swap->archClassName(), "MISwapChannelsCommand");
  EXPECT_EQ(swap->commandName(), "Swap Channels");
}

}  // namespace
