/*
 * Registers the archive classes of the video, text clip and still clip commands, and installs the
 * video processing factories, once per process. Nothing here runs at load time, so the function
 * has to be called before an archive holding these commands is read.
 */
#include "Source/MI/_Commands/MIVideoCommandClasses.h"

#include <mutex>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/_Commands/MICommandRecords.h"
#include "Source/MI/_Commands/MIDeleteCommands.h"
#include "Source/MI/_Commands/MIStillClipCommand.h"
#include "Source/MI/_Commands/MITextClipCommands.h"
#include "Source/MI/_Commands/MIVideoEffectCommands.h"
#include "Source/MI/_Commands/MIVideoProcessingCommands.h"

void MIRegisterVideoCommandClasses() {
  static std::once_flag once;
  // Later calls do nothing, and a call made on another thread meanwhile waits until the table is
  // complete.
  std::call_once(once, [] {
    using mi_records::RegisterCommandClass;
    // Each name must match what the class returns from archClassName, as with MIEditTextCommand;
    // no ids are passed here.
    RegisterCommandClass<MIConfigureTransitionCommand>("MIConfigureTransitionCommand");
    RegisterCommandClass<MIConfigureTransitionLowLevelCommand>("MIConfigureTransitionLowLevelCommand");
    RegisterCommandClass<MIConfigureVideoEffectCommand>("MIConfigureVideoEffectCommand");
    RegisterCommandClass<MIConfigureVideoEffectLowLevelCommand>("MIConfigureVideoEffectLowLevelCommand");
    RegisterCommandClass<MICreateVideoProcessorCommand>("MICreateVideoProcessorCommand");
    RegisterCommandClass<MICreateTextClipCommand>("MICreateTextClipCommand");
    RegisterCommandClass<MIEditTextCommand>("MIEditTextCommand");
    RegisterCommandClass<MICreatePictFromFrameCommand>("MICreatePictFromFrameCommand");
    RegisterCommandClass<MIFadeVideoCommand>("MIFadeVideoCommand");
    RegisterCommandClass<MIFadeVideoLowLevelCommand>("MIFadeVideoLowLevelCommand");
    RegisterCommandClass<MIReverseVideoCommand>("MIReverseVideoCommand");
    RegisterCommandClass<MISilenceVideoCommand>("MISilenceVideoCommand");
    RegisterCommandClass<MITimeStretchVideoCommand>("MITimeStretchVideoCommand");
    // The processing commands of the audio side make these for the video clips they meet.
    MIInstallVideoProcessingFactories();
  });
}
