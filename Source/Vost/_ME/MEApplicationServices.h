#pragma once
// What the engine asks of the application: installed once at start-up, before any document
// exists (TVostMediaEngine::SetApplicationServices). The engine never owns it.
//
// Only the complaint about a missing plug-in is needed by the document tree so far; the
// application's preferences (default transition, still-clip duration, external files)
// join this interface with the objects that read them.

#include <string>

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

  // A warning alert with one "OK" button.
  virtual void ShowWarning(const std::string& text) { (void)text; }
  // Lets the user choose one file, in an open panel with the title, in place of a file
  // that is missing. An empty answer leaves the file missing; a cancel throws a
  // ZzExceptionCancel (as a pointer), which ends the document's read.
  virtual std::string LocateMissingFile(const std::string& title) {
    (void)title;
    return {};
  }
};
