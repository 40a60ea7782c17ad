// The mixer command over a real document's mixing model: every kind of change applies at
// once, saves the output's record once, repeats only for faders and pans and never reaches
// the undo stack. The routing command: each object gets its own previous virtual output
// back on undo, a damaged record fails the undo without touching anything, and Cancel in
// the dialog keeps the command from running.

#include "Source/MI/_Commands/MIMixerCommands.h"

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "MIEditTestSupport.h"
#include "Source/MI/Document/MIUndoRunner.h"
#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Model/MIEngineNotification.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/_ME/MEMixingInfo.h"

using namespace mi_test;

namespace {

// The build stops if a mixer kind, an engine notification or a plain long could be passed for one
// another without a cast where these asserts forbid it.
static_assert(!std::is_convertible_v<MIMixerCommandKind, MIEngineNotification>);
static_assert(!std::is_convertible_v<MIEngineNotification, MIMixerCommandKind>);
static_assert(!std::is_convertible_v<MIMixerCommandKind, long>);

// The output the table test works on. It has to exist among the virtual and the real outputs
// alike, and so does kOut + 1, which the solo rows use for step 1.
constexpr long kOut = 3;

// One row of the kinds table: the setter with a value for step 0 or 1, and what the
// mixing model shows of it.
struct KindCase {
  // Must equal 1974 plus the row's position in the table; the test checks this.
  MIMixerCommandKind kind;
  // Whether the value of step 1 must show after step 0 has been applied by the same command.
  bool repeats;
  // Step 0 has to change what read returns, or the test cannot see that the first change was
  // applied.
  std::function<void(MIMixerCommand&, long index, int step)> set;
  // Returns text so that indexes, gains, names and flags can all be compared in the same way.
  std::function<std::string(const MEMixingInfo&, long index)> read;
};

// std::to_string prints six decimals, so two values count as different only if they differ at that
// precision.
std::string F(float v) { return std::to_string(v); }

// The order of the rows matters twice: the position gives the expected kind number, and each row's
// successor serves as the setter of a foreign kind. A new kind has to go in at its numeric place.
const std::vector<KindCase>& Kinds() {
  using K = MIMixerCommandKind;
  // These arrays are indexed by step, so only 0 and 1 are valid. Their two values differ, which
  // lets a repeat that was applied be told from one that was ignored.
  static const float kFaders[] = {40.0f, 80.0f};
  static const float kPans[] = {-0.5f, 0.25f};
  static const char* const kNames[] = {"Drums", "Bass"};
  // The routing rows compute their target from the step: 5 + 2 * s gives 5 and then 7, and 9 + 2 *
  // s gives 9 and then 11.
  static const std::vector<KindCase> cases = {
      {K::kStereoRAOForStereoVAO, false, [](MIMixerCommand& c, long i, int s) { c.setStereoRAOForStereoVAO(i, 5 + 2 * s); },
       [](const MEMixingInfo& m, long i) { return std::to_string(m.GetStereoVAOMapping(i).fRAOIndex); }},
      {K::kStereoRAOForMonoVAO, false, [](MIMixerCommand& c, long i, int s) { c.setStereoRAOForMonoVAO(i, 5 + 2 * s); },
       [](const MEMixingInfo& m, long i) {
         // A mono virtual output can lead to a stereo or a mono real output, so the index alone is
         // ambiguous. The suffix keeps them apart: target 5 reads "5s" or "5m".
         const MEVAOInfo info = m.GetMonoVAOMapping(i);
         return std::to_string(info.fRAOIndex) + (info.bStereo ? "s" : "m");
       }},
      {K::kMonoRAOForMonoVAO, false, [](MIMixerCommand& c, long i, int s) { c.setMonoRAOForMonoVAO(i, 9 + 2 * s); },
       [](const MEMixingInfo& m, long i) {
         const MEVAOInfo info = m.GetMonoVAOMapping(i);
         return std::to_string(info.fRAOIndex) + (info.bStereo ? "s" : "m");
       }},
      {K::kMonoVAOFaderValue, true, [](MIMixerCommand& c, long i, int s) { c.setMonoVAOFaderValue(i, kFaders[s]); },
       [](const MEMixingInfo& m, long i) { return F(m.GetMonoVAOMapping(i).fLeftOrMonoGain); }},
      {K::kStereoVAOFaderValue, true,
       [](MIMixerCommand& c, long i, int s) { c.setStereoVAOFaderValue(i, kFaders[s], true); },
       [](const MEMixingInfo& m, long i) { return F(m.GetStereoVAOMapping(i).fLeftOrMonoGain); }},
      {K::kStereoRAOFaderValue, true,
       [](MIMixerCommand& c, long i, int s) { c.setStereoRAOFaderValue(i, kFaders[s], true); },
       [](const MEMixingInfo& m, long i) { return F(m.GetStereoRAOMapping(i).fLeftGain); }},
      {K::kMonoVAOPanning, true, [](MIMixerCommand& c, long i, int s) { c.setMonoVAOPanning(i, kPans[s]); },
       [](const MEMixingInfo& m, long i) { return F(m.GetMonoVAOPanning(i)); }},
      {K::kStereoVAOPanning, true, [](MIMixerCommand& c, long i, int s) { c.setStereoVAOPanning(i, kPans[s]); },
       [](const MEMixingInfo& m, long i) { return F(m.GetStereoVAOPanning(i)); }},
      {K::kMonoVAOName, false, [](MIMixerCommand& c, long i, int s) { c.setMonoVAOName(i, kNames[s]); },
       [](const MEMixingInfo& m, long i) { return std::string(m.GetMonoVAOName(i)); }},
      {K::kStereoVAOName, false, [](MIMixerCommand& c, long i, int s) { c.setStereoVAOName(i, kNames[s]); },
       [](const MEMixingInfo& m, long i) { return std::string(m.GetStereoVAOName(i)); }},
      {K::kStereoRAOName, false, [](MIMixerCommand& c, long i, int s) { c.setStereoRAOName(i, kNames[s]); },
       [](const MEMixingInfo& m, long i) { return std::string(m.GetStereoRAOName(i)); }},
      {K::kStereoVAOLock, false, [](MIMixerCommand& c, long i, int s) {
         // Step 0 sends the opposite of the current lock, so the first change is visible whichever
         // way the lock starts out.
         const bool now = c.document()->GetMixingInfo()->GetStereoVAOLock(i);
         c.setStereoVAOLock(i, s == 0 ? !now : now);
       },
       [](const MEMixingInfo& m, long i) { return std::to_string(m.GetStereoVAOLock(i)); }},
      {K::kStereoRAOLock, false, [](MIMixerCommand& c, long i, int s) {
         const bool now = c.document()->GetMixingInfo()->GetStereoRAOLock(i);
         c.setStereoRAOLock(i, s == 0 ? !now : now);
       },
       [](const MEMixingInfo& m, long i) { return std::to_string(m.GetStereoRAOLock(i)); }},
      {K::kMonoVAOMute, false, [](MIMixerCommand& c, long i, int s) { c.setMonoVAOMute(i, s == 0); },
       [](const MEMixingInfo& m, long i) { return std::to_string(m.IsMonoVAOMuted(i)); }},
      {K::kStereoVAOMute, false, [](MIMixerCommand& c, long i, int s) { c.setStereoVAOMute(i, s == 0); },
       [](const MEMixingInfo& m, long i) { return std::to_string(m.IsStereoVAOMuted(i)); }},
      {K::kStereoRAOMute, false, [](MIMixerCommand& c, long i, int s) { c.setStereoRAOMute(i, s == 0); },
       [](const MEMixingInfo& m, long i) { return std::to_string(m.IsStereoRAOMuted(i)); }},
      {K::kSoloedMonoVAO, false, [](MIMixerCommand& c, long i, int s) { c.setSoloedMonoVAO(i + s); },
       [](const MEMixingInfo& m, long) { return std::to_string(m.GetSoloedMonoVAO()); }},
      {K::kSoloedStereoVAO, false, [](MIMixerCommand& c, long i, int s) { c.setSoloedStereoVAO(i + s); },
       [](const MEMixingInfo& m, long) { return std::to_string(m.GetSoloedStereoVAO()); }},
      {K::kSoloedStereoRAO, false, [](MIMixerCommand& c, long i, int s) { c.setSoloedStereoRAO(i + s); },
       [](const MEMixingInfo& m, long) { return std::to_string(m.GetSoloedStereoRAO()); }},
  };
  return cases;
}

// Tells which kinds save a real output's record. The kinds that route a virtual output to a real
// one are absent because they change the virtual output's record. The real output's solo kind is
// absent too, since the caller tests for solo kinds first.
bool IsRAOKind(MIMixerCommandKind k) {
  using K = MIMixerCommandKind;
  return k == K::kStereoRAOFaderValue || k == K::kStereoRAOName || k == K::kStereoRAOLock || k == K::kStereoRAOMute;
}

// The solo kinds are the last three rows: positions 16 to 18 give 1990 to 1992. A kind numbered
// above them would be taken for a solo kind as well.
bool IsSoloKind(MIMixerCommandKind k) { return static_cast<int32_t>(k) >= 1990; }

class MIMixerCommandTest : public EditTree {
protected:
  // A reference to the document's live model, so a read after a setter sees the change at once.
  MEMixingInfo& Mixing() { return *fDoc.GetMixingInfo(); }
};

// All rows work on one document and their changes pile up, because undo leaves the mixing model
// alone. That is why the state before each change is read anew in every pass.
TEST_F(MIMixerCommandTest, EveryKindAppliesAtOnceAndRepeatsOnlyForFadersAndPans) {
  ASSERT_EQ(Kinds().size(), 19u);  // kinds 1974 to 1992
  auto model = VostObjCPtr<MIDocumentModel>::Adopt(new MIDocumentModel);
  for (size_t i = 0; i < Kinds().size(); ++i) {
    const KindCase& c = Kinds()[i];
    SCOPED_TRACE(static_cast<int32_t>(c.kind));
    EXPECT_EQ(static_cast<int32_t>(c.kind), 1974 + static_cast<int32_t>(i));
    // Each row needs a new command, since the first accepted change settles the command's kind for
    // good.
    auto command = VostObjCPtr<MIMixerCommand>::Adopt(new MIMixerCommand(&fDoc));
    EXPECT_EQ(command->type(), MIMixerCommandKind::kNone);
    // kNone is 1973, the number just below the first real kind.
    EXPECT_EQ(static_cast<int32_t>(command->type()), 1973);
    // These are copies, taken before the setter runs. They are what the command's saved record is
    // compared with once the model itself has changed.
    const MEVAOInfo monoBefore = Mixing().GetMonoVAOMapping(kOut);
    const MEVAOInfo stereoBefore = Mixing().GetStereoVAOMapping(kOut);
    const MERAOInfo raoBefore = Mixing().GetStereoRAOMapping(kOut);
    const std::string before = c.read(Mixing(), kOut);

    c.set(*command, kOut, 0);
    EXPECT_EQ(command->type(), c.kind);
    const std::string first = c.read(Mixing(), kOut);
    EXPECT_NE(first, before) << "the first change applies at once";
    // What the first change saved is the record from before it.
    if (IsSoloKind(c.kind)) {
      // Solo kinds are checked through three indexes instead of an output's record. With each at
      // -1 the sum is -3.
      EXPECT_EQ(command->originallySoloedMonoVAO() + command->originallySoloedStereoVAO() +
                    command->originallySoloedStereoRAO(),
                -3);
    } else if (IsRAOKind(c.kind)) {
      EXPECT_EQ(command->modifiedRAOIndex(), kOut);
      EXPECT_EQ(command->originalRAOInfo().fLeftGain, raoBefore.fLeftGain);
      EXPECT_EQ(command->originalRAOInfo().fStereoLock, raoBefore.fStereoLock);
      EXPECT_STREQ(command->originalRAOInfo().fName, raoBefore.fName);
    } else {
      EXPECT_EQ(command->modifiedVAOIndex(), kOut);
      // Mono and stereo virtual outputs are separate arrays that both have an output 3, so the
      // kind decides which of the two copies the saved record must match. The mono solo kind needs
      // no mention, as the first branch has taken it.
      const bool mono = c.kind == MIMixerCommandKind::kStereoRAOForMonoVAO ||
                        c.kind == MIMixerCommandKind::kMonoRAOForMonoVAO ||
                        c.kind == MIMixerCommandKind::kMonoVAOFaderValue ||
                        c.kind == MIMixerCommandKind::kMonoVAOPanning || c.kind == MIMixerCommandKind::kMonoVAOName ||
                        c.kind == MIMixerCommandKind::kMonoVAOMute;
      const MEVAOInfo& expected = mono ? monoBefore : stereoBefore;
      EXPECT_EQ(command->originalVAOInfo().fRAOIndex, expected.fRAOIndex);
      EXPECT_EQ(command->originalVAOInfo().fLeftOrMonoGain, expected.fLeftOrMonoGain);
      EXPECT_EQ(command->originalVAOInfo().fPan, expected.fPan);
      EXPECT_EQ(command->originalVAOInfo().fMuted, expected.fMuted);
    }

    // The same command gets a second value. Only fader and pan kinds may let it through; for the
    // rest the model must still read as it did after step 0.
    c.set(*command, kOut, 1);
    const std::string second = c.read(Mixing(), kOut);
    if (c.repeats)
      EXPECT_NE(second, first) << "a slider's later values apply";
    else
      EXPECT_EQ(second, first) << "a second change of this kind is ignored";

    // A setter of another kind changes nothing.
    const KindCase& other = Kinds()[(i + 1) % Kinds().size()];
    // The modulo gives the last row the first one as its successor. The foreign setter must leave
    // both the model and the command's kind unchanged.
    const std::string otherBefore = other.read(Mixing(), kOut);
    other.set(*command, kOut, 0);
    EXPECT_EQ(other.read(Mixing(), kOut), otherBefore);
    EXPECT_EQ(command->type(), c.kind);

    // Run once, never pushed; undo and redo leave the mixing model as it is.
    EXPECT_EQ(command->executeInDoc(model.get()), kMICommandDone);
    EXPECT_EQ(command->state(), MICommand::kStateDone);
    EXPECT_TRUE(model->undoStack().empty());
    EXPECT_TRUE(model->redoStack().empty());
    command->_undoIt();
    // Compared with the value after the last setter, not with the one from before the command:
    // undo must not bring the old value back.
    EXPECT_EQ(c.read(Mixing(), kOut), second);
    command->_redoIt();
    EXPECT_EQ(c.read(Mixing(), kOut), second);
    // Even a runner that is handed one does not record it.
    MIUndoRunner runner(model.get(), nullptr);
    // Goes past executeInDoc to the runner itself. The command must be turned away here too, and
    // the document must not count as edited because of it.
    runner.addCommandToUndoStack(command.get());
    EXPECT_TRUE(model->undoStack().empty());
    EXPECT_FALSE(runner.isDocumentEdited());
  }
}

// Checks that a command's kind is settled by its first valid change while the output index stays
// free, and that invalid indexes settle nothing.
TEST_F(MIMixerCommandTest, AFaderCommandFollowsTheDragOnAnyIndexAndRefusesOutputsThatDoNotExist) {
  auto command = VostObjCPtr<MIMixerCommand>::Adopt(new MIMixerCommand(&fDoc));
  // Indexes outside the mixer's arrays fix nothing and write nothing.
  command->setMonoVAOFaderValue(kMEVAOCount, 50.0f);
  // The count used above is one past the last valid index and -1 is one below the first, so both
  // ends of the range are covered.
  command->setMonoVAOFaderValue(-1, 50.0f);
  command->setSoloedStereoRAO(kMERAOCount);
  // Here the virtual output 2 is valid and only the target is out of range; the setter has to
  // check both.
  command->setStereoRAOForStereoVAO(2, kMERAOCount);
  // The command is still open, so the same one can take the fader changes below.
  EXPECT_EQ(command->type(), MIMixerCommandKind::kNone);

  command->setMonoVAOFaderValue(2, 30.0f);
  command->setMonoVAOFaderValue(5, 60.0f);
  // Output 5 was changed as well, but the command goes on naming output 2, the first one it
  // touched.
  EXPECT_EQ(command->modifiedVAOIndex(), 2);
  // The model stores a linear gain, not the fader position. The expected value goes the same way,
  // from position to decibels to gain, and the comparison allows for float rounding.
  EXPECT_FLOAT_EQ(Mixing().GetMonoVAOMapping(5).fLeftOrMonoGain,
                  MEMixingInfo::dBToLinearGain(MEMixingInfo::FaderValueTodB(60.0f)));
  // The command is a fader command by now, so the pan call must do nothing. An untouched value can
  // be compared exactly.
  const float pan = Mixing().GetMonoVAOPanning(2);
  command->setMonoVAOPanning(2, 0.75f);
  EXPECT_EQ(Mixing().GetMonoVAOPanning(2), pan);
}

TEST_F(MIMixerCommandTest, AMixerRecordReadsBackToTheSameBytes) {
  MIRegisterMixerCommandClasses();
  EXPECT_EQ(DivirizArchiveHandler::GetApplicationClassID("MIMixerCommand"), kMIMixerCommandClassID);
  // Built without a document, which shows that writing the record does not depend on one.
  auto command = VostObjCPtr<MIMixerCommand>::Adopt(new MIMixerCommand(nullptr));
  const std::vector<uint8_t> bytes = InterfaceTreeBytes(command.get());
  ASSERT_FALSE(bytes.empty());
  // The handler reads from a copy that is one zero byte longer than the record, and the size it is
  // given counts that byte. The original stays as written for the comparison at the end.
  std::vector<uint8_t> block = bytes;
  block.push_back(0);
  VostMemArchiveHandler handler(block.data(), block.size(), false);
  auto read = handler.ReadArchiveWithObjCHead(nullptr, nullptr, "MICommand");
  ASSERT_NE(read.get(), nullptr) << handler.GetFailureReason();
  EXPECT_EQ(read->archClassName(), "MIMixerCommand");
  EXPECT_TRUE(InterfaceTreeBytes(read.get()) == bytes);
}

// --- routing

// A routing command whose saved routings lost their last entry, as a damaged record would.
class DamagedRouting : public MIChangeVAOCommand {
public:
  using MIChangeVAOCommand::MIChangeVAOCommand;
  // Call this only after the command has run and saved its routings; pop_back on an empty vector
  // is undefined.
  void LoseLastSavedRouting() { fModifiedWSObjsVAORouting.pop_back(); }
};

class MIChangeVAOCommandTest : public EditTree {
protected:
  // The three top-level objects get different routings, so an undo that mixed them up would be
  // noticed. The inner object sits inside the group and is given no routing here.
  MIChangeVAOCommandTest() {
    MIRegisterMixerCommandClasses();
    fA = AddAudio("A", fRoot.get(), 0, 0);
    fB = AddAudio("B", fRoot.get(), 2000, 100);
    fG = AddGroup("G", fRoot.get(), 4000, 200, 3000);
    fInner = AddAudio("inner", fG, 0, 10);
    fA->WSObject()->SetVAORouting({0, false});
    fB->WSObject()->SetVAORouting({2, true});
    fG->WSObject()->SetVAORouting({5, true});
  }

