// Edits asked for by key: the table, what a refused selection or a cancelled dialog leaves
// (nothing), the rows' own log texts read back from a real log file, and the keys that no
// row knows.

#include "Source/MI/_Commands/MICommandDispatch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "MIEditTestSupport.h"
#include "Source/MI/_Commands/MICommand.h"
#include "Zz/ZzUserCommandLog.h"

using namespace mi_test;

namespace {

// The front window as the dispatcher sees it: a selection, and a document that runs each
// command at once.
class TreeContext final : public MICommandDispatchContext {
public:
  // The port is held as a plain pointer and not owned, so it must outlive this context. The
  // fixture passes a member of its base class, which is built before the context and destroyed
  // after it.
  explicit TreeContext(MIDocumentPort* port) : fPort(port) {}
  MIWSSelection* selection() override { return fSelection.get(); }
  MIDocumentPort* documentPort() override { return fPort; }
  // The name is recorded before the command runs, so fRun lists what was handed over, whether or
  // not it then succeeds. An empty fRun therefore proves that the dispatcher stopped earlier.
  long doCmd(MICommand* command) override {
    fRun.push_back(command->commandName());
    return command->_doIt();
  }
  MIPoint newObjectLocation() override { return {777, 55}; }
  void scrollToNewObject() override { ++fScrolls; }

  MIDocumentPort* fPort;
  // Starts as an empty selection rather than a null one, so a test that never calls Select
  // exercises the "nothing selected" path.
  VostObjCPtr<MIWSSelection> fSelection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
  std::vector<std::string> fRun;
  int fScrolls = 0;
};

// A command that is placed where it is told and whose dialog answers as set.
class PlacedCommand final : public MICommand {
public:
  explicit PlacedCommand(const MIWSSelection* selection) : MICommand(selection) {}
  // The dialog answer is static because the row's make function creates the command inside the
  // dispatcher, where a test can't reach the instance. Statics survive from one test to the next,
  // so a test that changes them must set them back.
  bool displaySetupDialog() override { return sDialogAnswer; }
  std::string commandName() const override { return "Create Video Processor"; }
  static inline bool sDialogAnswer = true;
  static inline MIPoint sPosition{-1, -1};
  static inline int sPositioned = 0;
};

// The supports function accepts whatever is selected, even nothing, so with this row only the
// dialog answer decides whether the command runs. That lets one test follow placing, running and
// scrolling without a real video command.
MICommandKeyRow PlacedRow() {
  MICommandKeyRow row{"createVideoProc", "PlacedCommand", [](const MIWSSelection*, MIDocumentPort*) { return true; },
                      [](const MIWSSelection* selection, MICommandDispatchContext&) {
                        return VostObjCPtr<MICommand>::Adopt(new PlacedCommand(selection));
                      }};
  row.sequence = MICommandSequence::kCreateVideoProcessor;
  row.objectGridRedraw = true;
  // Position and count are kept apart: the count shows whether a later dispatch placed a command
  // again, which the position alone would hide if it were the same point.
  row.setPosition = [](MICommand&, MIPoint position) {
    PlacedCommand::sPosition = position;
    ++PlacedCommand::sPositioned;
  };
  return row;
}

class MICommandDispatchTest : public EditTree {
protected:
  // The log is pointed into the test's own folder before the test body runs. This works in the
  // constructor body because fLogFolder is already initialized by then.
  MICommandDispatchTest() { ZzSetUserCommandsLogFileName(fLogFolder.File("commands.log").c_str()); }
  // The log name is cleared in the destructor body, which runs before the members go, so the
  // logger lets go of the path while the folder object still exists.
  ~MICommandDispatchTest() override { ZzSetUserCommandsLogFileName(nullptr); }

  // The logged texts without the head that carries the clock.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    // The file is opened afresh on each call, so the result covers what has been logged so far. If
    // no file exists the loop doesn't run and the result is empty, which is how the tests check
    // that nothing was logged.
    std::ifstream in(fLogFolder.File("commands.log"));
    for (std::string line; std::getline(in, line);) {
      // Only the first " : " ends the head, so a later one inside the logged text stays. The 3
      // skips the separator itself: "12:00 : Mute" gives "Mute". A line without a separator is
      // kept whole.
      const size_t head = line.find(" : ");
      lines.push_back(head == std::string::npos ? line : line.substr(head + 3));
    }
    return lines;
  }

  void Select(std::initializer_list<MIObject*> objects) { fContext.fSelection = Objects(objects); }

  TestFolder fLogFolder{"mi-dispatch"};
  TreeContext fContext{&fPort};
};

