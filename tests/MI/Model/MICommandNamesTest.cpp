// The names the Edit menu's Undo and Redo items and the progress dialog show: every command
// class the archive knows names itself as a user reads it, never by its class name, and the
// classes with a settled name use it.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/_Commands/MICommand.h"
#include "Source/MI/_Commands/MILibraryElements.h"
#include "Source/Vost/Archive/DivirizArchiveHandler.h"
#include "Source/Vost/Archive/VostArchiveClassTable.h"

namespace {

// The protocol's own classes: a concrete command never reports their names, which stay
// their class names.
bool IsProtocolBase(const std::string& className) {
  return className == "MICommand" || className == "MIMacroCommand";
}

// Every command class of the archive's class table (and the classes appended after it)
// with the name a command of it reports when it is made as the archive makes it.
std::map<std::string, std::string> NamesOfEveryCommandClass() {
  MIRegisterModelClasses();
  std::map<std::string, std::string> names;
  for (uint32_t id = kDivirizFirstClassID; id < kDivirizFirstClassID + 0x1000; ++id) {
    const char* className = DivirizArchiveHandler::GetApplicationClassName(id);
    if (className == nullptr || !std::regex_match(className, std::regex("MI.*Command")) ||
        IsProtocolBase(className))
      continue;
    const VostObjCFactory factory = VostFindObjCFactory(id);
    if (factory == nullptr) {
      ADD_FAILURE() << className << " has no factory";
      continue;
    }
    auto object = VostObjCPtr<VostObjCArchivable>::Adopt(factory());
    const auto* command = dynamic_cast<const MICommand*>(object.get());
    if (command == nullptr) {
      ADD_FAILURE() << className << " is not a command";
      continue;
    }
    names[className] = command->commandName();
  }
  return names;
}

TEST(MICommandNames, EveryCommandClassHasTheNameAUserReads) {
  const std::map<std::string, std::string> names = NamesOfEveryCommandClass();
  // The table holds far more than a handful: a broken walk must not pass by finding none.
  ASSERT_GT(names.size(), 60u);
  for (const auto& [className, name] : names) {
    EXPECT_FALSE(name.empty()) << className;
    EXPECT_FALSE(std::regex_search(name, std::regex("MI[A-Za-z]*Command"))) << className << " is named " << name;
    EXPECT_EQ(name.find_first_of("\t\n"), std::string::npos) << className;
  }

  // The names settled for the commands; the ones a user runs first.
  const std::map<std::string, std::string> expected = {
      {"MIAdvancedFadeInCommand", "Advanced Fade In"},
      {"MIAdvancedFadeOutCommand", "Advanced Fade Out"},
      {"MIAllOnCommand", "All On"},
      {"MIChangeVAOCommand", "Change Internal Audio Routing"},
      {"MIConfigureTransitionCommand", "Configure Video Transition"},
      {"MIConfigureTransitionLowLevelCommand", "Configure Video Transition Low Level"},
      {"MIConfigureVideoEffectCommand", "Configure Video Effect"},
      {"MIConfigureVideoEffectLowLevelCommand", "Configure Video Effect Low Level"},
      {"MICreateAudioClipsFromRecordedTakesCommand", "Create Audio Clips From Capture"},
      {"MICreateClipFromSelectionCommand", "Create Clip From Selection"},
      {"MICreateClipsFromLibraryElementsCommand", "Create Clips"},
      {"MICreateContainerCommand", "Create Group"},
      {"MICreatePictFromFrameCommand", "Create Still Clip"},
      {"MICreateTextClipCommand", "Create Text Clip"},
      {"MICreateWSObjFromFileCommand", "Create Clip"},
      {"MICreateWSObjsFromFileCommand", "Create Clip"},
      {"MICreateWSObjsFromFilesCommand", "Create Clips"},
      {"MICropCommand", "Crop"},
      {"MICutCommand", "Cut"},
      {"MIDCAdjustCommand", "DC Adjust"},
      {"MIDJSwitchCommand", "DJ Switch"},
      {"MIDeleteCommand", "Delete"},
      {"MIDeleteContainerCommand", "Delete Container"},
      {"MIDirtyResamplerCommand", "Resample"},
      {"MIDuplicateCommand", "Duplicate"},
      {"MIDuplicateManyCommand", "Duplicate Many"},
      {"MIEditTextCommand", "Edit Text Clip"},
      {"MIEncloseSelectionCommand", "EncloseSelection"},
      {"MIFadeInCommand", "fadeIn"},
      {"MIFadeOutCommand", "fadeOut"},
      {"MIFadeVideoCommand", "FadeVideo"},
      {"MIFadeVideoLowLevelCommand", "FadeVideoLowLevel"},
      {"MIFreezeLowLevelCommand", "Freeze Selection (Low Level)"},
      {"MIGainCommand", "Gain"},
      {"MIInsertSilenceCommand", "Insert Silence"},
      {"MIInvertPhaseCommand", "Invert Phase"},
      {"MILockToTimelineCommand", "Lock To Timeline"},
      {"MILoopsmoothCommand", "Loop Smoothing"},
      {"MIMergeCommand", "Merge"},
      {"MIMoveCommand", "Move"},
      {"MIMoveMarkerCommand", "Move Marker"},
      {"MIMuteCommand", "Mute"},
      {"MINormalizeCommand", "Normalize"},
      {"MIPasteCommand", "Paste"},
      {"MIRenameCommand", "Rename"},
      {"MIRepositionLockedObjectsCommand", "Reposition locked objects"},
      {"MIResampleCommand", "Resample"},
      {"MIResizeCommand", "Resize"},
      {"MIReverseCommand", "Reverse"},
      {"MIReverseVideoCommand", "ReverseVideo"},
      {"MIShrinkToFitCommand", "Shrink To Fit"},
      {"MISilenceCommand", "Silence"},
      {"MISilenceVideoCommand", "SilenceVideo"},
      {"MISingleCollapseCommand", "Collapse"},
      {"MISingleExpandCommand", "Expand"},
      {"MISingleMoveCommand", "SingleMove"},
      {"MISoloCommand", "Solo"},
      {"MISplitCommand", "Split"},
      {"MISwapChannelsCommand", "Swap Channels"},
      {"MITimeStretchCommand", "Time Stretch"},
      {"MITimeStretchVideoCommand", "TimeStretchVideo"},
      {"MITrimCommand", "Trim"},
      {"MIUnFreezeLowLevelCommand", "UnFreeze Selection (Low Level)"},
      {"MIUnMuteCommand", "Un-Mute"},
      {"MIUnfreezeCommand", "Restore rendered objects"},
      {"MIUnlockToTimelineCommand", "Unlock From Timeline"},
  };
  for (const auto& [className, name] : expected) {
    const auto found = names.find(className);
    if (found == names.end()) {
      ADD_FAILURE() << className << " is not among the command classes";
      continue;
    }
    EXPECT_EQ(found->second, name) << className;
  }
}

// A command made by the constructor the code uses, not only by the archive's: the dropped
// elements' composite names itself as the one read from an archive does.
TEST(MICommandNames, ACommandMadeFromItsDataHasTheNameOfOneReadFromAnArchive) {
  const auto element = MILibraryElement::initWithPath("/media/tone.wav");
  for (const std::vector<MILibraryElement*>& elements :
       {std::vector<MILibraryElement*>{}, std::vector<MILibraryElement*>{element.get()}}) {
    auto command = VostObjCPtr<MICreateClipsFromLibraryElementsCommand>::Adopt(
        new MICreateClipsFromLibraryElementsCommand(elements));
    EXPECT_EQ(command->elements().size(), elements.size());
    EXPECT_EQ(command->commandName(), "Create Clips") << elements.size() << " elements";
  }
}

}  // namespace
