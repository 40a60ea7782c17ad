// Entry point of the strovane-av application.

#include "App/MIApplicationShell.h"
#include "App/MIApplicationPalettes.h"
#include "App/MIQtDialogPresenter.h"
#include "App/MIQtEffectParameterDialog.h"
#include "App/MIVideoOutputs.h"
#include "App/MIShellPreferences.h"
#include "Platform/LeftBehind.h"
#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/Shell/MIShellApplication.h"
#include "Source/MI/Shell/MISplash.h"
#include "Source/MI/Shell/MIDocumentController.h"
#include "Source/MI/Shell/MIRecentDocumentsStore.h"
#include "Source/MI/Shell/MIStartingPoint.h"
#include "Source/MI/Shell/MIUserDefaults.h"
#include "Source/Vost/VostEffectParameterDialog.h"
#include "Zz/ZzUserCommandLog.h"

#include <QMainWindow>
#include <QPointer>
#include <QVersionNumber>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Qt aborts with a terse message when no display can be reached; say what to do instead.
bool HasDisplay() { return IsSet("QT_QPA_PLATFORM") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY"); }

// Window positions are part of how palettes and viewers behave, and only X11 lets an
// application place its windows: with an X display at hand and no platform chosen, use it.
void PreferX11() {
  if (IsSet("DISPLAY") && !IsSet("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "xcb", 1);
}

// The widgets rely on Qt 6.4 behaviour; an older library found at run time is refused
// before anything else starts.
bool QtIsRecentEnough() {
  const QVersionNumber running = QVersionNumber::fromString(QString::fromLatin1(qVersion()));
  if (running >= QVersionNumber(6, 4)) return true;
  MIQtDialogPresenter alert;
  alert.RunAlert("The Qt libraries are older than 6.4", "Sorry, Strovane-AV requires Qt version 6.4 or later.",
                 "Quit", "", "");
  return false;
}

} // namespace

int main(int argc, char* argv[]) {
  if (!HasDisplay()) {
    std::fprintf(stderr,
                 "strovane-av: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                 "Start it from a desktop session, under Xvfb (xvfb-run make run), or with\n"
                 "QT_QPA_PLATFORM=offscreen to run without showing anything.\n");
    return EXIT_FAILURE;
  }
  PreferX11();

  MIShellApplication app(argc, argv);
  QApplication::setApplicationName("Strovane-AV");
  QApplication::setOrganizationName("Strovane-AV");
  if (!QtIsRecentEnough()) return EXIT_SUCCESS;
  // Up while the engine starts; it goes on its own once launching has finished.
  const QPointer<MISplash> splash = MISplash::splash();

  MIRealEngineFacade engine;
  // The factory values registered and the stored ones read before anything uses them.
  MIUserDefaults userDefaults;
  MIShellPreferences preferences(MIPreferences::sharedPrefs(), userDefaults);
  preferences.applyDocumentOptions();
  MIApplicationShell shell(app, engine, preferences);
  MIQtEffectParameterDialog effectDialog;
  VostSetEffectParameterDialog(&effectDialog);
  const MIVideoOutputs videoOutputs;

  MIApplicationPalettes palettes(shell, userDefaults);
  // The recent documents of earlier runs; the starting point's list follows every change.
  const MIRecentDocumentsStore recentDocuments(shell.documents(), userDefaults);
  QObject::connect(&shell.documents(), &MIDocumentController::recentDocumentsChanged, &shell.startingPoint(),
                   [&shell] { shell.startingPoint().updatePopupButton(); });
  shell.startingPoint().updatePopupButton();

  shell.startUp(MIPrepareUserCommandsLog());
  // What an export of an earlier run, killed part way, left beside its target.
  for (const std::string& path : PlatformRemoveLeftBehind())
    LogUserCommandF("Removed %s, left by an unfinished export", path.c_str());
  // Everything that is not an option names a package to open (the desktop entry's %f).
  std::vector<std::string> packages;
  bool optionsEnded = false;
  for (const QString& argument : QCoreApplication::arguments().mid(1)) {
    if (!optionsEnded && argument == QStringLiteral("--")) {
      optionsEnded = true;
    } else if (optionsEnded || !argument.startsWith(QLatin1Char('-'))) {
      packages.push_back(argument.toStdString());
    }
  }
  shell.openCommandLineDocuments(packages);
  palettes.launchFinished();
  if (splash) splash->applicationWillFinishLaunching();
  const int status = QApplication::exec();
  palettes.applicationWillTerminate();
  shell.shutDown();
  VostSetEffectParameterDialog(nullptr);
  return status;
}
