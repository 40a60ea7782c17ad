/*
 * Maps application class names to the ids stored in archives and builds objects from those ids, on
 * top of what the base handler knows. Names are looked up in a fixed table first and then in a
 * mutex-guarded map of appended classes; the factories live in the shared class table under the
 * same ids. Writing asks for an id by class name, while reading goes from id to name to factory. A
 * class must be registered before an archive that holds it is read, since a known name without a
 * factory gives no object.
 */
#include "Source/Vost/Archive/DivirizArchiveHandler.h"

#include <array>
#include <map>
#include <mutex>
#include <string>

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

// 0x1057 - 0x1001 + 1 is 87, so adding a name without moving the last id stops the build here.
static_assert(kApplicationClassNames.size() == kDivirizLastTableClassID - kDivirizFirstClassID + 1);

// The classes given ids after the end of the table, by id; the names stay put once made.
struct AppendedClasses {
  std::mutex mutex;
  std::map<uint32_t, std::string> names;
};

// A function-local static is built on first use, so static registration objects in other source
// files can call in at any point of start-up.
AppendedClasses& TheAppendedClasses() {
  static AppendedClasses appended;
  return appended;
}

}  // namespace

uint32_t DivirizArchiveHandler::GetApplicationClassID(std::string_view className) {
  // The id is the position plus the first id: MICommand at position 3 gives 0x1004.
  for (size_t i = 0; i < kApplicationClassNames.size(); ++i) {
    if (className == kApplicationClassNames[i])
      return kDivirizFirstClassID + static_cast<uint32_t>(i);
  }
  AppendedClasses& appended = TheAppendedClasses();
  std::lock_guard lock(appended.mutex);
  for (const auto& [id, name] : appended.names) {
    if (name == className)
      return id;
  }
  return 0;
}

const char* DivirizArchiveHandler::GetApplicationClassName(uint32_t id) {
  // Both bounds are tested before the subtraction, so the index stays within 0 to 86.
  if (id >= kDivirizFirstClassID && id <= kDivirizLastTableClassID)
    return kApplicationClassNames[id - kDivirizFirstClassID];
  AppendedClasses& appended = TheAppendedClasses();
  std::lock_guard lock(appended.mutex);
  const auto found = appended.names.find(id);
  return found == appended.names.end() ? nullptr : found->second.c_str();
}

bool DivirizArchiveHandler::RegisterAppendedObjCClass(std::string_view className, uint32_t id,
                                                      VostObjCFactory factory) {
  if (id <= kDivirizLastTableClassID || className.empty())
    return false;
  // Looked up before the lock below is taken, because GetApplicationClassID locks the same
  // non-recursive mutex. A name that already has this very id passes, so a class can be registered
  // again and its factory replaced.
  const uint32_t known = GetApplicationClassID(className);
  if (known != 0 && known != id)
    return false;
  if (VostBaseObjCClassID(className) != 0)
    return false;
  {
    AppendedClasses& appended = TheAppendedClasses();
    std::lock_guard lock(appended.mutex);
    // emplace leaves an existing entry as it is, so an id taken by another name is noticed here
    // and keeps that name.
    const auto [entry, added] = appended.names.emplace(id, std::string(className));
    if (!added && entry->second != className)
      return false;
  }
  VostRegisterObjCFactory(id, factory);
  return true;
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
  // unsigned long can be wider than the 32-bit ids; without this test 0x100001001 would be cut to
  // 0x1001 and take the name of a real class.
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
  // Application names come first; value classes such as NSString are not in that table and get
  // their id from the base.
  const uint32_t id = GetApplicationClassID(GetObjCObjectClassName(object));
  return id != 0 ? id : VostArchiveHandler::GetObjCClassID(object);
}

VostObjCArchivable* DivirizArchiveHandler::CreateObjCObject(unsigned long id) {
  // Null can also mean that a value object failed to read. Its id, such as 2051, then has no
  // application name, so the next test ends the attempt.
  if (VostObjCArchivable* made = VostArchiveHandler::CreateObjCObject(id))
    return made;
  if (id > UINT32_MAX || GetApplicationClassName(static_cast<uint32_t>(id)) == nullptr)
    return nullptr;
  const VostObjCFactory factory = VostFindObjCFactory(static_cast<uint32_t>(id));
  return factory == nullptr ? nullptr : InitObjCObject(factory());
}
