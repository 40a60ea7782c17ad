// Destructive processing through the command, with real processors over clips of real
// audio in a project folder: a gain on a slice across two clips writes one new chunk file
// for each and splices it into its edit list; undo and redo swap edit lists without running
// the processor or opening a window that could cancel them; a cancelled run or a processor
// error leaves the document as it was and nothing on the undo stack.

#include "Source/MI/_Commands/MIAudioProcessingCommand.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>

#include "MIEditTestSupport.h"
#include "OfflineProcessing/OfflineAudioProcessorGain.h"
#include "OfflineProcessing/OfflineAudioProcessorSilence.h"
#include "Source/MI/Document/MIUndoRunner.h"
#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/_Commands/MIProcessCommandClasses.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Zz/MIScriptedProgressPresenter.h"

using namespace mi_test;

namespace {

// The gain processor behind a counter of runs; a run can be made to fail as a full disk
// would, or to wait on the worker thread until it is cancelled.
class CountingProcessor : public OfflineAudioProcessor {
public:
  enum class Mode { kGain, kError, kWaitForCancel };

  std::unique_ptr<OfflineAudioProcessorParams> CreateDefaultParams() override {
    auto params = OfflineAudioProcessorGain::GetInstance()->CreateDefaultParams();
    static_cast<OfflineAudioProcessorGainParams&>(*params).fGainDB = -6.0f;
    return params;
  }
  VostErr PerformAudioProcessing(OfflineAudioProcessorParams* params) override {
    ++fCalls;
    switch (fMode) {
      case Mode::kGain:
        return OfflineAudioProcessorGain::GetInstance()->PerformAudioProcessing(params);
      case Mode::kError:
        params->SetProgress(1.0f);
        return OfflineErr(kVostErrErrorWritingInFile);
      case Mode::kWaitForCancel:
        while (!params->IsCancelled())
          ::usleep(1000);
        params->SetProgress(1.0f);
        return OfflineErr(kVostAudioProcCancelled);
    }
    return OfflineErr(kVostAudioProcFailed);
  }
  bool IsLengthy(OfflineAudioProcessorParams*) override { return fMode == Mode::kWaitForCancel; }

  Mode fMode = Mode::kGain;
  int fCalls = 0;
};

class MIAudioProcessingCommandTest : public EditTree {
protected:
  MIAudioProcessingCommandTest() {
    MIRegisterProcessCommandClasses();
    fA = AddAudio("a", fRoot.get(), 0, 100, 1000);
    fB = AddAudio("b", fRoot.get(), 1500, 200, 1000);
  }

  // The chunk files in the project folder (the document keeps its movies there too).
  std::set<std::string> ChunkFiles() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(fFolder.Path()))
      if (entry.path().extension() == ".mtga")
        names.insert(entry.path().filename().string());
    return names;
  }

  static MEAudioClipData* DataOf(const MIObject* object) {
    return static_cast<MEAudioClip*>(object->WSObject())->GetClipData();
  }

  static std::vector<float> Frames(const MIObject* object) {
    MEAudioClipData* data = DataOf(object);
    const VostTime frames = data->GetDuration();
    std::vector<float> out(static_cast<size_t>(frames));
    EXPECT_TRUE(data->ReadFloatFramesToFlatBuffer(out.data(), 0, frames, kMEMainThread).IsOK());
    return out;
  }

  MEAudioChunkFileManager* Manager() { return fDoc.GetAudioChunkFileManager(); }

  // After the command is gone, the chunk file entries it made are used by nothing: dropping
  // them leaves the table as it was before the command.
  void DropEntriesFrom(long count) {
    for (long i = Manager()->GetNbChunkFileInfos() - 1; i >= count; --i)
      Manager()->DiscardUnusedEntry(i);
  }

  MIObject* fA;
  MIObject* fB;
  CountingProcessor fProcessor;
};

