#include "Source/MI/_Commands/MIProcessCommandClasses.h"

#include <mutex>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/_Commands/MIAudioProcessingCommand.h"
#include "Source/MI/_Commands/MIDeleteCommands.h"
#include "Source/MI/_Commands/MIClipCreationCommands.h"
#include "Source/MI/_Commands/MIEditSupport.h"
#include "Source/MI/_Commands/MIGroupingCommands.h"
#include "Source/MI/_Commands/MILibraryElements.h"
#include "Source/MI/_Commands/MIMarkerCommands.h"
#include "Source/MI/_Commands/MIProcessingFamily.h"
#include "Source/MI/_Commands/MIFreezeRender.h"
#include "Source/MI/_Commands/MIMergeCommand.h"
#include "Source/Vost/Archive/DivirizArchiveHandler.h"

namespace {

template <class T>
void Register(const char* name) {
  DivirizArchiveHandler::RegisterObjCClass(name, []() -> VostObjCArchivable* { return new T; });
}

}  // namespace

void MIRegisterProcessCommandClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    MIRegisterEditCommandClasses();
    Register<MICreateDeleteMarkerCommand>("MICreateDeleteMarkerCommand");
    Register<MIMoveMarkerCommand>("MIMoveMarkerCommand");
    Register<MILibraryElement>("MILibraryElement");
    Register<MICreateClipsFromLibraryElementsCommand>("MICreateClipsFromLibraryElementsCommand");
    Register<MIAudioProcessingCommand>("MIAudioProcessingCommand");
    Register<MIEncloseSelectionCommand>("MIEncloseSelectionCommand");
    Register<MICreateContainerCommand>("MICreateContainerCommand");
    Register<MICreateAudioProcessorCommand>("MICreateAudioProcessorCommand");
    Register<MICreateAudioClipsFromRecordedTakesCommand>("MICreateAudioClipsFromRecordedTakesCommand");
    Register<MICreateClipFromSelectionCommand>("MICreateClipFromSelectionCommand");
    DivirizArchiveHandler::RegisterAppendedObjCClass(
        "MICreateAudioClipFromChunkCommand", kMICreateAudioClipFromChunkCommandClassID,
        []() -> VostObjCArchivable* { return new MICreateAudioClipFromChunkCommand; });
    MIRegisterProcessingFamilyClasses();
    MIRegisterFreezeRenderClasses();
    MIRegisterMergeClasses();
  });
}
