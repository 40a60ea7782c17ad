// The archive records of the structural edit commands: each class keeps its id in the
// application's class table, and every record reads back into the same class and writes
// the same bytes again, so its fields are read in the order they are written.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/_Commands/MIClipboardCommands.h"
#include "Source/MI/_Commands/MIDeleteCommands.h"
#include "Source/MI/_Commands/MIDuplicateCommands.h"
#include "Source/MI/_Commands/MISplitCommands.h"
#include "Source/MI/_Commands/MIEditSupport.h"
#include "Source/MI/_Commands/MILowLevelEditCommands.h"
#include "Source/Vost/Archive/DivirizArchiveHandler.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"
#include "support/MIUndoRoundTrip.h"
#include "support/MICommandRecords.h"

using namespace mi_test;

namespace {

// Takes each structural edit command through its archive record: a table of factories builds one
// sample command per class, which is written to bytes, read back and written again. The first test
// compares class names and bytes, and the second shortens the bytes and expects no command from
// them. The command classes are registered first in both, because the reader has to find a class
// from the record. Live object counts taken before and after the loops show whether a command, an
// interface object or a partly read record was left behind.
struct EditRecordCase {
  const char* className;
  std::function<VostObjCPtr<MICommand>(MIObject* object, MIObject* target)> make;
};

// Gives a command back under its base type once its own type is no longer needed for filling it.
// It has to retain: the argument still owns its reference and releases it, so adopting the same
// pointer would release it twice.
template <class T>
VostObjCPtr<MICommand> Shared(const VostObjCPtr<T>& command) {
  return VostObjCPtr<MICommand>::Retain(command.get());
}

// A delete holding one low-level delete of the object (a parentless object gets none of
// its own from the command's initialisers).
VostObjCPtr<MICommand> DeleteOf(MIObject* object) {
  auto command = VostObjCPtr<MIDeleteCommand>::Adopt(new MIDeleteCommand);
  // The temporary pointer lets go of the low-level delete at the end of this statement, so from
  // then on the enclosing command's list keeps it alive.
  command->addCommand(VostObjCPtr<MICommand>::Adopt(new MIDeleteLowLevelCommand(object, 1, 2)).get());
  return Shared(command);
}

// The list is built once and holds only names and factories, not commands. Each call of a factory
// makes a new command around the objects it is given, so nothing stored here upsets the live
// counts. Both tests walk this list, so a class missing from it is not covered by either.
const std::vector<EditRecordCase>& EditCases() {
  static const std::vector<EditRecordCase> cases = {
      {"MIInsertLowLevelCommand",
       [](MIObject* o, MIObject* t) { return MadeCommand(new MIInsertLowLevelCommand(nullptr, o, 4321, t)); }},
      {"MIDeleteLowLevelCommand", [](MIObject* o, MIObject*) { return MadeCommand(new MIDeleteLowLevelCommand(o, 10, 20)); }},
      {"MIDeleteCommand", [](MIObject* o, MIObject*) { return DeleteOf(o); }},
      {"MIDeleteContainerCommand", [](MIObject* o, MIObject*) { return MadeCommand(new MIDeleteContainerCommand(o)); }},
      {"MICutCommand",
       [](MIObject* o, MIObject* t) {
         // A cut is the deepest record here: it holds a copy and a delete, and the delete holds a
         // low-level delete of its own. The same object is named by both branches, so the record
         // also has to cope with repeated references.
         auto cut = VostObjCPtr<MICutCommand>::Adopt(new MICutCommand);
         cut->addCommand(VostObjCPtr<MICopyCommand>::Adopt(new MICopyCommand(o, 5, 50, t)).get());
         cut->addCommand(DeleteOf(o).get());
         return Shared(cut);
       }},
      {"MICropCommand", [](MIObject*, MIObject*) { return MadeCommand(new MICropCommand(nullptr)); }},
      {"MICopyCommand", [](MIObject* o, MIObject* t) { return MadeCommand(new MICopyCommand(o, 1, 2, t)); }},
      {"MIPasteCommand", [](MIObject*, MIObject*) { return MadeCommand(new MIPasteCommand(nullptr, nullptr)); }},
      {"MIPasteLowLevelCommand",
       [](MIObject* o, MIObject* t) { return MadeCommand(new MIPasteLowLevelCommand(nullptr, {o}, t, 7, 8)); }},
      {"MIDuplicateManyCommand", [](MIObject*, MIObject*) { return MadeCommand(new MIDuplicateManyCommand(nullptr)); }},
      {"MIDuplicateCommand", [](MIObject*, MIObject*) { return MadeCommand(new MIDuplicateCommand(nullptr)); }},
      {"MISplitCommand", [](MIObject*, MIObject*) { return MadeCommand(new MISplitCommand(nullptr)); }},
      {"MISplitLowLevelCommand", [](MIObject* o, MIObject*) { return MadeCommand(new MISplitLowLevelCommand(o, 96000)); }},
  };
  return cases;
}

TEST(MIEditCommandArchive, EveryRecordKeepsItsTableIdAndReadsBackToTheSameBytes) {
  MIRegisterEditCommandClasses();
  // Taken before the loop creates anything. What an iteration makes is gone when it ends, so the
  // counts must match again after the last one.
  const LiveCounts start;
  for (const EditRecordCase& c : EditCases()) {
    SCOPED_TRACE(c.className);
    const uint32_t id = DivirizArchiveHandler::GetApplicationClassID(c.className);
    // Only the range is checked, not the exact id, so two classes swapping ids within the table
    // would not be noticed here.
    EXPECT_GE(id, kDivirizFirstClassID);
    EXPECT_LE(id, kDivirizLastTableClassID);
    // Bare interface objects: the records hold references to them.
    auto object = VostObjCPtr<MIObject>::Adopt(new MIObject);
    // The object and the target get different contents, a position and a child against a height,
    // so that mixing them up changes the bytes.
    object->setVerticalPos(33);
    auto child = VostObjCPtr<MIObject>::Adopt(new MIObject);
    object->addChild(child.get());
    auto target = VostObjCPtr<MIObject>::Adopt(new MIObject);
    target->setHeight(77);
    const VostObjCPtr<MICommand> command = c.make(object.get(), target.get());
    ASSERT_TRUE(command);
    EXPECT_EQ(command->archClassName(), c.className);
    const std::vector<uint8_t> bytes = InterfaceTreeBytes(command.get());
    ASSERT_FALSE(bytes.empty());
    std::string reason;
    const auto read = ReadCommandRecord(bytes, &reason);
    ASSERT_NE(read.get(), nullptr) << reason;
    EXPECT_EQ(read->archClassName(), c.className);
    // Comparing bytes stands in for comparing fields. If the low-level delete made with 10 and 20
    // were read in the wrong order, it would hold 20 and 10 and write them back swapped. This
    // works only while the sample values differ from each other.
    EXPECT_TRUE(InterfaceTreeBytes(read.get()) == bytes);
  }
  EXPECT_EQ(LiveCounts(), start);
}

TEST(MIEditCommandArchive, RecordsCutShortFailCleanly) {
  MIRegisterEditCommandClasses();
  const LiveCounts start;
  for (const EditRecordCase& c : EditCases()) {
    SCOPED_TRACE(c.className);
    auto object = VostObjCPtr<MIObject>::Adopt(new MIObject);
    auto target = VostObjCPtr<MIObject>::Adopt(new MIObject);
    // The command exists only within this statement; the cuts below work on its bytes alone.
    const std::vector<uint8_t> bytes = InterfaceTreeBytes(c.make(object.get(), target.get()).get());
    // Starts with no bytes at all and tries every seventh length. A record of 30 bytes is cut at
    // 0, 7, 14, 21 and 28, so at least two bytes are missing each time. Adding 1 on the left, not
    // subtracting it on the right, keeps an empty record from wrapping the unsigned size.
    for (size_t cut = 0; cut + 1 < bytes.size(); cut += 7) {
      std::string reason;
      EXPECT_EQ(ReadCommandRecord(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)), &reason).get(),
                nullptr)
          << "cut at " << cut;
    }
  }
  // Objects already read when a record breaks off must have been released as well, or the counts
  // would differ.
  EXPECT_EQ(LiveCounts(), start);
}

}  // namespace
