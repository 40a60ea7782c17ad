#include "Source/Vost/Archive/DivirizArchiveHandler.h"

#include <array>

#include "Source/Vost/Archive/VostArchiveClassTable.h"

namespace {

// Part of the file format: the table only grows at its end.
constexpr std::array<const char*, 87> kApplicationClassNames = {
    "MIAllOnCommand",
    "MIAudioProcessingCommand",
    "MIChangeVAOCommand",
    "MICommand",
    "MIConfigureTransitionCommand",
    "MIConfigureTransitionLowLevelCommand",
    "MICopyCommand",
    "MICreateAudioProcessorCommand",
    "MICreateDeleteMarkerCommand",
    "MICreateVideoProcessorCommand",
    "MICreateWSObjsFromFilesCommand",
    "MICreateWSObjFromFileCommand",
    "MICreateMoveWSObjFromFileCommand",
    "MICreateContainerCommand",
    "MICreatePictFromFrameCommand",
    "MICropCommand",
    "MICutCommand",
    "MIDeleteCommand",
    "MIDeleteLowLevelCommand",
    "MIDocumentModel",
    "MIDCAdjustCommand",
    "MIDirtyResamplerCommand",
    "MIEncloseSelectionCommand",
    "MIFadeInCommand",
    "MIFadeVideoCommand",
    "MIFadeVideoLowLevelCommand",
    "MIFreezeCommand",
    "MIFreezeLowLevelCommand",
    "MIFadeOutCommand",
    "MIDuplicateCommand",
    "MIDuplicateManyCommand",
    "MIGainCommand",
    "MIInsertLowLevelCommand",
    "MIInvertPhaseCommand",
    "MILoopsmoothCommand",
    "MIMarker",
    "MIMergeCommand",
    "MIMoveCommand",
    "MIMoveMarkerCommand",
    "MIMuteCommand",
    "MINormalizeCommand",
    "MIObject",
    "MIObjectPositionCombo",
    "MIObjectMemento",
    "MIOverviewSavedView",
    "MIPasteLowLevelCommand",
    "MIPasteCommand",
    "MIRepositionLockedObjectsCommand",
    "MIResampleCommand",
    "MIResizeCommand",
    "MIReverseCommand",
    "MIShrinkToFitCommand",
    "MISilenceCommand",
    "MISingleMoveCommand",
    "MISoloCommand",
    "MISplitCommand",
    "MISplitLowLevelCommand",
    "MISwapChannelsCommand",
    "MITimeStretchCommand",
    "MITrimCommand",
    "MIUnfreezeCommand",
    "MIUnFreezeLowLevelCommand",
    "MIUnMuteCommand",
    "MIWSSelection",
    "MICreateAudioClipsFromRecordedTakesCommand",
    "MILibraryElement",
    "MITimeStretchVideoCommand",
    "MIReverseVideoCommand",
    "MICreateClipsFromLibraryElementsCommand",
    "MISilenceVideoCommand",
    "MIInsertSilenceCommand",
    "MIMacroCommand",
    "MIConfigureVideoEffectCommand",
    "MIConfigureVideoEffectLowLevelCommand",
    "MIRenameCommand",
    "MIDeleteContainerCommand",
    "MICreateWSObjsFromFileCommand",
    "MILockToTimelineCommand",
    "MICollapseCommand",
    "MIExpandCommand",
    "MISingleCollapseCommand",
    "MISingleExpandCommand",
    "MIAdvancedFadeInCommand",
    "MIAdvancedFadeOutCommand",
    "MICreateClipFromSelectionCommand",
    "MIEditTextCommand",
    "MICreateTextClipCommand",
};

}  // namespace

uint32_t DivirizArchiveHandler::GetApplicationClassID(std::string_view className) {
  for (size_t i = 0; i < kApplicationClassNames.size(); ++i) {
    if (className == kApplicationClassNames[i])
      return kDivirizFirstClassID + static_cast<uint32_t>(i);
  }
  return 0;
}

const char* DivirizArchiveHandler::GetApplicationClassName(uint32_t id) {
  if (id < kDivirizFirstClassID || id - kDivirizFirstClassID >= kApplicationClassNames.size())
    return nullptr;
  return kApplicationClassNames[id - kDivirizFirstClassID];
}

bool DivirizArchiveHandler::RegisterObjCClass(std::string_view className,
                                              VostObjCFactory factory) {
  const uint32_t id = GetApplicationClassID(className);
  if (id == 0)
    return false;
  VostRegisterObjCFactory(id, factory);
  return true;
}

const char* DivirizArchiveHandler::GetNameFromClassID(unsigned long id) const {
  if (id == 0)
    return "NULL type";
  if (id > UINT32_MAX)
    return "UNKNOWN classID";
  const auto id32 = static_cast<uint32_t>(id);
  if (const char* name = VostBaseCPPClassName(id32))
    return name;
  if (const char* name = VostBaseObjCClassName(id32))
    return name;
  if (const char* name = GetApplicationClassName(id32))
    return name;
  return "UNKNOWN classID";
}

unsigned long DivirizArchiveHandler::GetCPPClassID(const VostArchivable* object) {
  return VostArchiveHandler::GetCPPClassID(object);
}

unsigned long DivirizArchiveHandler::GetObjCClassID(const VostObjCArchivable* object) {
  const uint32_t id = GetApplicationClassID(GetObjCObjectClassName(object));
  return id != 0 ? id : VostArchiveHandler::GetObjCClassID(object);
}

VostObjCArchivable* DivirizArchiveHandler::CreateObjCObject(unsigned long id) {
  if (VostObjCArchivable* made = VostArchiveHandler::CreateObjCObject(id))
    return made;
  if (id > UINT32_MAX || GetApplicationClassName(static_cast<uint32_t>(id)) == nullptr)
    return nullptr;
  const VostObjCFactory factory = VostFindObjCFactory(static_cast<uint32_t>(id));
  return factory == nullptr ? nullptr : InitObjCObject(factory());
}
