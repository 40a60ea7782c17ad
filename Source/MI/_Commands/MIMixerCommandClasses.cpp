// The archive registrations of the mixer, routing, mute, solo, collapse and rename
// commands: the classes the application's table names keep their ids there; the mixer
// command and the DJ switch, which it does not name, take ids after its end.

#include <mutex>

#include "Source/MI/Model/MIModelClassRegistration.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/_Commands/MICollapseCommands.h"
#include "Source/MI/_Commands/MIMixerCommands.h"
#include "Source/MI/_Commands/MIMuteCommands.h"
#include "Source/Vost/Archive/DivirizArchiveHandler.h"

void MIRegisterMixerCommandClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    MIRegisterModelObjectClasses();
    DivirizRegisterAppendedObjCClass<MIMixerCommand>("MIMixerCommand", kMIMixerCommandClassID);
    DivirizRegisterAppendedObjCClass<MIDJSwitchCommand>("MIDJSwitchCommand", kMIDJSwitchCommandClassID);
    DivirizRegisterObjCClass<MIChangeVAOCommand>("MIChangeVAOCommand");
    DivirizRegisterObjCClass<MIMuteCommand>("MIMuteCommand");
    DivirizRegisterObjCClass<MIUnMuteCommand>("MIUnMuteCommand");
    DivirizRegisterObjCClass<MISoloCommand>("MISoloCommand");
    DivirizRegisterObjCClass<MIAllOnCommand>("MIAllOnCommand");
    DivirizRegisterObjCClass<MICollapseCommand>("MICollapseCommand");
    DivirizRegisterObjCClass<MIExpandCommand>("MIExpandCommand");
    DivirizRegisterObjCClass<MISingleCollapseCommand>("MISingleCollapseCommand");
    DivirizRegisterObjCClass<MISingleExpandCommand>("MISingleExpandCommand");
    DivirizRegisterObjCClass<MIRenameCommand>("MIRenameCommand");
  });
}
