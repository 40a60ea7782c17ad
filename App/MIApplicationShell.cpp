#include "App/MIApplicationShell.h"

#include "Source/MI/Shell/MITransportActions.h"
#include "Source/MI/Timeline/MIThumbnailService.h"
#include "Source/MI/Timeline/MIMainViewController.h"

#include <QAction>
#include <QFileDialog>
#include <QCloseEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "App/MIPreferencesWindow.h"
#include "App/MIApplicationCamera.h"
#include "App/MIApplicationDVCapture.h"
#include "App/MIApplicationRecording.h"
#include "App/MIQtDialogPresenter.h"
#include "App/MIShellPreferences.h"
#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/Shell/MIDivirizWindow.h"
#include "Source/MI/Shell/MIRecentDocumentsMenu.h"
#include "Source/MI/Shell/MISplash.h"
#include "Source/MI/Shell/MIStartingPoint.h"
#include "App/MIShellServices.h"
#include "Source/MI/Dialogs/MIImportOpenPanel.h"
#include "Source/MI/Dialogs/MIOfflineProcessingDialogs.h"
#include "Source/MI/Dialogs/MIFindDlgController.h"
#include "Source/MI/Palettes/MIDockBar.h"
#include "Source/MI/Timeline/MITimelineWindow.h"
#include "Source/MI/Dialogs/MIExportActions.h"
#include "App/MIHelp.h"
#include "Source/MI/Shell/MIUserDefaults.h"
#include "Source/MI/Dialogs/MIRoutingRenameSilenceDialogs.h"
#include "Source/MI/Dialogs/MIDVCaptureController.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/MI/_Commands/MICommand.h"
#include "Source/MI/_Commands/MICreateFromFileCommands.h"
#include "Source/MI/_Commands/MITextClipCommands.h"
#include "Zz/ZzUserCommandLog.h"
#include "Effects/NoiseReduction/ZeptorProLayout.h"
#include "OfflineProcessing/OfflineAudioProcessorDialogs.h"
#include "Source/MI/Model/MIQUEXObjectAccess.h"
#include "Source/MI/Model/MISyncTickHandler.h"
#include "Source/MI/Shell/MIActionRegistry.h"
#include "Source/MI/Shell/MIMenuActions.h"
#include "Source/MI/Model/MINotificationCenter.h"
#include "Source/MI/Model/MINotificationNames.h"
#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/Shell/MIFileTypes.h"
#include "Platform/Movie/QTEffectCatalog.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/MI/Shell/MIMainThreadBridge.h"
#include "Source/MI/Shell/MIModalRun.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/MI/Shell/MIDocumentAlerts.h"
#include "Source/MI/Model/MIImportRules.h"
#include "Source/Vost/MovieHelper.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Shell/MIDocumentController.h"
#include "Source/MI/Shell/MIShellApplication.h"
#include "Source/QUEX/Views/QUEXPluginView.h"
#include "Source/MI/Palettes/MIInspectorController.h"
#include "Source/MI/Palettes/MIOverviewController.h"
#include "Source/MI/Palettes/MIRuroVudoriEditor.h"
#include "Source/QUEX/Views/QUEXPluginViewFactory.h"
#include "Source/MI/Model/MIRunUserAction.h"
#include "Zz/ZzDialogs.h"
#include "Zz/ZzUserCommandLog.h"

namespace {

// The first window stands for the application while no document is open: closing it
// quits, as the Quit item does (and is cancelled as Quit is).
class MIShellWindow final : public QMainWindow {
 public:
  explicit MIShellWindow(MIShellApplication& app) : fApp(app) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (fApp.isQuitting()) {
      event->accept();
      return;
    }
    event->ignore();
    QTimer::singleShot(0, &fApp, [app = &fApp] { app->terminate(); });
  }

 private:
  MIShellApplication& fApp;
};

constexpr char kMenusFilledProperty[] = "miMenusFilled";

// The starting point asks for a new package's name through the document controller's
// dialogs when they were replaced (scripts and tests answer there).
class MIShellStartingPoint final : public MIStartingPoint {
 public:
  MIShellStartingPoint(MIStartingPointHost* host, MINewDocumentPreferences* preferences, MIDocumentController* documents)
      : MIStartingPoint(host, preferences), fDocuments(documents) {}

  bool askPackageBase(std::string* path) override {
    MIDocumentFileDialogs* dialogs = fDocuments->fileDialogs();
    if (dialogs == nullptr) return MIStartingPoint::askPackageBase(path);
    QWidget* parent = panel()->window()->isVisible() ? panel()->window() : nullptr;
    *path = dialogs->chooseNewDocumentPath(parent);
    return !path->empty();
  }

