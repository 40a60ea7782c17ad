#include "Source/MI/_Commands/MIVideoCommandClasses.h"

#include <mutex>

#include "Source/MI/_Commands/MICommandRecords.h"
#include "Source/MI/_Commands/MITextClipCommands.h"
#include "Source/MI/_Commands/MIVideoEffectCommands.h"

void MIRegisterVideoCommandClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    using mi_records::RegisterCommandClass;
    RegisterCommandClass<MIConfigureTransitionCommand>("MIConfigureTransitionCommand");
    RegisterCommandClass<MIConfigureTransitionLowLevelCommand>("MIConfigureTransitionLowLevelCommand");
    RegisterCommandClass<MIConfigureVideoEffectCommand>("MIConfigureVideoEffectCommand");
    RegisterCommandClass<MIConfigureVideoEffectLowLevelCommand>("MIConfigureVideoEffectLowLevelCommand");
    RegisterCommandClass<MICreateVideoProcessorCommand>("MICreateVideoProcessorCommand");
    RegisterCommandClass<MICreateTextClipCommand>("MICreateTextClipCommand");
    RegisterCommandClass<MIEditTextCommand>("MIEditTextCommand");
  });
}
