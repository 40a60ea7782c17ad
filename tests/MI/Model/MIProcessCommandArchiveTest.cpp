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

using namespace mi_test;

namespace {

struct RecordCase {
  const char* className;
  std::function<VostObjCPtr<MICommand>()> make;
};

template <class T>
VostObjCPtr<MICommand> Made(T* command) {
  return VostObjCPtr<MICommand>::Adopt(command);
}

// Reading these records marks the command as changing the audio hierarchy, so the written
// command says it already.
template <class T>
VostObjCPtr<MICommand> ChangingAudio(T* command) {
  command->modifiedAudioHierarchy();
  return Made(command);
}

VostObjCPtr<MICommand> LibraryDrop() {
  auto folder = MILibraryElement::initWithPath("/media/takes");
  folder->addChild(MILibraryElement::initWithPath("/media/takes/one.wav").get());
  folder->addChild(MILibraryElement::initWithPath("/media/takes/two.wav").get());
  auto command = VostObjCPtr<MICreateClipsFromLibraryElementsCommand>::Adopt(
      new MICreateClipsFromLibraryElementsCommand({folder.get()}));
  command->setGlobalFirstPosition({96000, 40});
  return VostObjCPtr<MICommand>::Retain(command.get());
}

VostObjCPtr<MICommand> Processor() {
  auto command = VostObjCPtr<MICreateAudioProcessorCommand>::Adopt(new MICreateAudioProcessorCommand(nullptr, nullptr));
  command->setSet(0, 2, "Echo");
  return VostObjCPtr<MICommand>::Retain(command.get());
}

const std::vector<RecordCase>& Cases() {
  static const std::vector<RecordCase> cases = {
      {"MIEncloseSelectionCommand", [] { return Made(new MIEncloseSelectionCommand(nullptr)); }},
      {"MICreateContainerCommand", [] { return Made(new MICreateContainerCommand(nullptr)); }},
      {"MICreateAudioProcessorCommand", Processor},
      {"MIAudioProcessingCommand", [] { return ChangingAudio(new MIAudioProcessingCommand); }},
      {"MICreateAudioClipsFromRecordedTakesCommand",
       [] { return Made(new MICreateAudioClipsFromRecordedTakesCommand(nullptr)); }},
      {"MICreateAudioClipFromChunkCommand", [] { return ChangingAudio(new MICreateAudioClipFromChunkCommand); }},
      {"MICreateClipFromSelectionCommand", [] { return Made(new MICreateClipFromSelectionCommand); }},
      {"MICreateClipsFromLibraryElementsCommand", LibraryDrop},
      {"MIGainCommand", [] { return Made(new MIGainCommand); }},
      {"MINormalizeCommand", [] { return Made(new MINormalizeCommand); }},
      {"MIDCAdjustCommand", [] { return Made(new MIDCAdjustCommand); }},
      {"MIInvertPhaseCommand", [] { return Made(new MIInvertPhaseCommand); }},
      {"MILoopsmoothCommand", [] { return Made(new MILoopsmoothCommand); }},
      {"MISwapChannelsCommand", [] { return Made(new MISwapChannelsCommand); }},
      {"MIReverseCommand", [] { return Made(new MIReverseCommand); }},
      {"MIFadeInCommand", [] { return Made(new MIFadeInCommand); }},
      {"MIFadeOutCommand", [] { return Made(new MIFadeOutCommand); }},
      {"MIAdvancedFadeInCommand", [] { return Made(new MIAdvancedFadeInCommand); }},
      {"MIAdvancedFadeOutCommand", [] { return Made(new MIAdvancedFadeOutCommand); }},
      {"MISilenceCommand", [] { return Made(new MISilenceCommand); }},
      {"MIInsertSilenceCommand", [] { return Made(new MIInsertSilenceCommand); }},
      {"MIResampleCommand", [] { return Made(new MIResampleCommand); }},
      {"MIDirtyResamplerCommand", [] { return Made(new MIDirtyResamplerCommand); }},
      {"MITimeStretchCommand", [] { return Made(new MITimeStretchCommand); }},
      {"MIFreezeCommand", [] { return Made(new MIFreezeCommand); }},
      {"MIFreezeLowLevelCommand", [] { return Made(new MIFreezeLowLevelCommand); }},
      {"MIUnFreezeLowLevelCommand", [] { return Made(new MIUnFreezeLowLevelCommand); }},
      {"MIUnfreezeCommand", [] { return Made(new MIUnfreezeCommand(nullptr)); }},
      {"MIMergeCommand", [] { return Made(new MIMergeCommand); }},
  };
  return cases;
}

VostObjCPtr<VostObjCArchivable> ReadBack(std::vector<uint8_t> bytes, std::string* reason) {
  bytes.push_back(0);  // the memory archive never uses the last byte of its block
  VostMemArchiveHandler handler(bytes.data(), bytes.size(), false);
  auto root = handler.ReadArchiveWithObjCHead(nullptr, nullptr, "MICommand");
  *reason = handler.GetFailureReason();
  return root;
}

class MIProcessCommandArchiveTest : public ::testing::Test {
protected:
  MIProcessCommandArchiveTest() { MIRegisterProcessCommandClasses(); }
};

TEST_F(MIProcessCommandArchiveTest, EveryRecordReadsBackIntoItsClassAndTheSameBytes) {
  for (const RecordCase& c : Cases()) {
    SCOPED_TRACE(c.className);
    const VostObjCPtr<MICommand> command = c.make();
    ASSERT_EQ(command->archClassName(), c.className);
    EXPECT_NE(DivirizArchiveHandler::GetApplicationClassID(c.className), 0u);
    const std::vector<uint8_t> bytes = InterfaceTreeBytes(command.get());
    ASSERT_FALSE(bytes.empty());
    std::string reason;
    const VostObjCPtr<VostObjCArchivable> read = ReadBack(bytes, &reason);
    ASSERT_TRUE(read) << reason;
    EXPECT_EQ(read->archClassName(), c.className);
    const std::vector<uint8_t> again = InterfaceTreeBytes(read.get());
    EXPECT_TRUE(again == bytes) << FirstDifference(again, bytes);
  }
}

TEST_F(MIProcessCommandArchiveTest, ADroppedLibraryElementKeepsItsPathChildrenAndPosition) {
  const VostObjCPtr<MICommand> command = LibraryDrop();
  std::string reason;
  const VostObjCPtr<VostObjCArchivable> read = ReadBack(InterfaceTreeBytes(command.get()), &reason);
  ASSERT_TRUE(read) << reason;
  auto* drop = dynamic_cast<MICreateClipsFromLibraryElementsCommand*>(read.get());
  ASSERT_NE(drop, nullptr);
  EXPECT_EQ(drop->firstPosition(), (MIPoint{96000, 40}));
  ASSERT_EQ(drop->elements().size(), 1u);
  const MILibraryElement* folder = drop->elements()[0].get();
  EXPECT_EQ(folder->path(), "/media/takes");
  ASSERT_EQ(folder->children().size(), 2u);
  EXPECT_EQ(folder->children()[1]->path(), "/media/takes/two.wav");
  EXPECT_EQ(folder->children()[1]->parent(), folder);
  EXPECT_EQ(drop->getNbSubCommands(), 0);
  // A composite with no sub-commands of its own does nothing and answers done.
  EXPECT_EQ(command->_doIt(), kMICommandDone);
}

}  // namespace