 private:
  MIDocumentController* fDocuments;
};

// The starting point's side of the menus: File > Starting Point is enabled while the panel
// may stand (no document open), as the starting point says.
class MIShellStartingPointHost final : public MIDocumentControllerStartingPointHost {
 public:
  using MIDocumentControllerStartingPointHost::MIDocumentControllerStartingPointHost;

  void setStartingPointItem(QAction* item) { fItem = item; }
  bool startingPointItemEnabled() const { return fItemEnabled; }
  void setRecentMenuItemEnabled(bool enabled) override {
    fItemEnabled = enabled;
    if (fItem != nullptr) fItem->setEnabled(enabled);
  }

 private:
  QPointer<QAction> fItem;
  bool fItemEnabled = false;
};

// A path as the desktop or a shell hands it over: made absolute, without trailing slashes.
std::string PackagePathFromArgument(const std::string& argument) {
  std::error_code error;
  std::string path = std::filesystem::absolute(argument, error).lexically_normal().string();
  if (error) path = argument;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// A document package: a "*.ZOK" name or a folder; anything else is a media file.
bool IsPackagePath(const std::string& path) {
  const std::filesystem::path p(path);
  std::string extension = p.extension().string();
  for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::error_code error;
  return extension == ".ZOK" || std::filesystem::is_directory(p, error) || !std::filesystem::exists(p, error);
}

} // namespace

class MIShellOfflineDialogs final : public OfflineAudioProcessorDialogs {
 public:
  bool RunGainDialog(float* gainDB) override { return MIRunGainDialog(gainDB); }
  bool RunFadeDialog(const char* title, float* attenuationDB, int32_t* fadeType) override {
    return MIRunFadeDialog(title, attenuationDB, fadeType);
  }
  bool RunNormalizeDialog(bool* acrossAllClips, float* levelDB) override {
    return MIRunNormalizeDialog(acrossAllClips, levelDB);
  }
  VostTime RunInsertSilenceDialog(MIDocumentPort* doc, VostTime duration) override {
    return MIRunInsertSilenceDialog(dynamic_cast<MIDivirizDocument*>(doc), duration);
  }
  bool RunDurationDialog(const char* layout, VostTime origDuration, VostTime* newDuration,
                         int32_t* algorithm) override {
    return MIRunDurationDialog(layout, origDuration, newDuration, algorithm);
  }
};

MIApplicationServices::MIApplicationServices(void* applicationController)
    : MEApplicationServices(applicationController) {}

std::string MIApplicationServices::GetCurrentProjectFolderPath() const {
  return currentProjectFolderPath ? currentProjectFolderPath() : std::string();
}

std::string MIApplicationServices::LocateMissingFile(const std::string& title) {
  return ZzGUILocateFile(ZzString(title.c_str())).getStdString();
}