  static MEVAORouting RoutingOf(const MIObject* o) { return o->WSObject()->GetVAORouting(); }

  MIObject* fA;
  MIObject* fB;
  MIObject* fG;
  MIObject* fInner;
};

TEST_F(MIChangeVAOCommandTest, UndoGivesEachObjectItsOwnPreviousRouting) {
  auto selection = Objects({fA, fB, fG});
  ASSERT_TRUE(MIChangeVAOCommand::supportsSelection(selection.get()));
  auto command = VostObjCPtr<MIChangeVAOCommand>::Adopt(new MIChangeVAOCommand(selection.get()));
  // Until an output is set, by call or by dialog, the command holds this marker instead of an
  // index.
  EXPECT_EQ(command->newVAORouting().index, MIChangeVAOCommand::kNotChosen);
  EXPECT_EQ(command->commandName(), "Change Internal Audio Routing");
  // An output the mixer already shows: routing further out makes the mixer show more
  // strips, which undo leaves as they are.
  command->setNewVAORouting({4, true});
  // The helper leaves the command undone, as the original routings checked next show, so the redo
  // further down starts from the right state.
  EXPECT_EQ(ExpectUndoRoundTrip(fRoot.get(), command.get()), kMICommandDone);
  EXPECT_EQ(RoutingOf(fA), (MEVAORouting{0, false}));
  EXPECT_EQ(RoutingOf(fB), (MEVAORouting{2, true}));
  EXPECT_EQ(RoutingOf(fG), (MEVAORouting{5, true}));
  command->_redoIt();
  for (const MIObject* o : {fA, fB, fG})
    EXPECT_EQ(RoutingOf(o), (MEVAORouting{4, true}));
  // The title counts channels from 1, while the routing counts outputs from 0. Stereo output 4 is
  // the pair 2 * 4 + 1 = 9 and 10.
  EXPECT_EQ(fA->title(), "A,9-10");
}

TEST_F(MIChangeVAOCommandTest, OnlyTopLevelRoutedObjectsOfAnObjectSelectionCanBeRerouted) {
  MIObject* text = Add<TextLeaf>("text", fRoot.get(), 9000, 300);
  EXPECT_FALSE(MIChangeVAOCommand::supportsSelection(Objects({fInner}).get()));
  // One nested object is enough to refuse the whole selection, even next to a top-level object
  // that could be rerouted.
  EXPECT_FALSE(MIChangeVAOCommand::supportsSelection(Objects({fA, fInner}).get()));
  EXPECT_FALSE(MIChangeVAOCommand::supportsSelection(Objects({text}).get()));
  // A time slice is refused although the object it covers could be rerouted when selected as a
  // whole.
  EXPECT_FALSE(MIChangeVAOCommand::supportsSelection(Slice(0, 100, {fA}).get()));
  EXPECT_FALSE(MIChangeVAOCommand::supportsSelection(Objects({}).get()));
  // The group can be rerouted as a unit, while the object inside it cannot.
  EXPECT_TRUE(MIChangeVAOCommand::supportsSelection(Objects({fG}).get()));
}

TEST_F(MIChangeVAOCommandTest, CancelInTheDialogKeepsTheCommandFromRunning) {
  auto command = VostObjCPtr<MIChangeVAOCommand>::Adopt(new MIChangeVAOCommand(Objects({fA, fB}).get()));
  fUi.fChangeVAOAnswer = {MIChangeVAOCommand::kCancelled, false};
  EXPECT_FALSE(command->displaySetupDialog());
  // The cancel marker is kept in the command in place of an output index, which is why running it
  // afterwards fails.
  EXPECT_EQ(command->newVAORouting().index, MIChangeVAOCommand::kCancelled);
  EXPECT_EQ(fUi.fChangeVAODialogs, 1);
  // A runner that ran it anyway would find no output to route to.
  EXPECT_EQ(command->_doIt(), kMICommandFailed);
  EXPECT_EQ(RoutingOf(fA), (MEVAORouting{0, false}));

  fUi.fChangeVAOAnswer = {1, true};
  // The second command is new, so the cancelled answer held by the first cannot affect it.
  auto chosen = VostObjCPtr<MIChangeVAOCommand>::Adopt(new MIChangeVAOCommand(Objects({fA}).get()));
  EXPECT_TRUE(chosen->displaySetupDialog());
  EXPECT_EQ(chosen->_doIt(), kMICommandDone);
  EXPECT_EQ(RoutingOf(fA), (MEVAORouting{1, true}));
}

TEST_F(MIChangeVAOCommandTest, AShortRoutingRecordFailsTheUndoAndChangesNothing) {
  auto model = VostObjCPtr<MIDocumentModel>::Adopt(new MIDocumentModel);
  MIUndoRunner runner(model.get(), nullptr);
  auto command = VostObjCPtr<DamagedRouting>::Adopt(new DamagedRouting(Objects({fA, fB}).get()));
  command->setNewVAORouting({9, false});
  EXPECT_EQ(runner.doCmd(command.get()), kMICommandDone);
  // Two objects were rerouted but only the first saved routing is left, so undo cannot match
  // routings to objects.
  command->LoseLastSavedRouting();
  // Taken after the command has run, so it records the rerouted state that a refused undo must
  // leave in place.
  const std::vector<uint8_t> before = InterfaceTreeBytes(fRoot.get());
  EXPECT_FALSE(runner.undo());
  EXPECT_TRUE(InterfaceTreeBytes(fRoot.get()) == before);
  // The saved routing of this first object still exists, yet it must not be restored: undo has to
  // compare the counts before it changes anything.
  EXPECT_EQ(RoutingOf(fA), (MEVAORouting{9, false}));
  ASSERT_EQ(model->undoStack().size(), 1u);  // the command stays where it was
  EXPECT_EQ(command->state(), MICommand::kStateDone);
  // The user is told once, and the message has to name the routing record as the cause.
  ASSERT_EQ(fAlerts.fMessages.size(), 1u);
  EXPECT_NE(fAlerts.fMessages[0].find("routing record"), std::string::npos) << fAlerts.fMessages[0];
}

}  // namespace
