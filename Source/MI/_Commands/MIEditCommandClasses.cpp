// The archive registrations of the structural edit commands: every one keeps the id the
// application's class table gives its name.

#include <mutex>

#include "Source/MI/Model/MIModelClassRegistration.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/_Commands/MIClipboardCommands.h"
#include "Source/MI/_Commands/MIDeleteCommands.h"
#include "Source/MI/_Commands/MIDuplicateCommands.h"
#include "Source/MI/_Commands/MISplitCommands.h"
#include "Source/MI/_Commands/MIEditSupport.h"
#include "Source/MI/_Commands/MILowLevelEditCommands.h"
#include "Source/Vost/Archive/DivirizArchiveHandler.h"

// Makes the edit commands known to the archive, so that a reader can create them by name. The once
// flag lets callers repeat the call: the list runs a single time, and a thread that arrives
// meanwhile waits for it to finish. Each string has to equal the class's archClassName, since that
// is the name a record is looked up by.
void MIRegisterEditCommandClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Registered along with the commands because their records refer to model objects: a split's
    // record, for one, names an MIObject.
    MIRegisterModelObjectClasses();
    DivirizRegisterObjCClass<MIInsertLowLevelCommand>("MIInsertLowLevelCommand");
    DivirizRegisterObjCClass<MIDeleteLowLevelCommand>("MIDeleteLowLevelCommand");
    DivirizRegisterObjCClass<MIDeleteCommand>("MIDeleteCommand");
    DivirizRegisterObjCClass<MIDeleteContainerCommand>("MIDeleteContainerCommand");
    DivirizRegisterObjCClass<MICutCommand>("MICutCommand");
    DivirizRegisterObjCClass<MICropCommand>("MICropCommand");
    DivirizRegisterObjCClass<MICopyCommand>("MICopyCommand");
    DivirizRegisterObjCClass<MIPasteCommand>("MIPasteCommand");
    DivirizRegisterObjCClass<MIPasteLowLevelCommand>("MIPasteLowLevelCommand");
    DivirizRegisterObjCClass<MIDuplicateManyCommand>("MIDuplicateManyCommand");
    DivirizRegisterObjCClass<MIDuplicateCommand>("MIDuplicateCommand");
    DivirizRegisterObjCClass<MISplitCommand>("MISplitCommand");
    DivirizRegisterObjCClass<MISplitLowLevelCommand>("MISplitLowLevelCommand");
  });
}