TEST_F(MIAudioProcessingCommandTest, GainOnASliceAcrossTwoClipsSplicesOneNewChunkIntoEachAndUndoGivesTheBytesBack) {
  const std::set<std::string> filesBefore = ChunkFiles();
  const long entries = Manager()->GetNbChunkFileInfos();
  const MEAudioChunk aChunk = DataOf(fA)->GetFullList().GetChunk(0);
  const MEAudioChunk bChunk = DataOf(fB)->GetFullList().GetChunk(0);
  const std::vector<uint8_t> before = InterfaceTreeBytes(fRoot.get());
  std::vector<uint8_t> done;
  {
    auto selection = Slice(500, 2000, {fA, fB});
    ASSERT_TRUE(MIAudioProcessingCommand::supportsSelection(selection.get()));
    auto command = VostObjCPtr<MIAudioProcessingCommand>::Adopt(new MIAudioProcessingCommand(selection.get(), &fProcessor));
    ASSERT_EQ(command->getNbClips(), 2);
    ASSERT_TRUE(command->displaySetupDialog());
    ASSERT_EQ(command->_doIt(), kMICommandDone);
    EXPECT_EQ(fProcessor.fCalls, 1);
    done = InterfaceTreeBytes(fRoot.get());

    // a: its first half as it was, then the new chunk; b: the new chunk, then its second half.
    EXPECT_EQ(ChunkFiles().size(), filesBefore.size() + 2);
    const MEAudioChunkList& aList = DataOf(fA)->GetFullList();
    const MEAudioChunkList& bList = DataOf(fB)->GetFullList();
    ASSERT_EQ(aList.GetNbChunks(), 2);
    ASSERT_EQ(bList.GetNbChunks(), 2);
    EXPECT_EQ(aList.GetChunk(0).GetFileIndex(), aChunk.GetFileIndex());
    EXPECT_EQ(aList.GetChunk(0).GetDuration(), 500);
    EXPECT_EQ(aList.GetChunk(1).GetFileIndex(), entries);
    EXPECT_EQ(aList.GetChunk(1).GetDuration(), 500);
    EXPECT_EQ(bList.GetChunk(0).GetFileIndex(), entries + 1);
    EXPECT_EQ(bList.GetChunk(0).GetDuration(), 500);
    EXPECT_EQ(bList.GetChunk(1).GetFileIndex(), bChunk.GetFileIndex());
    EXPECT_EQ(bList.GetChunk(1).GetStart(), 500);
    const float factor = OfflineAudioProcessorGain::FactorFromDB(-6.0f);
    const std::vector<float> a = Frames(fA);
    const std::vector<float> b = Frames(fB);
    EXPECT_EQ(a[499], me_test::SampleAt(499, 0));
    EXPECT_FLOAT_EQ(a[500], me_test::SampleAt(500, 0) * factor);
    EXPECT_FLOAT_EQ(a[999], me_test::SampleAt(999, 0) * factor);
    EXPECT_FLOAT_EQ(b[0], me_test::SampleAt(0, 0) * factor);
    EXPECT_FLOAT_EQ(b[499], me_test::SampleAt(499, 0) * factor);
    EXPECT_EQ(b[500], me_test::SampleAt(500, 0));
    // Both clips are marked modified since their last render, and their overviews are made.
    EXPECT_TRUE(fA->hasBeenModified());
    EXPECT_NE(DataOf(fA)->GetMainPreview(), nullptr);

    command->_undoIt();
    const std::vector<uint8_t> undone = InterfaceTreeBytes(fRoot.get());
    EXPECT_EQ(Frames(fA)[999], me_test::SampleAt(999, 0));
    EXPECT_FALSE(fA->hasBeenModified());
    command->_redoIt();
    EXPECT_TRUE(InterfaceTreeBytes(fRoot.get()) == done);
    EXPECT_FLOAT_EQ(Frames(fB)[0], me_test::SampleAt(0, 0) * factor);
    command->_undoIt();
    EXPECT_TRUE(InterfaceTreeBytes(fRoot.get()) == undone);
    EXPECT_EQ(fProcessor.fCalls, 1);
  }
  // The new chunks were held by the command alone; with them gone, the document is
  // byte for byte what it was.
  DropEntriesFrom(entries);
  const std::vector<uint8_t> after = InterfaceTreeBytes(fRoot.get());
  EXPECT_TRUE(after == before) << FirstDifference(after, before);
}

TEST_F(MIAudioProcessingCommandTest, UndoAndRedoNeverRunTheProcessorAndCannotBeCancelled) {
  auto command = VostObjCPtr<MIAudioProcessingCommand>::Adopt(
      new MIAudioProcessingCommand(Objects({fA}).get(), &fProcessor));
  ASSERT_EQ(command->_doIt(), kMICommandDone);
  const std::vector<uint8_t> done = InterfaceTreeBytes(fRoot.get());
  // Every window that opens is cancelled at once: none may open.
  MIScriptedProgressPresenter presenter;
  presenter.AnswerAtRun(1);
  MIProgressBarDlgManager progress("Undo", false);
  MICommand::setCurrentProgressDialog(&progress);
  for (int i = 0; i < 3; ++i) {
    command->_undoIt();
    EXPECT_EQ(command->state(), MICommand::kStateUndone);
    command->_redoIt();
    EXPECT_EQ(command->state(), MICommand::kStateDone);
  }
  MICommand::setCurrentProgressDialog(nullptr);
  EXPECT_EQ(presenter.sessionsBegun, 0);
  EXPECT_EQ(fProcessor.fCalls, 1);
  EXPECT_TRUE(InterfaceTreeBytes(fRoot.get()) == done);
}

TEST_F(MIAudioProcessingCommandTest, AReturnedProcessorErrorFailsWithOneAlertAndSplicesNothing) {
  fProcessor.fMode = CountingProcessor::Mode::kError;
  const std::set<std::string> files = ChunkFiles();
  const std::vector<uint8_t> before = InterfaceTreeBytes(fRoot.get());
  auto command = VostObjCPtr<MIAudioProcessingCommand>::Adopt(
      new MIAudioProcessingCommand(Slice(0, 3000, {fA, fB}).get(), &fProcessor));
  EXPECT_EQ(command->_doIt(), kMICommandFailed);
  EXPECT_EQ(command->state(), MICommand::kStateNew);
  ASSERT_EQ(fAlerts.fMessages.size(), 1u);
  EXPECT_NE(fAlerts.fMessages[0].find(kMIAudioProcessingFailed), std::string::npos);
  EXPECT_EQ(ChunkFiles(), files);
  // No splice, no new entry in the chunk file table, no modified mark.
  EXPECT_TRUE(InterfaceTreeBytes(fRoot.get()) == before);
  EXPECT_FALSE(fA->hasBeenModified());
}