TEST_F(MICommandDispatchTest, TheTableHoldsTheFortySevenKeysInComparisonOrder) {
  const std::vector<std::string> expected = {
      "cut", "copy", "paste", "del", "rename", "reverse", "silence", "insertSilence", "normalize",
      "deleteContainer", "gain", "changeVirtualAudioOutput", "shrinkToFit", "collapse", "expand",
      "dirtyResampler", "resample", "timeStretch", "trim", "mute", "unmute", "merge", "advancedFadeIn",
      "advancedFadeOut", "fadeIn", "fadeOut", "swapChannels", "adjustDCOffset", "invertPhase", "all on",
      "solo", "split", "pictFromFrame", "freezeSelection", "djSwitch", "loopsmooth", "duplicateMany", "crop",
      "duplicate", "createClipFromSelection", "lock", "unlock", "createTextClip", "createVideoProc",
      "configureTransition", "configureVideoEffect", "editTextClip"};
  std::vector<std::string> keys;
  for (const MICommandKeyRow& row : MICommandKeyTable())
    keys.emplace_back(row.key);
  // Comparing whole vectors checks the order as well as the content, so a moved, added or missing
  // row fails here.
  EXPECT_EQ(keys, expected);
  // Lookup is exact and case-sensitive.
  EXPECT_EQ(MIFindCommandKeyRow("Mute"), nullptr);
  // This key contains a space, which is part of the key. The std::string on the right makes this a
  // comparison of characters and not of addresses.
  EXPECT_EQ(MIFindCommandKeyRow("all on")->className, std::string("MIAllOnCommand"));
  EXPECT_TRUE(MIFindCommandKeyRow("pictFromFrame")->objectGridRedraw);
  EXPECT_TRUE(MIFindCommandKeyRow("createClipFromSelection")->objectGridRedraw);
}

TEST_F(MICommandDispatchTest, KeysThatChangeNothingLogAndRunNothing) {
  MIObject* clip = AddAudio("A", fRoot.get(), 0, 0);
  fRoot->createRepresentationsRecursively(&fView);
  struct Case {
    const char* key;
    std::initializer_list<MIObject*> selection;
  };
  // Unknown keys, and a known key whose class refuses the selection (nothing selected).
  for (const Case& c : {Case{"clear", {clip}}, Case{"unfreezeSelection", {clip}}, Case{"delQuorv", {clip}},
                        Case{"cut", {}}, Case{"mute", {}}, Case{"split", {clip}}}) {
    SCOPED_TRACE(c.key);
    Select(c.selection);
    // "split" is refused here although a clip is selected and the key is known: this test sets no
    // play position, while the split test below succeeds after setting one.
    EXPECT_FALSE(MIExecuteCommandKey(c.key, fContext));
  }
  // These checks stand after the loop because fContext, the log and the tree are shared by the
  // cases: one key that ran or logged something would show up here.
  EXPECT_TRUE(fContext.fRun.empty());
  EXPECT_TRUE(Lines().empty());
  EXPECT_FALSE(clip->WSObject()->IsMutedFlag());
  EXPECT_EQ(fRoot->getChildren().size(), 1u);
}

TEST_F(MICommandDispatchTest, MuteLogsItsNameAndTheSelectionThenRuns) {
  MIObject* clip = AddAudio("A", fRoot.get(), 0, 0);
  fRoot->createRepresentationsRecursively(&fView);
  Select({clip});
  ASSERT_TRUE(MIExecuteCommandKey("mute", fContext));
  EXPECT_EQ(fContext.fRun, std::vector<std::string>{"Mute"});
  EXPECT_TRUE(clip->WSObject()->IsMutedFlag());
  const std::vector<std::string> lines = Lines();
  // An ASSERT, because the next lines index the first two entries.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Mute");
  // rfind with position 0 can only match at the start, so this tests the prefix. The rest of the
  // line, which describes the selected objects, is left open and printed on failure.
  EXPECT_EQ(lines[1].rfind("- Selection (objects)", 0), 0u) << lines[1];
  // Muted, the key "mute" is refused and "unmute" runs.
  EXPECT_FALSE(MIExecuteCommandKey("mute", fContext));
  // The selection stays the same through all three calls; only the clip's mute flag changes, and
  // that flag decides which of the two keys is accepted.
  EXPECT_TRUE(MIExecuteCommandKey("unmute", fContext));
  EXPECT_FALSE(clip->WSObject()->IsMutedFlag());
}

TEST_F(MICommandDispatchTest, RenameWritesOldAndNewNamesAndNoSelectionLine) {
  MIObject* clip = AddAudio("Bass", fRoot.get(), 0, 0);
  fRoot->createRepresentationsRecursively(&fView);
  Select({clip});
  // Cancelled: nothing logged or run.
  fUi.fRenameAnswer.reset();
  EXPECT_FALSE(MIExecuteCommandKey("rename", fContext));
  EXPECT_TRUE(Lines().empty());
  EXPECT_TRUE(fContext.fRun.empty());
  fUi.fRenameAnswer = "Lead";
  ASSERT_TRUE(MIExecuteCommandKey("rename", fContext));
  // Comparing the complete log, not just its first line, is what proves that no selection line
  // follows. The old name has to appear although the clip is being renamed by the same command.
  EXPECT_EQ(Lines(), std::vector<std::string>{"Rename Bass in Lead"});
  // One entry covers both attempts: the cancelled one added nothing.
  EXPECT_EQ(fContext.fRun.size(), 1u);
}

