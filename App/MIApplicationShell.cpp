#include "App/MIApplicationShell.h"

#include <QMainWindow>
#include <QMenuBar>

#include "App/MIQtDialogPresenter.h"
#include "App/MIShellServices.h"
#include "Effects/NoiseReduction/ZeptorProLayout.h"
#include "OfflineProcessing/OfflineAudioProcessorDialogs.h"
#include "Source/MI/Model/MIQUEXObjectAccess.h"
#include "Source/MI/Shell/MIActionRegistry.h"
#include "Source/MI/Shell/MIShellApplication.h"
#include "Source/QUEX/Views/QUEXPluginView.h"
#include "Source/QUEX/Views/QUEXPluginViewFactory.h"
#include "Zz/ZzDialogs.h"

namespace {

constexpr unsigned long kSynchronisationTick = 1976;

// The generic editor of an audio processor until the real one exists: an empty view.
QUEXPluginView* MakePlaceholderGenericView(void*) {
  auto* view = new QUEXPluginView(QRect(0, 0, 320, 120));
  view->setObjectName(QStringLiteral("genericPluginViewPlaceholder"));
  return view;
}

} // namespace

class MICancellingOfflineDialogs final : public OfflineAudioProcessorDialogs {
 public:
  bool RunGainDialog(float*) override { return false; }
  bool RunFadeDialog(const char*, float*, int32_t*) override { return false; }
  bool RunNormalizeDialog(bool*, float*) override { return false; }
  VostTime RunInsertSilenceDialog(MIDivirizDocument*, VostTime) override { return -1; }
  bool RunDurationDialog(const char*, VostTime, VostTime*, int32_t*) override { return false; }
};

MIApplicationServices::MIApplicationServices(void* applicationController)
    : MEApplicationServices(applicationController) {}

std::string MIApplicationServices::GetCurrentProjectFolderPath() const {
  return currentProjectFolderPath ? currentProjectFolderPath() : std::string();
}

std::string MIApplicationServices::LocateMissingFile(const std::string& title) {
  return ZzGUILocateFile(ZzString(title.c_str())).getStdString();
}

void MIShellNotificationTarget::notificationReceived(unsigned long code, void*) {
  if (code != kSynchronisationTick) return;
  ++fTicks;
  if (onTick) onTick();
}

MIApplicationShell::MIApplicationShell(MIShellApplication& app, MIEngineFacade& engine,
                                       MIStartupPreferences& preferences, MIProgressBarDlgPresenter* progress)
    : fApp(app),
      fEngine(engine),
      fPreferences(preferences),
      fDialogs(std::make_unique<MIQtDialogPresenter>()),
      fShellServices(std::make_unique<MIShellServices>()),
      fServices(std::make_unique<MIApplicationServices>(this)),
      fOfflineDialogs(std::make_unique<MICancellingOfflineDialogs>()),
      fViewFactory(std::make_unique<QUEXPluginViewFactory>(&MakePlaceholderGenericView)),
      fObjectAccess(std::make_unique<MIQUEXObjectAccess>()),
      fTickListener(std::make_unique<MIObjCProxyListener>(&fNotifications)),
      fActions(std::make_unique<MIActionRegistry>()),
      fWindow(std::make_unique<QMainWindow>()) {
  ZeptorProAddLayouts(*fViewFactory);
  fHooks.dialogs = fDialogs.get();
  fHooks.progress = progress;
  fHooks.services = fServices.get();
  fHooks.offlineDialogs = fOfflineDialogs.get();
  fHooks.viewFactory = fViewFactory.get();
  fHooks.objectAccess = fObjectAccess.get();
  fHooks.tickListener = fTickListener.get();

  fApp.registerApplicationKeyCommands(this);
  fActions->setHandler(QString::fromLatin1(MIActionId::kQuit), [this] { fApp.terminate(); });
  fActions->setHandler(QString::fromLatin1(MIActionId::kUndo), [this] { fApp.sendUndo(); });
  fActions->setHandler(QString::fromLatin1(MIActionId::kRedo), [this] { fApp.sendRedo(); });

  fWindow->setObjectName(QStringLiteral("shellWindow"));
  fWindow->setWindowTitle(QStringLiteral("Strovane-AV"));
  fWindow->resize(1024, 640);
  fActions->fillMenuBar(*fWindow->menuBar());
}

MIApplicationShell::~MIApplicationShell() {
  shutDown();
  fApp.unregisterKeyCommandsForTarget(this);
}

MIStartupResult MIApplicationShell::startUp(const std::string& userCommandsLogPath) {
  fHooks.userCommandsLogPath = userCommandsLogPath;
  fStarted = true;
  // The interface model's way to the application, before anything can notify it.
  MIAppServices::Install(fShellServices.get());
  MIUiServices::Install(fShellServices.get());
  return MIStartUp(fEngine, fPreferences, fHooks);
}

void MIApplicationShell::shutDown() {
  if (!fStarted || fStopped) return;
  fStopped = true;
  MIShutDown(fEngine, fPreferences, fHooks, closeDocument);
  if (MIAppServices::Get() == fShellServices.get()) MIAppServices::Install(nullptr);
  if (MIUiServices::Get() == fShellServices.get()) MIUiServices::Install(nullptr);
}
