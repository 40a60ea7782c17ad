#pragma once
// The application shell over the real engine on the null audio device, for the suites that
// walk whole roads through its menus: one MIShellApplication for the suite, a test folder,
// and document file dialogs answered with one path.

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <QApplication>
#include <QDialog>

#include "App/MIApplicationPalettes.h"
#include "App/MIApplicationShell.h"
#include "App/MIStartupPreferencesStore.h"
#include "App/QtWidgetTestSupport.h"
#include "Platform/Audio/AudioHardware.h"
#include "Source/MI/Shell/MIActionRegistry.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/MI/Shell/MIDocumentController.h"
#include "Source/MI/Shell/MIShellApplication.h"
#include "Source/MI/Shell/MIUserDefaults.h"
#include "Source/MI/Timeline/MIMainViewController.h"
#include "Source/MI/Timeline/MITimelineWindow.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Zz/ZzUserCommandLog.h"
#include "support/TestFolder.h"

namespace mi_app_test {

class MIApplicationShellTest : public QtWidgetTest {
 protected:
  static void SetUpTestSuite() {
    setenv("STROVANE_AUDIO", "null", 1);
    AudioHardware::Terminate();
    static int argc = 1;
    static char name[] = "AppTests";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) sApp = std::make_unique<MIShellApplication>(argc, argv);
  }
  static void TearDownTestSuite() {
    sApp.reset();
    AudioHardware::Terminate();
  }
  void TearDown() override {
    if (fBrokenDevice != 0) {
      AudioHardware::SetDefaultOutputDevice(0);
      AudioHardware::RemoveNullDevice(fBrokenDevice);
    }
    ZzSetUserCommandsLogFileName(nullptr);
  }

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static inline std::unique_ptr<MIShellApplication> sApp;
  TestFolder fFolder{"strovane-shell"};
  AudioDeviceID fBrokenDevice = 0;
};

// New Document makes `path`, Open opens its package; Save To is never answered.
class ScriptedNewDocument final : public MIDocumentFileDialogs {
 public:
  std::string path;
  std::string chooseDocumentToOpen(QWidget*) override { return path + ".ZOK"; }
  std::string chooseSaveToDestination(QWidget*, const std::string&, const std::string&) override { return {}; }
  std::string chooseNewDocumentPath(QWidget*) override { return path; }
};

// The whole application with its palettes up, on a new document made through File > New
// whose window shows at 1000 x 600: for the suites that walk roads through the menus, the
// window and the palettes.
class MIApplicationWindowTest : public MIApplicationShellTest {
 protected:
  void SetUp() override {
    fShell = std::make_unique<MIApplicationShell>(*MIShellApplication::instance(), fEngine, fPreferences);
    fDefaults = std::make_unique<MIUserDefaults>(QString::fromStdString(fFolder.File("Strovane-AV.conf")));
    fPalettes = std::make_unique<MIApplicationPalettes>(*fShell, *fDefaults);
    fShell->startUp(fFolder.File("Strovane-AV.txt"));
    fPalettes->launchFinished();
    fDialogs.path = fFolder.File("Song");
    fShell->documents().setFileDialogs(&fDialogs);
    WhenModalShows<QDialog>([](QDialog& properties) { properties.accept(); });
    fShell->actions().action(MIActionId::kNewDocument)->trigger();
    fDocument = fShell->documents().currentDocument();
    ASSERT_NE(fDocument, nullptr);
    documentMade();
    if (HasFatalFailure()) return;
    fController = fDocument->windowController();
    ASSERT_NE(fController, nullptr);
    MITimelineWindow* window = fController->timelineWindow();
    ASSERT_NE(window, nullptr);
    window->resize(1000, 600);
    window->show();
    QApplication::processEvents();
    fView = window->topLevelContainerView();
  }
  void TearDown() override {
    if (fPalettes) fPalettes->applicationWillTerminate();
    if (fShell) fShell->shutDown();
    fPalettes.reset();
    fShell.reset();
    MIApplicationShellTest::TearDown();
  }
  // What a suite puts in the new document before its window shows.
  virtual void documentMade() {}

  MIRealEngineFacade fEngine;
  MIStartupPreferencesStore fPreferences;
  ScriptedNewDocument fDialogs;
  std::unique_ptr<MIApplicationShell> fShell;
  std::unique_ptr<MIUserDefaults> fDefaults;
  std::unique_ptr<MIApplicationPalettes> fPalettes;
  MIDivirizDocument* fDocument = nullptr;
  MIMainViewController* fController = nullptr;
  MITopLevelContainerRep* fView = nullptr;
};

}  // namespace mi_app_test