MIApplicationShell::MIApplicationShell(MIShellApplication& app, MIEngineFacade& engine,
                                       MIStartupPreferences& preferences)
    : fApp(app),
      fEngine(engine),
      fPreferences(preferences),
      fDialogs(std::make_unique<MIQtDialogPresenter>()),
      fShellServices(std::make_unique<MIShellServices>(windowHooks())),
      fBridge(std::make_unique<MIMainThreadBridge>()),
      fThumbnails(std::make_unique<MIThumbnailService>(*fBridge)),
      fProgress(std::make_unique<MIModalRun>()),
      fServices(std::make_unique<MIApplicationServices>(this)),
      fOfflineDialogs(std::make_unique<MIShellOfflineDialogs>()),
      // Effects without an editor of their own get the generic one, reaching their
      // processor through the object access made just below (used only once a view is asked for).
      fViewFactory(std::make_unique<QUEXPluginViewFactory>(
          [this](void* object) -> QUEXPluginView* { return QUEXRuroVudori::Create(object, fObjectAccess.get()); })),
      fObjectAccess(std::make_unique<MIQUEXObjectAccess>()),
      fTickHandler(std::make_unique<MISyncTickHandler>()),
      fTickListener(std::make_unique<MIObjCProxyListener>(fTickHandler.get())),
      fActions(std::make_unique<MIActionRegistry>()),
      fMenuActions(std::make_unique<MIMenuActions>(*fActions)),
      fWindow(std::make_unique<MIShellWindow>(app)),
      fDocuments(std::make_unique<MIDocumentController>()),
      fTransport(std::make_unique<MITransportActions>()),
      fNewDocumentPreferences(std::make_unique<MIShellNewDocumentPreferences>(MIPreferences::sharedPrefs())),
      fStartingPointHost(std::make_unique<MIShellStartingPointHost>(fDocuments.get())),
      fStartingPoint(std::make_unique<MIShellStartingPoint>(fStartingPointHost.get(), fNewDocumentPreferences.get(),
                                                            fDocuments.get())),
      fConnections(std::make_unique<QObject>()) {
  ZeptorProAddLayouts(*fViewFactory);
  fHooks.dialogs = fDialogs.get();
  fHooks.progress = fProgress.get();
  fHooks.services = fServices.get();
  fHooks.offlineDialogs = fOfflineDialogs.get();
  fHooks.viewFactory = fViewFactory.get();
  fHooks.objectAccess = fObjectAccess.get();
  fHooks.tickListener = fTickListener.get();
  // The View menu's Follow Playbar is the transport's flag, which each document keeps in
  // its settings; a document that closes pauses the transport first.
  MIDivirizDocument::setApplicationTransport(&fTransport->transport());

  fApp.registerApplicationKeyCommands(this);
  fActions->setHandler(QString::fromLatin1(MIActionId::kQuit), [this] { fApp.terminate(); });
  fActions->setHandler(QString::fromLatin1(MIActionId::kUndo), [this] { fApp.sendUndo(); });
  fActions->setHandler(QString::fromLatin1(MIActionId::kRedo), [this] { fApp.sendRedo(); });

  fWindow->setObjectName(QStringLiteral("shellWindow"));
  fStartingPoint->placePanelIn(fWindow.get());
  fWindow->resize(480, 200);
  // The starting point stands in the middle of the screen.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    fWindow->move(screen->availableGeometry().center() - fWindow->rect().center());
  fActions->fillMenuBar(*fWindow->menuBar());
  // Windows come and go with documents; quitting is the Quit item's (or the first
  // window's close box).
  QApplication::setQuitOnLastWindowClosed(false);
  wireDocuments();
  wireDebugMenu();
  wireMenuActions();
  wireTextClipAction();
  MIWireAudioRecording(*fMenuActions);
}

void MIApplicationShell::validateSoon() {
  // Selections change many times a second while a rubber band is drawn: one pass per turn
  // of the event loop is enough.
  // A pass that runs meanwhile (at the end of a menu item's work, say) makes this one needless.
  fValidationAskedAt = fActions->validationCount();
  if (fValidationPending) return;
  fValidationPending = true;
  QTimer::singleShot(0, fConnections.get(), [this] {
    fValidationPending = false;
    if (fActions->validationCount() == fValidationAskedAt) fActions->validate();
  });
}

