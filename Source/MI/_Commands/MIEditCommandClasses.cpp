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

namespace {

template <class T>
void Register(const char* name) {
  DivirizArchiveHandler::RegisterObjCClass(name, []() -> VostObjCArchivable* { return new T; });
}

}  // namespace

void MIRegisterEditCommandClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    MIRegisterModelObjectClasses();
    Register<MIInsertLowLevelCommand>("MIInsertLowLevelCommand");
    Register<MIDeleteLowLevelCommand>("MIDeleteLowLevelCommand");
    Register<MIDeleteCommand>("MIDeleteCommand");
    Register<MIDeleteContainerCommand>("MIDeleteContainerCommand");
    Register<MICutCommand>("MICutCommand");
    Register<MICropCommand>("MICropCommand");
    Register<MICopyCommand>("MICopyCommand");
    Register<MIPasteCommand>("MIPasteCommand");
    Register<MIPasteLowLevelCommand>("MIPasteLowLevelCommand");
    Register<MIDuplicateManyCommand>("MIDuplicateManyCommand");
    Register<MIDuplicateCommand>("MIDuplicateCommand");
    Register<MISplitCommand>("MISplitCommand");
    Register<MISplitLowLevelCommand>("MISplitLowLevelCommand");
  });
}