TEST_F(MICommandDispatchTest, SplitPrintsItsTimeInFrames) {
  MIObject* clip = AddAudio("X", fRoot.get(), 1000, 40, 4000);
  fRoot->createRepresentationsRecursively(&fView);
  Select({clip});
  // The clip starts at 1000, so 2500 lies 1500 frames into it. The expected log text has 2500, the
  // time on the timeline, and not the offset within the clip.
  SetPlayPosition(2500);
  ASSERT_TRUE(MIExecuteCommandKey("split", fContext));
  const std::vector<std::string> lines = Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Split at 2500");
  EXPECT_EQ(fRoot->getChildren().size(), 2u);
}

// A command that runs and does nothing, for rows whose log line is the point.
class QuietCommand final : public MICommand {
public:
  explicit QuietCommand(const MIWSSelection* selection) : MICommand(selection) {}
  // Answers true so that the dispatcher gets past the dialog and reaches the logging step.
  bool displaySetupDialog() override { return true; }
  std::string commandName() const override { return "Quiet"; }
};

// Times past 2^31 frames (12 h 25 min at 48 kHz) are logged whole.
TEST_F(MICommandDispatchTest, LoggedTimesKeepAllTheirBits) {
  // Larger than the greatest signed 32-bit value, 2147483647. If the time passed through such an
  // integer on its way to the log, it would typically come out as -1294967296.
  constexpr VostTime kLate = 3'000'000'000;
  MIObject* clip = AddAudio("X", fRoot.get(), 0, 40, 4000);
  fRoot->createRepresentationsRecursively(&fView);
  struct Case {
    MICommandLogKind log;
    const char* line;
  };
  for (const Case& c : {Case{MICommandLogKind::kSplit, "Split at 3000000000"},
                        Case{MICommandLogKind::kPictFromFrame, "Create Still Pict From Frame at 3000000000"}}) {
    SCOPED_TRACE(c.line);
    // Each case logs to a file of its own, so the first line read back below belongs to that case
    // and not to the one before.
    ZzSetUserCommandsLogFileName(fLogFolder.File(std::string(c.line) + ".log").c_str());
    // A row built by hand and run through MIExecuteCommandRow lets the test choose the log kind
    // and the time freely, without a table key or a document that really reaches 3000000000
    // frames.
    MICommandKeyRow row{"quiet", "QuietCommand", [](const MIWSSelection*, MIDocumentPort*) { return true; },
                        [](const MIWSSelection* selection, MICommandDispatchContext&) {
                          return VostObjCPtr<MICommand>::Adopt(new QuietCommand(selection));
                        }};
    row.log = c.log;
    // The lambda needs no capture because kLate is a constexpr constant.
    row.logTime = [](const MICommand&) { return kLate; };
    Select({clip});
    ASSERT_TRUE(MIExecuteCommandRow(row, fContext));
    std::ifstream in(fLogFolder.File(std::string(c.line) + ".log"));
    std::string first;
    std::getline(in, first);
    // The line is searched and not compared whole because its head carries the clock. Lines()
    // can't help here, as it reads commands.log only.
    EXPECT_NE(first.find(std::string(" : ") + c.line), std::string::npos) << first;
  }
  // Switched back because Lines(), used below, reads only commands.log.
  ZzSetUserCommandsLogFileName(fLogFolder.File("commands.log").c_str());
  MIDuplicateManyAnswers answers;
  // With "every" chosen over "immediately", the increment comes from the time field, so the
  // 3000000000 set here has to appear in the log as the horizontal increment.
  answers.horizontalEvery = true;
  answers.horizontalImmediately = false;
  answers.time = kLate;
  fUi.fDuplicateManyAnswers = answers;
  Select({clip});
  ASSERT_TRUE(MIExecuteCommandKey("duplicateMany", fContext));
  const std::vector<std::string> lines = Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], "Chained = 0, horizontal inc = 3000000000, stacked = 0, vertical inc = 0");
}

