/*
 * Gathers the class registrations of the processing commands behind one entry point. The edit
 * command classes go in first, then the classes listed here, and last the processing family,
 * freeze and render, and merge groups, each through its own function. Classes are paired with
 * their names as string literals, so a renamed type and its string have to be kept in step by
 * hand.
 */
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

// Callers arriving during the first run wait until the whole list is entered. If a registration
// throws, the flag stays unset and the next call starts the list again from the top.
void MIRegisterProcessCommandClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    MIRegisterEditCommandClasses();
    DivirizRegisterObjCClass<MICreateDeleteMarkerCommand>("MICreateDeleteMarkerCommand");
    DivirizRegisterObjCClass<MIMoveMarkerCommand>("MIMoveMarkerCommand");
    DivirizRegisterObjCClass<MILibraryElement>("MILibraryElement");
    DivirizRegisterObjCClass<MICreateClipsFromLibraryElementsCommand>("MICreateClipsFromLibraryElementsCommand");
    DivirizRegisterObjCClass<MIAudioProcessingCommand>("MIAudioProcessingCommand");
    DivirizRegisterObjCClass<MIEncloseSelectionCommand>("MIEncloseSelectionCommand");
    DivirizRegisterObjCClass<MICreateContainerCommand>("MICreateContainerCommand");
    DivirizRegisterObjCClass<MICreateAudioProcessorCommand>("MICreateAudioProcessorCommand");
    DivirizRegisterObjCClass<MICreateAudioClipsFromRecordedTakesCommand>("MICreateAudioClipsFromRecordedTakesCommand");
    DivirizRegisterObjCClass<MICreateClipFromSelectionCommand>("MICreateClipFromSelectionCommand");
    // Unlike its neighbours, this class passes its id explicitly, through the call for appended
    // classes.
    DivirizRegisterAppendedObjCClass<MICreateAudioClipFromChunkCommand>("MICreateAudioClipFromChunkCommand",
                                                                        kMICreateAudioClipFromChunkCommandClassID);
    MIRegisterProcessingFamilyClasses();
    MIRegisterFreezeRenderClasses();
    MIRegisterMergeClasses();
  });
}
