#pragma once
// What the engine asks of the application: installed once at start-up, before any document
// exists (TVostMediaEngine::SetApplicationServices). The engine never owns it.
//
// Only the complaint about a missing plug-in is needed by the document tree so far; the
// application's preferences (default transition, still-clip duration, external files)
// join this interface with the objects that read them.

#include "Source/QUEX/QUEXHostServices.h"
#include "Zz/ZzBroadcaster.h"

// Also the broadcaster of the engine's synchronisation tick (1976, every 50 ms, delivered
// on the engine's synchronisation thread).
class MEApplicationServices : public QUEXMissingPluginReporter, public ZzBroadcaster {
public:
  ~MEApplicationServices() override = default;
  // Tells the user that the plug-in class named by the signature is not installed; the
  // caller goes on without it.
  void ComplainAboutMissingAudioPlugin(VQUEXPluginClassSig sig) override = 0;
};
