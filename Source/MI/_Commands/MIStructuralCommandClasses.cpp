// The archive classes of the move, resize, lock, transition and import commands. Classes
// that the application's table names keep its ids; the others take ids after it.

#include "Source/MI/_Commands/MIStructuralCommandClasses.h"

#include <mutex>

#include "Source/MI/_Commands/MICommandRecords.h"
#include "Source/MI/_Commands/MICreateFromFileCommands.h"
#include "Source/MI/_Commands/MILockCommands.h"
#include "Source/MI/_Commands/MIMoveCommands.h"
#include "Source/MI/_Commands/MIResizeCommands.h"
#include "Source/MI/_Commands/MIUpdateVideoTransitionsCommand.h"

void MIRegisterStructuralCommandClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    using mi_records::RegisterCommandClass;
    RegisterCommandClass<MISingleMoveCommand>("MISingleMoveCommand");
    RegisterCommandClass<MIMoveCommand>("MIMoveCommand");
    RegisterCommandClass<MIRepositionLockedObjectsCommand>("MIRepositionLockedObjectsCommand");
    RegisterCommandClass<MIResizeCommand>("MIResizeCommand");
    RegisterCommandClass<MITrimCommand>("MITrimCommand");
    RegisterCommandClass<MIShrinkToFitCommand>("MIShrinkToFitCommand");
    RegisterCommandClass<MILockToTimelineCommand>("MILockToTimelineCommand");
    RegisterCommandClass<MICreateWSObjsFromFilesCommand>("MICreateWSObjsFromFilesCommand");
    RegisterCommandClass<MICreateWSObjsFromFileCommand>("MICreateWSObjsFromFileCommand");
    RegisterCommandClass<MICreateWSObjFromFileCommand>("MICreateWSObjFromFileCommand");
    RegisterCommandClass<MICreateMoveWSObjFromFileCommand>("MICreateMoveWSObjFromFileCommand");
    RegisterCommandClass<MIShiftEverythingUpCommand>("MIShiftEverythingUpCommand", kMIShiftEverythingUpCommandID);
    RegisterCommandClass<MIShiftObjectUpCommand>("MIShiftObjectUpCommand", kMIShiftObjectUpCommandID);
    RegisterCommandClass<MIUnlockToTimelineCommand>("MIUnlockToTimelineCommand", kMIUnlockToTimelineCommandID);
    RegisterCommandClass<MIUpdateVideoTransitionsCommand>("MIUpdateVideoTransitionsCommand",
                                                          kMIUpdateVideoTransitionsCommandID);
  });
}

namespace {

// Linking any of these commands links this file, whose classes then read back without a
// call from the application.
const bool gRegistered = [] {
  MIRegisterStructuralCommandClasses();
  return true;
}();

}  // namespace