TEST_F(MIAudioProcessingCommandTest, CancelMidRunPushesNothingAndLeavesTheDocumentBytesUnchanged) {
  fProcessor.fMode = CountingProcessor::Mode::kWaitForCancel;
  MIScriptedProgressPresenter presenter;
  presenter.AnswerAtRun(1);
  auto model = VostObjCPtr<MIDocumentModel>::Adopt(new MIDocumentModel);
  MIUndoRunner runner(model.get(), nullptr);
  const std::set<std::string> files = ChunkFiles();
  const std::vector<uint8_t> before = InterfaceTreeBytes(fRoot.get());
  auto command = VostObjCPtr<MIAudioProcessingCommand>::Adopt(
      new MIAudioProcessingCommand(Objects({fA, fB}).get(), &fProcessor));
  EXPECT_EQ(runner.doCmd(command.get()), kMICommandFailed);
  EXPECT_EQ(fProcessor.fCalls, 1);
  EXPECT_TRUE(model->undoStack().empty());
  // Cancel is the user's choice: no alert.
  EXPECT_TRUE(fAlerts.fMessages.empty());
  EXPECT_EQ(ChunkFiles(), files);
  EXPECT_TRUE(InterfaceTreeBytes(fRoot.get()) == before);
}

TEST_F(MIAudioProcessingCommandTest, ASliceMissingEveryClipProcessesNothingAndOtherSelectionsAreRefused) {
  MIObject* group = AddGroup("group", fRoot.get(), 0, 500, 1000);
  EXPECT_FALSE(MIAudioProcessingCommand::supportsSelection(Objects({fA, group}).get()));
  EXPECT_FALSE(MIAudioProcessingCommand::supportsSelection(Objects({}).get()));
  EXPECT_TRUE(MIAudioProcessingCommand::supportsSelection(Objects({fA}).get()));
  const std::set<std::string> files = ChunkFiles();
  auto command = VostObjCPtr<MIAudioProcessingCommand>::Adopt(
      new MIAudioProcessingCommand(Slice(1100, 1400, {fA, fB}).get(), &fProcessor));
  EXPECT_EQ(command->getNbClips(), 0);
  EXPECT_EQ(command->_doIt(), kMICommandDone);
  EXPECT_EQ(fProcessor.fCalls, 0);
  EXPECT_EQ(ChunkFiles(), files);
}

// Insert silence: the processed range of each clip gives way to a longer run of silence.
class LongerSilence : public OfflineAudioProcessor {
public:
  explicit LongerSilence(VostTime frames) : fFrames(frames) {}
  std::unique_ptr<OfflineAudioProcessorParams> CreateDefaultParams() override {
    auto params = OfflineAudioProcessorSilence::GetInstance()->CreateDefaultParams();
    static_cast<OfflineSilenceParams&>(*params).fSilenceDuration = fFrames;
    return params;
  }
  VostErr PerformAudioProcessing(OfflineAudioProcessorParams* params) override {
    return OfflineAudioProcessorSilence::GetInstance()->PerformAudioProcessing(params);
  }

private:
  VostTime fFrames;
};

// A clip that processing makes longer than its container grows the container to hold it
// (the objects after the clip keep their places); undo gives the container its length back
// with the clip's, and redo grows it again.
TEST_F(MIAudioProcessingCommandTest, AClipMadeLongerThanItsContainerGrowsItAndUndoShrinksItBack) {
  MIObject* group = AddGroup("group", fRoot.get(), 3000, 500, 1500);
  MIObject* clip = AddAudio("inside", group, 200, 10, 1000);
  LongerSilence silence(3000);
  auto command =
      VostObjCPtr<MIAudioProcessingCommand>::Adopt(new MIAudioProcessingCommand(Slice(3500, 3600, {clip}).get(), &silence));
  ASSERT_EQ(command->getNbClips(), 1);
  ASSERT_EQ(command->_doIt(), kMICommandDone);
  const auto expectLengths = [&](VostTime clipLength, VostTime groupLength) {
    EXPECT_EQ(DurationOf(clip), clipLength);
    EXPECT_EQ(StartOf(clip), 3200);
    EXPECT_EQ(StartOf(group), 3000);
    EXPECT_EQ(DurationOf(group), groupLength);
    EXPECT_EQ(StartOf(fB), 1500);
  };
  SCOPED_TRACE("done");
  expectLengths(3900, 4100);
  command->_undoIt();
  SCOPED_TRACE("undone");
  expectLengths(1000, 1500);
  command->_redoIt();
  SCOPED_TRACE("redone");
  expectLengths(3900, 4100);
  command->_undoIt();
}

}  // namespace