void MIApplicationShell::wireMenuActions() {
  MIMenuActionHooks& hooks = fMenuActions->hooks();
  hooks.currentDocument = [this] { return currentDocument(); };
  hooks.mainViewController = [this]() -> MIMainViewController* {
    MIDivirizDocument* document = currentDocument();
    return document != nullptr ? document->windowController() : nullptr;
  };
  hooks.documentWindowInFront = [this] {
    MIDivirizDocument* document = currentDocument();
    QObject* controller = document != nullptr ? document->windowController() : nullptr;
    const QWidget* main = QApplication::activeWindow();
    QObject* mainController = main != nullptr ? main->property(kMIMainViewControllerProperty).value<QObject*>() : nullptr;
    // Without a window manager nothing may be active: the document's own window then counts
    // as in front unless another window is.
    if (main == nullptr && document != nullptr && document->window() != nullptr && document->window()->isVisible())
      return true;
    return mainController == controller;
  };
  hooks.modelChanged = [] {
    if (MIOverviewController* overview = MIOverviewController::sharedOverviewController()) overview->refreshCachedImage();
  };
  hooks.keyWindowIgnoresArrowKeys = [] {
    const QWidget* key = QApplication::activeWindow();
    return key != nullptr && key->property(kMIIgnoreArrowKeysProperty).toBool();
  };
  hooks.isLooping = [this] { return fTransport->transport().isLooping(); };
  hooks.toggleLoop = [this] { fTransport->transport().toggleLoop(); };
  hooks.stepPlayPosition = [this](bool later) {
    later ? fTransport->transport().nudgeRight() : fTransport->transport().nudgeLeft();
  };
  hooks.followPlaybar = [this] { return fTransport->transport().shouldFollowPlaybar(); };
  hooks.toggleFollowPlaybar = [this] { fTransport->transport().followPlaybar(); };
  hooks.redrawAllMainWindows = [this] {
    if (MIAppServices* services = MIAppServices::Get()) services->redrawAllMainWindows();
  };
  hooks.saveDocument = [this] { return fDocuments->saveDocument(); };
  hooks.savePreferences = [this] { fPreferences.saveToUserSettings(); };
  hooks.showPreferences = [this] {
    MIShowPreferencesWindow(MIPreferences::sharedPrefs(), fServices.get(), [this] { return currentDocument(); },
                            [this] { fActions->validate(); });
  };
  hooks.showAboutPanel = [] { MISplash::aboutbox(); };
  hooks.helpFilePath = [] { return MIHelpFilePath(QCoreApplication::applicationDirPath()); };
  hooks.pluginHost = [] { return TVostMediaEngine::QUEXHost(); };
  hooks.showDVCapture = [this] {
    MIDVCaptureServices services = MIDVCaptureDefaultServices();
    MIWireDVCaptureServices(services, *fMenuActions);
    MIDVCaptureController::runModal(std::move(services), QApplication::activeWindow());
  };
  hooks.find = [this] {
    MIDivirizDocument* document = currentDocument();
    MIMainViewController* controller = document != nullptr ? document->windowController() : nullptr;
    MITimelineWindow* window = controller != nullptr ? controller->timelineWindow() : nullptr;
    MIFindDlgController* find = MIFindDlgController::sharedFindController();
    find->show();
    find->raise();
    find->activateWindow();
    find->setTLC(window != nullptr ? window->topLevelContainerView() : nullptr);
  };
  hooks.findAgain = [] { MIFindDlgController::sharedFindController()->findAgain(); };
  // The dump of the front window's selected audio clips, run modally.
  hooks.audioClipInspector = [this] {
    MIDivirizDocument* document = currentDocument();
    MIMainViewController* controller = document != nullptr ? document->windowController() : nullptr;
    if (controller != nullptr && controller->selection() != nullptr)
      MIAudioClipInspectorController::displayAudioClipInspector(*controller->selection());
  };
  hooks.exportClip = [this] { MIExportClip(currentDocument(), MIApplicationCameraBus()); };
  hooks.exportRawAudio = [this] {
    MIUserDefaults defaults;
    MIExportRawAudio(currentDocument(), defaults);
  };
  hooks.chooseMediaFiles = [](const std::vector<std::string>& extensions) {
    QFileDialog dialog(QApplication::activeWindow(), QStringLiteral("Add Media Files"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    QStringList patterns;
    for (const std::string& extension : extensions) patterns << QStringLiteral("*.") + QString::fromStdString(extension);
    dialog.setNameFilters({QStringLiteral("Media files (%1)").arg(patterns.join(QLatin1Char(' '))),
                           QStringLiteral("All files (*)")});
    std::vector<std::string> paths;
    if (dialog.exec() == QDialog::Accepted)
      for (const QString& file : dialog.selectedFiles()) paths.push_back(file.toStdString());
    return paths;
  };
  // The delete key and the representations' double clicks reach the dispatcher too.
  fApp.routes().deleteSelection = [this] { fMenuActions->executeCommand("del"); };
  fSelectionObserver = MINotificationCenter::Default().addObserver(
      ZOVSelectionChangedNotification, [this](const std::string&, const void*) { validateSoon(); });
}

MIShellWindowHooks MIApplicationShell::windowHooks() {
  MIShellWindowHooks hooks;
  // One document is open at a time: its window is the only timeline window.
  hooks.clearSelections = [this] {
    if (MIDivirizDocument* document = fDocuments->document())
      if (MIMainViewController* controller = document->windowController()) controller->clearSelection();
  };
  hooks.redrawMainWindows = [this] {
    if (MIDivirizDocument* document = fDocuments->document()) document->redrawWindow();
  };
  // Engine notifications cross to the GUI thread through the bridge, whatever thread
  // raised them.
  hooks.handOver = [this](unsigned long code, uint64_t receiverId, void* param) {
    return fBridge->post(code, receiverId, param);
  };
  return hooks;
}

MIDivirizDocument* MIApplicationShell::currentDocument() const { return fDocuments->currentDocument(); }

void MIApplicationShell::wireDocuments() {
  using namespace MIActionId;
  MIDocumentController* documents = fDocuments.get();
  auto id = [](const char* name) { return QString::fromLatin1(name); };
  MIStartingPoint* start = fStartingPoint.get();
  fActions->setHandler(id(kNewDocument), [start] { start->newDocClicked(); },
                       [start] { return start->newDocumentItemEnabled(); });
  fActions->setHandler(id(kOpen), [documents] { documents->openDocument(); },
                       [documents] { return documents->canOpenDocument(); });
  MIInstallRecentDocumentsMenu(*fActions, *documents);
  auto* startingPointHost = static_cast<MIShellStartingPointHost*>(fStartingPointHost.get());
  startingPointHost->setStartingPointItem(fActions->action(id(kStartingPoint)));
  fActions->setHandler(id(kStartingPoint), [start] { start->showPanel(); },
                       [startingPointHost] { return startingPointHost->startingPointItemEnabled(); });
  chooseImportFiles = [this] {
    // Qt's own panel: the same on every desktop, and reachable by scripts and tests.
    MIDivirizDocument* document = currentDocument();
    std::vector<std::string> extensions = {"diviriz", "ZOK"};
    const std::vector<std::string>& known = MIApplicationFileTypes().fileTypesAndExtensions();
    extensions.insert(extensions.end(), known.begin(), known.end());
    return MIRunImportOpenPanel(document != nullptr ? document->window() : nullptr, extensions);
  };
  // The window's import road: refusals, the import panel for packages, one undoable command.
  fActions->setHandler(id(kImport), [this] {
    MIDivirizDocument* document = currentDocument();
    MIMainViewController* controller = document != nullptr ? document->windowController() : nullptr;
    if (controller == nullptr || !chooseImportFiles) return;
    controller->openPanelDidEnd(chooseImportFiles());
    fActions->validate();
  }, [documents] { return documents->hasDocument(); });
  fActions->setHandler(id(kClose), [documents] { documents->closeDocument(); },
                       [documents] { return documents->hasDocument(); });
  fActions->setHandler(id(kSave), [documents] { documents->saveDocument(); },
                       [documents] { return documents->canSaveDocument(); });
  fActions->setHandler(id(kSaveAs), [documents] { documents->saveDocumentAs(); },
                       [documents] { return documents->hasDocument(); });
  fActions->setHandler(id(kSaveTo), [documents] { documents->saveDocumentTo(); },
                       [documents] { return documents->canSaveDocumentTo(); });
  // The document closes and opens again: no starting point comes up in between.
  fActions->setHandler(id(kRevert), [documents, start] {
    start->setShouldDisplayStartingPoint(false);
    documents->revertDocumentToSaved();
    start->setShouldDisplayStartingPoint(true);
  }, [documents] { return documents->canRevertDocument(); });
  // Undo and Redo name the document's command; a text field's own undo needs no item.
  QAction* undo = fActions->action(id(kUndo));
  QAction* redo = fActions->action(id(kRedo));
  fActions->setHandler(id(kUndo), [this] { fApp.sendUndo(); }, [this, undo] {
    MIDivirizDocument* document = currentDocument();
    undo->setText(document != nullptr ? QString::fromStdString(document->nameOfUndoCommand())
                                      : QStringLiteral("Undo"));
    return document != nullptr && document->runner().canUndo();
  });
  fActions->setHandler(id(kRedo), [this] { fApp.sendRedo(); }, [this, redo] {
    MIDivirizDocument* document = currentDocument();
    redo->setText(document != nullptr ? QString::fromStdString(document->nameOfRedoCommand())
                                      : QStringLiteral("Redo"));
    return document != nullptr && document->runner().canRedo();
  });

  MIActionRoutes& routes = fApp.routes();
  routes.undoDocument = [this] {
    MIDivirizDocument* document = currentDocument();
    return document != nullptr && (document->undo(), true);
  };
  routes.redoDocument = [this] {
    MIDivirizDocument* document = currentDocument();
    return document != nullptr && (document->redo(), true);
  };
  routes.hasCurrentDocument = [this] { return currentDocument() != nullptr; };
  // The transport plays the current document; its own connection runs the Play item.
  fTransport->setPlayAction(fActions->action(id(kPlay)));
  fActions->setHandler(id(kPlay), [] {}, [this] { return currentDocument() != nullptr && !MIOutputDeviceLost(); });
  routes.startPlaying = [this] { fTransport->transport().startPlaying(); };
  routes.stopPlaying = [this] { fTransport->transport().stopPlaying(); };
  routes.nudgeSelection = [this](uint32_t key, uint32_t flags) {
    if (MIMainViewController* controller = fTransport->currentController())
      controller->nudgeSelection(static_cast<uint16_t>(key), flags);
  };
  routes.closeAllDocumentsForQuit = [documents] { return documents->closeDocument(); };
  // Quitting closes the document with the starting point kept down (and lets it come up
  // again when the user cancels).
  routes.setShouldDisplayStartingPoint = [start](bool display) { start->setShouldDisplayStartingPoint(display); };
  // Playback starting, pausing or stopping lets the document's waiting strips go on.
  fTransport->onRestartThumbnails = [this] {
    if (MIDivirizDocument* document = currentDocument())
      fThumbnails->restartGenerationOfThumbnails(static_cast<MIDocumentPort*>(document));
  };

  fServices->currentProjectFolderPath = [this] {
    MIDivirizDocument* document = currentDocument();
    return document != nullptr ? document->projectFolderPath() : std::string();
  };
  // An editor's change is counted in the document of the object it edits, which need not be
  // the current one (its panel is a window of its own).
  fObjectAccess->setDocumentChanged([this](MIObject* object) {
    MIDivirizDocument* document =
        object != nullptr ? dynamic_cast<MIDivirizDocument*>(object->divirizDoc()) : nullptr;
    if (document == nullptr) document = currentDocument();
    if (document != nullptr) document->updateDocumentChangeCount(0);
  });

  QObject::connect(documents, &MIDocumentController::currentDocumentChanged, fConnections.get(),
                   [this](MIDivirizDocument* document) { documentBecameCurrent(document); });
  // The clipboard's copies of the document go before the close removes the files only they
  // would still hold.
  QObject::connect(documents, &MIDocumentController::documentClosing, fConnections.get(),
                   [this](MIDivirizDocument* closing) { fShellServices->documentClosing(closing->vostDocument()); });
  QObject::connect(documents, &MIDocumentController::documentRemoved, fConnections.get(), [this](MIDivirizDocument* removed) {
    fThumbnails->forgetDocument(static_cast<MIDocumentPort*>(removed));
    fApp.resetMainViewController();
    // The closing document is still held: the transport lets go of its window now.
    MIDivirizDocument* current = currentDocument();
    fTransport->setCurrentController(current != nullptr && current != removed ? current->windowController() : nullptr);
    fActions->validate();
  });
  MIConnectStartingPoint(fStartingPoint.get(), documents);
  QObject::connect(documents, &MIDocumentController::documentEditedChanged, fConnections.get(),
                   [this](bool) { fActions->validate(); });
  QObject::connect(&fApp, &QApplication::focusChanged, fConnections.get(), [this] { fActions->validate(); });
}

void MIApplicationShell::documentBecameCurrent(MIDivirizDocument* document) {
  MIMainViewController* controller = document != nullptr ? document->windowController() : nullptr;
  if (controller != nullptr) controller->setLocalEditMenu(fActions->localEditMenu());
  if (document != nullptr && document->window() != nullptr && controller != nullptr) {
    // The menus know the timeline window by these: its controller, and that the arrow keys
    // reach the nudge items from it.
    document->window()->setProperty(kMIMainViewControllerProperty, QVariant::fromValue<QObject*>(controller));
    document->window()->setProperty(kMIIgnoreArrowKeysProperty, true);
  }
  fTransport->setCurrentController(controller);
  if (document != nullptr) {
    if (QMainWindow* window = document->window(); window != nullptr && !window->property(kMenusFilledProperty).toBool()) {
      window->setProperty(kMenusFilledProperty, true);
      fActions->fillMenuBar(*window->menuBar());
      window->menuBar()->show();
    }
    // Each command, undo and redo may change what the menus offer.
    if (!document->property(kMenusFilledProperty).toBool()) {
      document->setProperty(kMenusFilledProperty, true);
      QObject::connect(document, &MIDivirizDocument::timeValuesNeedReload, fConnections.get(),
                       [this] { fActions->validate(); });
      // Played to its end, the document stops the transport: every view of it shows it
      // stopped and the play position goes back to the start (or the left locator when
      // looping).
      QObject::connect(document, &MIDivirizDocument::endOfDocumentReached, fConnections.get(),
                       [this] { fTransport->transport().endOfDocumentReached(); });
    }
    if (document->window() != nullptr) fWindow->hide();
  }
  fActions->validate();
}

void MIApplicationShell::openCommandLineDocuments(const std::vector<std::string>& paths) {
  for (const std::string& argument : paths) {
    const std::string path = PackagePathFromArgument(argument);
    if (!IsPackagePath(path)) {
      // A media file after a package: imported into it, never opened as a document.
      if (!fDocuments->hasDocument()) continue;
      LogUserCommandF("Importing %s from the command line", path.c_str());
      MIRunUserAction([&] {
        // Refused as Add Media Files and drops refuse it: a file of the open package itself
        // (its master, its media) or a movie nothing can be cut from.
        MIDivirizDocument* document = currentDocument();
        const MIUnwantedFiles unwanted =
            MIFindUnwantedFiles({path}, document != nullptr ? document->fileName() : std::string(),
                                document != nullptr ? document->displayName() : std::string(),
                                [](const std::string& file) { return VostCountClippableTracksInFile(file); });
        if (unwanted.refused) {
          LogUserCommandF("Not imported: %s", unwanted.message.c_str());
          MIRunDocumentAlert(unwanted.title, unwanted.message, "OK");
          return;
        }
        importFiles({path});
      });
      continue;
    }
    LogUserCommandF("Opening document %s from the command line", path.c_str());
    MIRunUserAction([&] { fDocuments->openDocumentWithContentsOfFile(path); });
  }
  // Launching ended with no document open: the starting point comes up.
  if (!fDocuments->hasDocument()) fStartingPoint->documentRemoved(0);
}

bool MIApplicationShell::importFiles(const std::vector<std::string>& paths) {
  MIDivirizDocument* document = currentDocument();
  if (document == nullptr || paths.empty()) return false;
  MIObject* parent = document->topLevelContainer();
  if (parent == nullptr) return false;
  MIPoint position;
  for (MITimelinePort* timeline : document->timelines())
    if (auto* view = dynamic_cast<MITopLevelContainerRep*>(timeline); view != nullptr) {
      position = view->newObjectLocation();
      // Before the play bar has a place (no player yet) it reads -1: new objects go to 0.
      position.time = std::max<VostTime>(position.time, 0);
      break;
    }
  auto command = VostObjCPtr<MICreateWSObjsFromFilesCommand>::Adopt(new MICreateWSObjsFromFilesCommand(paths, document));
  command->setFirstPosition(position);
  command->setParent(parent);
  const long status = document->doCmd(command.get());
  fActions->validate();
  return status != kMICommandFailed;
}

void MIApplicationShell::wireDebugMenu() {
  using namespace MIActionId;
  auto id = [](const char* name) { return QString::fromLatin1(name); };
  auto hasDocument = [this] { return currentDocument() != nullptr; };
  auto ui = [] { return MIUiServices::Get(); };
  fActions->setHandler(id(kDebugErrorPanel), [ui] {
    if (MIUiServices* services = ui())
      services->runErrorPanel("This is how an error looks", "Nothing went wrong: the Debug menu opened this panel.",
                              "0", "No technical reason.");
  });
  fActions->setHandler(id(kDebugDuplicateMany), [this, ui] {
    MIDuplicateManyAnswers answers;
    if (MIUiServices* services = ui(); services != nullptr && services->runDuplicateManyDialog(true, currentDocument(), &answers))
      LogUserCommandF("Duplicate many: %d duplications", answers.numberOfDuplications);
  }, hasDocument);
  fActions->setHandler(id(kDebugStacking), [ui] {
    if (MIUiServices* services = ui()) LogUserCommandF("Stacking method chosen: %d", services->chooseStackingMethod());
  });
  fActions->setHandler(id(kDebugRouting), [this, ui] {
    if (MIUiServices* services = ui(); services != nullptr && currentDocument() != nullptr)
      LogUserCommandF("Routing chosen: %ld", static_cast<long>(services->runChangeVAODialog(currentDocument()->vostDocument()).index));
  }, hasDocument);
  fActions->setHandler(id(kDebugRename), [this, ui] {
    std::string name;
    if (MIUiServices* services = ui(); services != nullptr && services->runRenameDialog(currentDocument()->displayName(), &name))
      LogUserCommandF("Name entered: %s", name.c_str());
  }, hasDocument);
  fActions->setHandler(id(kDebugInsertSilence), [this] {
    if (MIDivirizDocument* document = currentDocument())
      LogUserCommandF("Silence entered: %lld frames",
                      static_cast<long long>(fOfflineDialogs->RunInsertSilenceDialog(document, 0)));
  }, hasDocument);
  fActions->setHandler(id(kDebugDockBar), [] { MIShowDockBarWindow(); });
}

void MIApplicationShell::wireTextClipAction() {
  const QString textClip = QString::fromLatin1(MIActionId::kTextClip);
  QAction* item = fActions->action(textClip);
  // The one selected text clip is edited; otherwise a new one is made.
  auto selectedTextClip = [this]() -> const MIWSSelection* {
    MIDivirizDocument* document = currentDocument();
    MIMainViewController* controller = document != nullptr ? document->windowController() : nullptr;
    const MIWSSelection* selection = controller != nullptr ? controller->selection() : nullptr;
    return MIEditTextCommand::supportsSelection(selection) ? selection : nullptr;
  };
  fActions->setHandler(textClip, [this, selectedTextClip] {
    MIDivirizDocument* document = currentDocument();
    if (document == nullptr) return;
    if (const MIWSSelection* selection = selectedTextClip()) {
      auto command = VostObjCPtr<MIEditTextCommand>::Adopt(new MIEditTextCommand(selection));
      if (command->displaySetupDialog())
        document->doCmd(command.get());
    } else {
      auto command = VostObjCPtr<MICreateTextClipCommand>::Adopt(new MICreateTextClipCommand(document, nullptr));
      // Where new objects go: at the play bar, half way down the visible part of the timeline.
      MIMainViewController* controller = document->windowController();
      if (controller != nullptr)
        if (auto* view = dynamic_cast<MITopLevelContainerRep*>(controller->timeline()); view != nullptr)
          command->setPosition(view->newObjectLocation());
      // The editor runs first; a cancel leaves nothing to do.
      if (command->displaySetupDialog())
        document->doCmd(command.get());
    }
    fActions->validate();
  }, [this, item, selectedTextClip] {
    item->setText(selectedTextClip() != nullptr ? QStringLiteral("Edit Text Clip...") : QStringLiteral("Create Text Clip..."));
    return currentDocument() != nullptr;
  });
}

MIApplicationShell::~MIApplicationShell() {
  shutDown();
  MIDivirizDocument::setApplicationTransport(nullptr);
  fConnections.reset();
  MIActionRoutes& routes = fApp.routes();
  if (fSelectionObserver != 0) MINotificationCenter::Default().removeObserver(fSelectionObserver);
  fApp.unregisterKeyCommandsForTarget(this);
  routes.deleteSelection = nullptr;
  routes.undoDocument = nullptr;
  routes.redoDocument = nullptr;
  routes.hasCurrentDocument = nullptr;
  routes.closeAllDocumentsForQuit = nullptr;
  routes.setShouldDisplayStartingPoint = nullptr;
  routes.startPlaying = nullptr;
  routes.stopPlaying = nullptr;
  routes.nudgeSelection = nullptr;
}

MIStartupResult MIApplicationShell::startUp(const std::string& userCommandsLogPath) {
  fHooks.userCommandsLogPath = userCommandsLogPath;
  fStarted = true;
  // The interface model's way to the application, before anything can notify it.
  MIAppServices::Install(fShellServices.get());
  MIUiServices::Install(fShellServices.get());
  MIVideoUiServices::Install(fShellServices.get());
  const MIStartupResult result = MIStartUp(fEngine, fPreferences, fHooks);
  // The engine's effects and media-file handlers exist now: the run-time menus and the
  // importable file lists are built from them.
  fMenuActions->addStuffToMenus();
  MIApplicationFileTypes().fileTypesAndExtensions();
  // An effect the renderer does not know is drawn as a cross fade, on whatever thread
  // renders it; the user is told on the GUI thread, in the engine's warning alert.
  QTEffectCatalog::SetWarningHandler([services = fShellServices.get()](const std::string& text) {
    services->postToMain([text] {
      if (MEApplicationServices* engine = TVostMediaEngine::ApplicationServices()) engine->ShowWarning(text);
    });
  });
  return result;
}

void MIApplicationShell::shutDown() {
  if (!fStarted || fStopped) return;
  fStopped = true;
  QTEffectCatalog::SetWarningHandler(nullptr);
  // The document closing now leaves no starting point behind.
  fStartingPoint->setShouldDisplayStartingPoint(false);
  MIShutDown(fEngine, fPreferences, fHooks, [this] { fDocuments->closeDocumentNow(); });
  if (MIAppServices::Get() == fShellServices.get()) MIAppServices::Install(nullptr);
  if (MIUiServices::Get() == fShellServices.get()) MIUiServices::Install(nullptr);
  if (MIVideoUiServices::Get() == fShellServices.get()) MIVideoUiServices::Install(nullptr);
}
