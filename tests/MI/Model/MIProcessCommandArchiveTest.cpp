// The archive records of the marker, grouping, library, clip-making and processing commands:
// each class is written under its id (the table's, or the one appended for it) and reads
// back into the same class writing the same bytes, so fields are read in the order they
// are written; a dropped library element keeps its path and children.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/_Commands/MIAudioProcessingCommand.h"
#include "Source/MI/_Commands/MIClipCreationCommands.h"
#include "Source/MI/_Commands/MIDeleteCommands.h"
#include "Source/MI/_Commands/MIGroupingCommands.h"
#include "Source/MI/_Commands/MILibraryElements.h"
#include "Source/MI/_Commands/MIProcessCommandClasses.h"
#include "Source/MI/_Commands/MIFreezeRender.h"
#include "Source/MI/_Commands/MIMergeCommand.h"
#include "Source/MI/_Commands/MIProcessingFamily.h"
#include "Source/Vost/Archive/DivirizArchiveHandler.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"
#include "support/MIUndoRoundTrip.h"
#include "support/MICommandRecords.h"

using namespace mi_test;

namespace {

// One command to archive. The name serves twice: as the class name expected before and after
// reading, and as the key for looking up the class id.
struct ProcessRecordCase {
  const char* className;
  // A maker rather than a finished command, so nothing is built until the test calls it, after the
  // fixture has registered the classes.
  std::function<VostObjCPtr<MICommand>()> make;
};

// Reading these records marks the command as changing the audio hierarchy, so the written
// command says it already.
template <class T>
VostObjCPtr<MICommand> ChangingAudio(T* command) {
  // Has to happen before the first write. If only the copy that was read carried the mark, its
  // bytes could differ from the first ones although each field was read correctly.
  command->modifiedAudioHierarchy();
  return MadeCommand(command);
}

// A folder with two files, of which only the folder is handed to the command. The files can reach
// the record only through their parent, so this checks that elements are written with their
// children.
VostObjCPtr<MICommand> LibraryDrop() {
  auto folder = MILibraryElement::initWithPath("/media/takes");
  folder->addChild(MILibraryElement::initWithPath("/media/takes/one.wav").get());
  folder->addChild(MILibraryElement::initWithPath("/media/takes/two.wav").get());
  auto command = VostObjCPtr<MICreateClipsFromLibraryElementsCommand>::Adopt(
      new MICreateClipsFromLibraryElementsCommand({folder.get()}));
  // Two different non-zero values, so a position that is lost, or read with its coordinates
  // swapped, shows up in the comparison.
  command->setGlobalFirstPosition({96000, 40});
  // The returned pointer takes its own reference, because the local one lets go of the command
  // when the function returns.
  return VostObjCPtr<MICommand>::Retain(command.get());
}

VostObjCPtr<MICommand> Processor() {
  auto command = VostObjCPtr<MICreateAudioProcessorCommand>::Adopt(new MICreateAudioProcessorCommand(nullptr, nullptr));
  // Gives the record two different numbers and a text to carry; a command left as constructed
  // would show less if fields were mixed up.
  command->setSet(0, 2, "Echo");
  return VostObjCPtr<MICommand>::Retain(command.get());
}

// The list is built on the first call and shared afterwards. It holds makers, not commands, so
// each call of make gives a fresh command that no earlier case has touched. A new archived command
// class needs a row here to be covered.
const std::vector<ProcessRecordCase>& ProcessCases() {
  static const std::vector<ProcessRecordCase> cases = {
      {"MIEncloseSelectionCommand", [] { return MadeCommand(new MIEncloseSelectionCommand(nullptr)); }},
      {"MICreateContainerCommand", [] { return MadeCommand(new MICreateContainerCommand(nullptr)); }},
      {"MICreateAudioProcessorCommand", Processor},
      {"MIAudioProcessingCommand", [] { return ChangingAudio(new MIAudioProcessingCommand); }},
      {"MICreateAudioClipsFromRecordedTakesCommand",
       [] { return MadeCommand(new MICreateAudioClipsFromRecordedTakesCommand(nullptr)); }},
      {"MICreateAudioClipFromChunkCommand", [] { return ChangingAudio(new MICreateAudioClipFromChunkCommand); }},
      {"MICreateClipFromSelectionCommand", [] { return MadeCommand(new MICreateClipFromSelectionCommand); }},
      {"MICreateClipsFromLibraryElementsCommand", LibraryDrop},
      {"MIGainCommand", [] { return MadeCommand(new MIGainCommand); }},
      {"MINormalizeCommand", [] { return MadeCommand(new MINormalizeCommand); }},
      {"MIDCAdjustCommand", [] { return MadeCommand(new MIDCAdjustCommand); }},
      {"MIInvertPhaseCommand", [] { return MadeCommand(new MIInvertPhaseCommand); }},
      {"MILoopsmoothCommand", [] { return MadeCommand(new MILoopsmoothCommand); }},
      {"MISwapChannelsCommand", [] { return MadeCommand(new MISwapChannelsCommand); }},
      {"MIReverseCommand", [] { return MadeCommand(new MIReverseCommand); }},
      {"MIFadeInCommand", [] { return MadeCommand(new MIFadeInCommand); }},
      {"MIFadeOutCommand", [] { return MadeCommand(new MIFadeOutCommand); }},
      {"MIAdvancedFadeInCommand", [] { return MadeCommand(new MIAdvancedFadeInCommand); }},
      {"MIAdvancedFadeOutCommand", [] { return MadeCommand(new MIAdvancedFadeOutCommand); }},
      {"MISilenceCommand", [] { return MadeCommand(new MISilenceCommand); }},
      {"MIInsertSilenceCommand", [] { return MadeCommand(new MIInsertSilenceCommand); }},
      {"MIResampleCommand", [] { return MadeCommand(new MIResampleCommand); }},
      {"MIDirtyResamplerCommand", [] { return MadeCommand(new MIDirtyResamplerCommand); }},
      {"MITimeStretchCommand", [] { return MadeCommand(new MITimeStretchCommand); }},
      {"MIFreezeCommand", [] { return MadeCommand(new MIFreezeCommand); }},
      {"MIFreezeLowLevelCommand", [] { return MadeCommand(new MIFreezeLowLevelCommand); }},
      {"MIUnFreezeLowLevelCommand", [] { return MadeCommand(new MIUnFreezeLowLevelCommand); }},
      {"MIUnfreezeCommand", [] { return MadeCommand(new MIUnfreezeCommand(nullptr)); }},
      {"MIMergeCommand", [] { return MadeCommand(new MIMergeCommand); }},
  };
  return cases;
}

class MIProcessCommandArchiveTest : public ::testing::Test {
protected:
  // Reading a record needs the classes registered first. The test framework makes a new fixture
  // for each test, so this call is repeated within one process and has to tolerate that.
  MIProcessCommandArchiveTest() { MIRegisterProcessCommandClasses(); }
};

// Each case goes make, write, read, write again, and the two byte strings must be equal. Comparing
// bytes covers fields that have no accessor to check them with.
TEST_F(MIProcessCommandArchiveTest, EveryRecordReadsBackIntoItsClassAndTheSameBytes) {
  for (const ProcessRecordCase& c : ProcessCases()) {
    SCOPED_TRACE(c.className);
    const VostObjCPtr<MICommand> command = c.make();
    // An ASSERT inside this loop leaves the whole test, so the cases after a failing one are not
    // run; the EXPECT lines let them continue.
    ASSERT_EQ(command->archClassName(), c.className);
    // Zero is the answer that means no id here. A class missing from both the table and the
    // registration is caught at this line, before its record is looked at.
    EXPECT_NE(DivirizArchiveHandler::GetApplicationClassID(c.className), 0u);
    const std::vector<uint8_t> bytes = InterfaceTreeBytes(command.get());
    // An empty record would leave nothing to read back, so the case stops here.
    ASSERT_FALSE(bytes.empty());
    std::string reason;
    const VostObjCPtr<VostObjCArchivable> read = ReadCommandRecord(bytes, &reason);
    ASSERT_TRUE(read) << reason;
    // The reader chooses the class from the record itself. Two commands registered under one id
    // would read back as the wrong class and fail here.
    EXPECT_EQ(read->archClassName(), c.className);
    const std::vector<uint8_t> again = InterfaceTreeBytes(read.get());
    // Compared with == inside EXPECT_TRUE so that a failure prints the first difference instead of
    // two complete byte vectors.
    EXPECT_TRUE(again == bytes) << FirstDifference(again, bytes);
  }
}

TEST_F(MIProcessCommandArchiveTest, ADroppedLibraryElementKeepsItsPathChildrenAndPosition) {
  const VostObjCPtr<MICommand> command = LibraryDrop();
  std::string reason;
  const VostObjCPtr<VostObjCArchivable> read = ReadCommandRecord(InterfaceTreeBytes(command.get()), &reason);
  ASSERT_TRUE(read) << reason;
  // The reader answers the general archivable type, so the cast is what gives access to the
  // position and elements. The pointer is borrowed from read, which must outlive it.
  auto* drop = dynamic_cast<MICreateClipsFromLibraryElementsCommand*>(read.get());
  ASSERT_NE(drop, nullptr);
  EXPECT_EQ(drop->firstPosition(), (MIPoint{96000, 40}));
  // One element, not three: the files inside the folder must not come back as dropped elements in
  // their own right.
  ASSERT_EQ(drop->elements().size(), 1u);
  const MILibraryElement* folder = drop->elements()[0].get();
  EXPECT_EQ(folder->path(), "/media/takes");
  ASSERT_EQ(folder->children().size(), 2u);
  // The second child is the one checked, so a change in the order of the children is noticed as
  // well as a lost one.
  EXPECT_EQ(folder->children()[1]->path(), "/media/takes/two.wav");
  // The parent link must point at the folder that was just read, not at the one the original
  // command was built from.
  EXPECT_EQ(folder->children()[1]->parent(), folder);
  EXPECT_EQ(drop->getNbSubCommands(), 0);
  // A composite with no sub-commands of its own does nothing and answers done.
  EXPECT_EQ(command->_doIt(), kMICommandDone);
}

}  // namespace
