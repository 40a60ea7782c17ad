// The archive records of the mixer, routing, mute, solo, collapse and rename commands: the
// classes the application's table names keep their ids, the two it does not take ids after
// its end, every record reads back to the same bytes, and a record cut short fails the
// read instead of leaving a command with fewer saved values than objects.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MICollapseCommands.h"
#include "Source/MI/_Commands/MIMixerCommands.h"
#include "Source/MI/_Commands/MIMuteCommands.h"
#include "Source/Vost/Archive/DivirizArchiveHandler.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"
#include "support/MIUndoRoundTrip.h"
#include "support/MICommandRecords.h"

using namespace mi_test;

namespace {

// One row of the table. The tests look the class name up in the archive's id table and also expect
// it from the finished command's archClassName, so it must match both exactly.
struct MixerRecordCase {
  const char* className;
  // Builds a fresh command on each call, so nothing one test does to a command reaches the other.
  // The object belongs to the calling loop; rows that need no object ignore it.
  std::function<VostObjCPtr<MICommand>(MIObject* object)> make;
};

// Wraps one object in a new selection owned by the returned pointer. The table passes Of(o).get()
// straight into constructors, so that owner lives only until the end of the statement that builds
// the command.
VostObjCPtr<MIWSSelection> Of(MIObject* object) {
  auto selection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
  selection->addObject(object, 1);
  return selection;
}

// The table is built on the first call and shared by both tests. It holds only names and
// factories; no command exists until a row's make is called.
const std::vector<MixerRecordCase>& MixerCases() {
  static const std::vector<MixerRecordCase> cases = {
      {"MIMixerCommand", [](MIObject*) { return MadeCommand(new MIMixerCommand(nullptr)); }},
      {"MIDJSwitchCommand", [](MIObject* o) { return MadeCommand(new MIDJSwitchCommand(Of(o).get())); }},
      {"MIChangeVAOCommand",
       [](MIObject* o) {
         // Held under its own type because setNewVAORouting is called on it. The return then
         // retains it as a plain MICommand before this local reference goes away.
         auto command = VostObjCPtr<MIChangeVAOCommand>::Adopt(new MIChangeVAOCommand(Of(o).get()));
         command->setNewVAORouting({4, true});
         command->_doIt();  // one saved routing per object
         return VostObjCPtr<MICommand>::Retain(command.get());
       }},
      {"MIMuteCommand",
       [](MIObject* o) {
         auto command = MadeCommand(new MIMuteCommand(Of(o).get()));
         command->_doIt();  // one flag in the record
         return command;
       }},
      {"MIUnMuteCommand", [](MIObject* o) { return MadeCommand(new MIUnMuteCommand(Of(o).get())); }},
      {"MISoloCommand", [](MIObject* o) { return MadeCommand(new MISoloCommand(Of(o).get())); }},
      {"MIAllOnCommand", [](MIObject*) { return MadeCommand(new MIAllOnCommand(nullptr, nullptr)); }},
      {"MICollapseCommand", [](MIObject* o) { return MadeCommand(new MICollapseCommand(Of(o).get())); }},
      {"MIExpandCommand", [](MIObject* o) { return MadeCommand(new MIExpandCommand(Of(o).get())); }},
      {"MISingleCollapseCommand",
       [](MIObject* o) {
         // This class is made without a selection, so setObject has to supply its object before
         // the command is handed back.
         auto command = VostObjCPtr<MISingleCollapseCommand>::Adopt(new MISingleCollapseCommand);
         command->setObject(o);
         return VostObjCPtr<MICommand>::Retain(command.get());
       }},
      {"MISingleExpandCommand",
       [](MIObject* o) {
         auto command = VostObjCPtr<MISingleExpandCommand>::Adopt(new MISingleExpandCommand);
         command->setObject(o);
         return VostObjCPtr<MICommand>::Retain(command.get());
       }},
      {"MIRenameCommand",
       [](MIObject* o) {
         auto command = MIRenameCommand::withObject(o);
         // The two escaped bytes are the UTF-8 form of an accented e, so the round trip also
         // covers text outside ASCII.
         command->setBaseName("Lead \xC3\xA9");
         return VostObjCPtr<MICommand>::Retain(command.get());
       }},
  };
  return cases;
}

TEST(MIMixerCommandArchive, EveryRecordKeepsItsIdAndReadsBackToTheSameBytes) {
  MIRegisterMixerCommandClasses();
  // Taken after the registration, so anything that creates is already part of the baseline.
  const LiveCounts start;
  for (const MixerRecordCase& c : MixerCases()) {
    SCOPED_TRACE(c.className);
    // Two classes must have their own constant ids. The others must fall in the table's range,
    // from kDivirizFirstClassID up to and including kDivirizLastTableClassID.
    const uint32_t id = DivirizArchiveHandler::GetApplicationClassID(c.className);
    const std::string name = c.className;
    if (name == "MIMixerCommand")
      EXPECT_EQ(id, kMIMixerCommandClassID);
    else if (name == "MIDJSwitchCommand")
      EXPECT_EQ(id, kMIDJSwitchCommandClassID);
    else
      EXPECT_LE(id, kDivirizLastTableClassID);
    EXPECT_GE(id, kDivirizFirstClassID);
    auto object = VostObjCPtr<MIObject>::Adopt(new MIObject);
    object->setVerticalPos(33);
    const VostObjCPtr<MICommand> command = c.make(object.get());
    ASSERT_TRUE(command);
    EXPECT_EQ(command->archClassName(), c.className);
    // Write, read, write again: the second writing must equal these bytes. A field that is written
    // but not restored shows up as a difference, unless it happens to hold the value a fresh
    // command has.
    const std::vector<uint8_t> bytes = InterfaceTreeBytes(command.get());
    ASSERT_FALSE(bytes.empty());
    std::string reason;
    const auto read = ReadCommandRecord(bytes, &reason);
    ASSERT_NE(read.get(), nullptr) << reason;
    EXPECT_EQ(read->archClassName(), c.className);
    EXPECT_TRUE(InterfaceTreeBytes(read.get()) == bytes);
  }
  // The objects, commands and read copies of each pass have gone out of scope by now, so a count
  // that differs means something is still held.
  EXPECT_EQ(LiveCounts(), start);
}

TEST(MIMixerCommandArchive, RecordsCutShortFailCleanly) {
  MIRegisterMixerCommandClasses();
  const LiveCounts start;
  for (const MixerRecordCase& c : MixerCases()) {
    SCOPED_TRACE(c.className);
    auto object = VostObjCPtr<MIObject>::Adopt(new MIObject);
    const std::vector<uint8_t> bytes = InterfaceTreeBytes(c.make(object.get()).get());
    // Tries every fifth length, starting with an empty record. A 12-byte record is cut to 0, 5 and
    // 10 bytes. Writing cut + 1 on the left keeps the test free of unsigned wrap-around for a size
    // of 0.
    for (size_t cut = 0; cut + 1 < bytes.size(); cut += 5) {
      std::string reason;
      EXPECT_EQ(ReadCommandRecord(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)), &reason).get(),
                nullptr)
          << "cut at " << cut;
    }
  }
  // A failed read must also release whatever it had built before the data ran out.
  EXPECT_EQ(LiveCounts(), start);
}

}  // namespace
