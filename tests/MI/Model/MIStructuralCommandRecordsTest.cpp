// The archive records of the move, resize, lock, transition and import commands: each class
// has its id (the table's, or one after it), and a record reads back as the same class and
// writes back byte for byte, with its values and nested commands.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Source/MI/_Commands/MICreateFromFileCommands.h"
#include "Source/MI/_Commands/MILockCommands.h"
#include "Source/MI/_Commands/MIMoveCommands.h"
#include "Source/MI/_Commands/MIResizeCommands.h"
#include "Source/MI/_Commands/MIStructuralCommandClasses.h"
#include "Source/MI/_Commands/MIUpdateVideoTransitionsCommand.h"
#include "Source/Vost/Archive/DivirizArchiveHandler.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"
#include "support/MIUndoRoundTrip.h"
#include "support/MICommandRecords.h"

namespace {

// Checks that structural commands survive being archived. A table pairs each class name with its
// expected id and a factory; the first test walks it, turning each command into bytes, reading
// them back through ReadCommandRecord and writing the result again for comparison. The factories
// that fill in offsets, frames, trims or nested commands also serve the second test, which reads
// the values through typed accessors. Both tests register the model and command classes before
// they make or read a command.
struct StructuralRecordCase {
  const char* className;
  uint32_t appendedId;  // 0: the table's id
  // A factory and not a finished command, so each object is made inside the test, after
  // registration and after the live counts are taken.
  std::function<VostObjCPtr<MICommand>()> make;
};

template <class T, class... Args>
VostObjCPtr<MICommand> Make(Args&&... args) {
  // T must be named by the caller, and the result is handed on as the base class so that all
  // factories fit the table's one signature.
  T* made = new T(std::forward<Args>(args)...);
  return VostObjCPtr<MICommand>::Adopt(made);
}

VostObjCPtr<MICommand> MoveWithParts() {
  auto move = VostObjCPtr<MIMoveCommand>::Adopt(new MIMoveCommand(std::vector<MIObject*>{}));
  // The two parts differ in size and sign, so a swapped or unsigned read would show.
  move->setOffset({123456, -7});
  // Retain and not Adopt: the local pointer gives up its own reference on return, so the result
  // needs another.
  return VostObjCPtr<MICommand>::Retain(move.get());
}

VostObjCPtr<MICommand> RepositionWithAMove() {
  auto reposition = VostObjCPtr<MIRepositionLockedObjectsCommand>::Adopt(new MIRepositionLockedObjectsCommand);
  // The temporary pointer to the move ends with this statement; from then on the nested command
  // lives through its parent.
  reposition->addCommand(MoveWithParts().get());
  return VostObjCPtr<MICommand>::Retain(reposition.get());
}

VostObjCPtr<MICommand> ShiftWithASubCommand() {
  auto shift = VostObjCPtr<MIShiftEverythingUpCommand>::Adopt(new MIShiftEverythingUpCommand(nullptr, 30));
  shift->addCommand(Make<MIShiftObjectUpCommand>(nullptr, 30).get());
  return VostObjCPtr<MICommand>::Retain(shift.get());
}

VostObjCPtr<MICommand> ResizeWithAFrame() {
  // The cast gives the null a type, so that it matches the constructor taking a selection.
  auto resize = VostObjCPtr<MIResizeCommand>::Adopt(new MIResizeCommand(static_cast<const MIWSSelection*>(nullptr)));
  resize->setObject(nullptr, MIMakeRect(-5, 6, 700, 80));
  return VostObjCPtr<MICommand>::Retain(resize.get());
}

VostObjCPtr<MICommand> TrimWithTrims() {
  auto trim = VostObjCPtr<MITrimCommand>::Adopt(new MITrimCommand);
  trim->setStartTrim(48000);
  trim->setEndTrim(1920);
  return VostObjCPtr<MICommand>::Retain(trim.get());
}

VostObjCPtr<MICommand> ImportOfTwoFiles() {
  // The second path holds a space and a non-ASCII letter, so the record has to carry more than
  // plain ASCII names.
  return Make<MICreateWSObjsFromFilesCommand>(std::vector<std::string>{"/media/one.wav", "/media/two é.aif"},
                                              nullptr);
}

// A row with 0 expects an id within the table's range; a row with a constant expects exactly that
// id, which must lie in 0x1080 to 0x109F.
const StructuralRecordCase kCases[] = {
    {"MISingleMoveCommand", 0, [] { return Make<MISingleMoveCommand>(nullptr, nullptr, 900, 40); }},
    {"MIMoveCommand", 0, MoveWithParts},
    {"MIRepositionLockedObjectsCommand", 0, RepositionWithAMove},
    {"MIShiftEverythingUpCommand", kMIShiftEverythingUpCommandID, ShiftWithASubCommand},
    {"MIShiftObjectUpCommand", kMIShiftObjectUpCommandID, [] { return Make<MIShiftObjectUpCommand>(nullptr, 12); }},
    {"MIResizeCommand", 0, ResizeWithAFrame},
    {"MITrimCommand", 0, TrimWithTrims},
    {"MIShrinkToFitCommand", 0, [] { return Make<MIShrinkToFitCommand>(nullptr); }},
    {"MILockToTimelineCommand", 0, [] { return Make<MILockToTimelineCommand>(nullptr); }},
    {"MIUnlockToTimelineCommand", kMIUnlockToTimelineCommandID, [] { return Make<MIUnlockToTimelineCommand>(nullptr); }},
    {"MIUpdateVideoTransitionsCommand", kMIUpdateVideoTransitionsCommandID,
     [] { return Make<MIUpdateVideoTransitionsCommand>(nullptr, 0, 0); }},
    {"MICreateWSObjsFromFilesCommand", 0, ImportOfTwoFiles},
    {"MICreateWSObjsFromFileCommand", 0, [] { return Make<MICreateWSObjsFromFileCommand>(nullptr); }},
    {"MICreateWSObjFromFileCommand", 0, [] { return Make<MICreateWSObjFromFileCommand>(); }},
    {"MICreateMoveWSObjFromFileCommand", 0, [] { return Make<MICreateMoveWSObjFromFileCommand>(); }},
};

TEST(MIStructuralCommandRecordsTest, EachClassHasItsIdAndItsRecordReadsAndWritesBackUnchanged) {
  MIRegisterModelClasses();
  MIRegisterStructuralCommandClasses();
  // Taken after registration, so that whatever registering creates is not counted as left over at
  // the end.
  const mi_test::LiveCounts start;
  for (const StructuralRecordCase& c : kCases) {
    SCOPED_TRACE(c.className);
    const uint32_t id = DivirizArchiveHandler::GetApplicationClassID(c.className);
    if (c.appendedId == 0)
      EXPECT_TRUE(id >= kDivirizFirstClassID && id <= kDivirizLastTableClassID);
    else
      EXPECT_EQ(id, c.appendedId);
    EXPECT_TRUE(c.appendedId == 0 || (c.appendedId >= 0x1080 && c.appendedId <= 0x109F));
    VostObjCPtr<MICommand> command = c.make();
    ASSERT_EQ(command->archClassName(), c.className);
    // Must come before the bytes are taken: the command read back is expected to report the flag.
    command->modifiedVideoHierarchy();
    const std::vector<uint8_t> bytes = mi_test::InterfaceTreeBytes(command.get());
    ASSERT_FALSE(bytes.empty());
    std::string reason;
    const VostObjCPtr<VostObjCArchivable> back = ReadCommandRecord(bytes, &reason);
    ASSERT_NE(back.get(), nullptr) << reason;
    EXPECT_EQ(back->archClassName(), c.className);
    auto* backCommand = dynamic_cast<MICommand*>(back.get());
    ASSERT_NE(backCommand, nullptr);
    EXPECT_TRUE(backCommand->hasModifiedVideoHierarchy());
    EXPECT_TRUE(mi_test::InterfaceTreeBytes(back.get()) == bytes) << "the record does not write back as read";
  }
  // Both the made and the read commands are local to the loop body, so by now their counts must be
  // back at the start.
  EXPECT_TRUE(mi_test::LiveCounts() == start);
}

TEST(MIStructuralCommandRecordsTest, ValuesAndNestedCommandsSurviveTheRecord) {
  MIRegisterModelClasses();
  MIRegisterStructuralCommandClasses();
  std::string reason;
  // The source command is a temporary that lasts until this statement ends, long enough for its
  // bytes to be taken. trimBack must outlive the raw pointer cast from it below.
  auto trimBack = ReadCommandRecord(mi_test::InterfaceTreeBytes(TrimWithTrims().get()), &reason);
  auto* trim = dynamic_cast<MITrimCommand*>(trimBack.get());
  ASSERT_NE(trim, nullptr) << reason;
  EXPECT_EQ(trim->newStartTrim(), 48000);
  EXPECT_EQ(trim->newEndTrim(), 1920);

  // The new frame before the old one, each of its four values in its own place.
  auto resizeBack = ReadCommandRecord(mi_test::InterfaceTreeBytes(ResizeWithAFrame().get()), &reason);
  auto* resize = dynamic_cast<MIResizeCommand*>(resizeBack.get());
  ASSERT_NE(resize, nullptr) << reason;
  EXPECT_EQ(resize->newFrame(), MIMakeRect(-5, 6, 700, 80));

  auto repositionBack = ReadCommandRecord(mi_test::InterfaceTreeBytes(RepositionWithAMove().get()), &reason);
  auto* reposition = dynamic_cast<MIRepositionLockedObjectsCommand*>(repositionBack.get());
  ASSERT_NE(reposition, nullptr) << reason;
  // Stops the test on a wrong count, before subCommand(0) is asked for a command that may not be
  // there.
  ASSERT_EQ(reposition->getNbSubCommands(), 1);
  auto* move = dynamic_cast<MIMoveCommand*>(reposition->subCommand(0));
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->offset(), (MIPoint{123456, -7}));
}

}  // namespace
