#pragma once
// The application shell over the real engine on the null audio device, for the suites that
// walk whole roads through its menus: one MIShellApplication for the suite, a test folder,
// and document file dialogs answered with one path.

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "App/QtWidgetTestSupport.h"
#include "Platform/Audio/AudioHardware.h"
#include "Source/MI/Shell/MIDocumentController.h"
#include "Source/MI/Shell/MIShellApplication.h"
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

}  // namespace mi_app_test
