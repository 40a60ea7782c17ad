#pragma once
// The application's shell around the engine: what main() builds once the application
// object exists. It owns every object start-up installs, the menus and the first window,
// registers the application's key commands, and runs start-up and shut-down (each once).
// The first window is the starting point: it shows while no document is open.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "App/MIStartup.h"
#include "Source/MI/Model/MIObjCProxyListener.h"
#include "Source/Vost/_ME/MEApplicationServices.h"

class MIActionRegistry;
class MIMenuActions;
class MIDivirizDocument;
class MIDocumentController;
class MIShellServices;
struct MIShellWindowHooks;
class MIQUEXObjectAccess;
class MIQtDialogPresenter;
class MIShellApplication;
class OfflineAudioProcessorDialogs;
class QMainWindow;
class QObject;
class QUEXPluginViewFactory;
class MIMainThreadBridge;
class MIModalRun;
class MISyncTickHandler;
class MITransportActions;
class MIThumbnailService;
class MINewDocumentPreferences;
class MIStartingPoint;
class MIStartingPointHost;

// The engine's way back into the application.
class MIApplicationServices final : public MEApplicationServices {
 public:
  explicit MIApplicationServices(void* applicationController);

  // The current document's package folder; empty while none is open.
  std::function<std::string()> currentProjectFolderPath;

  std::string GetCurrentProjectFolderPath() const override;
  // Asks the user with an open panel; a cancel ends the read that asked.
  std::string LocateMissingFile(const std::string& title) override;
};

// The offline processors' settings dialogs: insert silence asks for its duration; the
// others, whose windows do not exist yet, answer as if the user cancelled, so no
// destructive processing runs unasked.
class MIShellOfflineDialogs;

class MIApplicationShell {
 public:
  MIApplicationShell(MIShellApplication& app, MIEngineFacade& engine, MIStartupPreferences& preferences);
  // Shuts down if start-up ran and shut-down did not.
  ~MIApplicationShell();
  MIApplicationShell(const MIApplicationShell&) = delete;
  MIApplicationShell& operator=(const MIApplicationShell&) = delete;

  MIStartupResult startUp(const std::string& userCommandsLogPath);
  // Opens the packages named on the command line (the desktop entry passes one); the first
  // window shows when none opened.
  // A name that is not a package ("*.ZOK" or a folder) names a sound or movie file, imported
  // into the document opened before it.
  void openCommandLineDocuments(const std::vector<std::string>& paths);
  // Imports the files into the current document as clips at its timeline's place for new
  // objects (time 0 at the top without a timeline), one undoable command; false when there
  // is no document, no file or the command failed.
  bool importFiles(const std::vector<std::string>& paths);
  // What File > Import... asks the user for; tests replace it. Empty: cancelled.
  std::function<std::vector<std::string>()> chooseImportFiles;
  void shutDown();

  MIActionRegistry& actions() { return *fActions; }
  MIMenuActions& menuActions() { return *fMenuActions; }
  QMainWindow& window() { return *fWindow; }
  const MIStartupHooks& hooks() const { return fHooks; }
  MIApplicationServices& services() { return *fServices; }
  MIQUEXObjectAccess& objectAccess() { return *fObjectAccess; }
  MISyncTickHandler& tickHandler() { return *fTickHandler; }
  MIModalRun& progressWindow() { return *fProgress; }
  MIMainThreadBridge& bridge() { return *fBridge; }
  MIShellServices& shellServices() { return *fShellServices; }
  MIDocumentController& documents() { return *fDocuments; }
  MITransportActions& transport() { return *fTransport; }
  // The first window shows it while no document is open; it makes new documents.
  MIStartingPoint& startingPoint() { return *fStartingPoint; }

 private:
  // What the shell services reach through the document windows (and the bridge).
  MIShellWindowHooks windowHooks();
  void wireDocuments();
  void documentBecameCurrent(MIDivirizDocument* document);
  void wireDebugMenu();
  void wireMenuActions();
  void validateSoon();
  void wireTextClipAction();
  MIDivirizDocument* currentDocument() const;

  MIShellApplication& fApp;
  MIEngineFacade& fEngine;
  MIStartupPreferences& fPreferences;
  std::unique_ptr<MIQtDialogPresenter> fDialogs;
  std::unique_ptr<MIShellServices> fShellServices;
  std::unique_ptr<MIMainThreadBridge> fBridge;
  // Video thumbnails: outlives every document and its timeline representations.
  std::unique_ptr<MIThumbnailService> fThumbnails;
  std::unique_ptr<MIModalRun> fProgress;
  std::unique_ptr<MIApplicationServices> fServices;
  std::unique_ptr<MIShellOfflineDialogs> fOfflineDialogs;
  std::unique_ptr<QUEXPluginViewFactory> fViewFactory;
  std::unique_ptr<MIQUEXObjectAccess> fObjectAccess;
  std::unique_ptr<MISyncTickHandler> fTickHandler;
  std::unique_ptr<MIObjCProxyListener> fTickListener;
  std::unique_ptr<MIActionRegistry> fActions;
  std::unique_ptr<MIMenuActions> fMenuActions;
  uint64_t fSelectionObserver = 0;
  bool fValidationPending = false;
  // The validation count when the latest pass was asked for.
  uint64_t fValidationAskedAt = 0;
  std::unique_ptr<QMainWindow> fWindow;
  std::unique_ptr<MIDocumentController> fDocuments;
  std::unique_ptr<MITransportActions> fTransport;
  // After the first window, which owns the panel once it is placed there.
  std::unique_ptr<MINewDocumentPreferences> fNewDocumentPreferences;
  std::unique_ptr<MIStartingPointHost> fStartingPointHost;
  std::unique_ptr<MIStartingPoint> fStartingPoint;
  MIStartupHooks fHooks;
  bool fStarted = false;
  bool fStopped = false;
  // The context of every signal connection the shell makes; made last, so it goes first
  // and no signal reaches a half-destroyed shell.
  std::unique_ptr<QObject> fConnections;
};