TEST_F(MICommandDispatchTest, CopyFillsTheApplicationClipboardAndTheCurrentContextDispatches) {
  MIObject* clip = AddAudio("A", fRoot.get(), 0, 0);
  fRoot->createRepresentationsRecursively(&fView);
  Select({clip});
  EXPECT_FALSE(MIExecuteCommand("copy"));  // no current context yet
  MISetCurrentCommandDispatchContext(&fContext);
  EXPECT_TRUE(MIExecuteCommand("copy"));
  // The current context is a global pointer to a member of this fixture, so it is cleared before
  // the test ends. The check before it is an EXPECT, which lets the test go on to this line even
  // when it fails.
  MISetCurrentCommandDispatchContext(nullptr);
  EXPECT_EQ(fClipboard->getChildren().size(), 1u);
}

TEST_F(MICommandDispatchTest, ClipFromSelectionRedrawsEveryWindowOnlyWhenObjectGridLinesShow) {
  MIObject* clip = AddAudio("A", fRoot.get(), 0, 0, 4000);
  fRoot->createRepresentationsRecursively(&fView);
  fContext.fSelection = Slice(1000, 2000, {clip});
  // 1 | 2 is 3, which lacks the bit 8 used in the second half, so the command succeeds without a
  // redraw.
  fApp.fGridShowMask = 1 | 2;  // general grid only
  ASSERT_TRUE(MIExecuteCommandKey("createClipFromSelection", fContext));
  EXPECT_EQ(fApp.fRedraws, 0);
  fContext.fSelection = Slice(1000, 2000, {clip});
  fApp.fGridShowMask = 8;
  ASSERT_TRUE(MIExecuteCommandKey("createClipFromSelection", fContext));
  // fRedraws keeps counting through the test, so 1 means the second command redrew exactly once
  // and the first not at all.
  EXPECT_EQ(fApp.fRedraws, 1);
}

TEST_F(MICommandDispatchTest, AVideoProcessorWithNothingSelectedIsPlacedAndScrolledToEvenWhenCancelled) {
  MIObject* clip = AddAudio("A", fRoot.get(), 0, 0);
  fRoot->createRepresentationsRecursively(&fView);
  const MICommandKeyRow row = PlacedRow();
  // The counter is static and may hold a value from earlier, so it starts from 0 here.
  PlacedCommand::sPositioned = 0;
  // Nothing selected: placed at the new-object location, run, then logged; the view scrolls.
  PlacedCommand::sDialogAnswer = true;
  ASSERT_TRUE(MIExecuteCommandRow(row, fContext));
  EXPECT_EQ(PlacedCommand::sPositioned, 1);
  EXPECT_EQ(PlacedCommand::sPosition, (MIPoint{777, 55}));
  EXPECT_EQ(fContext.fScrolls, 1);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Create Video Processor", "- no selection"}));
  // Cancelled: nothing runs or is logged, and the view scrolls all the same.
  PlacedCommand::sDialogAnswer = false;
  EXPECT_FALSE(MIExecuteCommandRow(row, fContext));
  EXPECT_EQ(fContext.fScrolls, 2);
  // Still the single entry from the first dispatch, so the cancelled command was never handed to
  // doCmd.
  EXPECT_EQ(fContext.fRun.size(), 1u);
  // With a selection it is neither placed nor scrolled to.
  Select({clip});
  PlacedCommand::sDialogAnswer = true;
  ASSERT_TRUE(MIExecuteCommandRow(row, fContext));
  // Still 1 after three dispatches. The cancelled command was therefore not placed either: placing
  // needs both an empty selection and an accepted dialog, while scrolling needs only the empty
  // selection.
  EXPECT_EQ(PlacedCommand::sPositioned, 1);
  EXPECT_EQ(fContext.fScrolls, 2);
  PlacedCommand::sDialogAnswer = true;
}

TEST_F(MICommandDispatchTest, EveryRowCanRunAndAStillFromFrameNeedsVideoInTheDocument) {
  for (const MICommandKeyRow& row : MICommandKeyTable()) {
    SCOPED_TRACE(row.key);
    // The dispatcher needs both functions for a row to run. The other settings, such as
    // setPosition or logTime, are not required of a row and so are not checked.
    EXPECT_NE(row.supports, nullptr);
    EXPECT_NE(row.make, nullptr);
  }
  MIObject* clip = AddAudio("A", fRoot.get(), 0, 0);
  fRoot->createRepresentationsRecursively(&fView);
  Select({clip});
  // No document known: refused; an audio clip shows no frame: refused too.
  EXPECT_FALSE(MICommandKeySupportsSelection("pictFromFrame", fContext.fSelection.get()));
  // Passing the document separates the two reasons for a refusal: the call above has no document
  // to look in, this one has a document whose only clip is audio.
  EXPECT_FALSE(MICommandKeySupportsSelection("pictFromFrame", fContext.fSelection.get(), &fPort));
  EXPECT_FALSE(MIExecuteCommandKey("pictFromFrame", fContext));
  EXPECT_TRUE(fContext.fRun.empty());
  EXPECT_TRUE(Lines().empty());
}

}  // namespace
