// Entry point of the strovane-av application.

#include "App/MIQtDialogPresenter.h"
#include "App/MIQtEffectParameterDialog.h"
#include "App/MIVideoOutputs.h"
#include "Source/Vost/VostEffectParameterDialog.h"
#include "Zz/ZzDialogs.h"

#include <QApplication>
#include <QMainWindow>

#include <cstdio>
#include <cstdlib>

namespace {

// Qt aborts with a terse message when no display can be reached; say what to do instead.
bool HasDisplay() {
  auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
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

  QApplication app(argc, argv);
  QApplication::setApplicationName("Strovane-AV");
  QApplication::setOrganizationName("Strovane-AV");

  MIQtDialogPresenter dialogs;
  ZzSetDialogPresenter(&dialogs);
  MIQtEffectParameterDialog effectDialog;
  VostSetEffectParameterDialog(&effectDialog);
  const MIVideoOutputs videoOutputs;

  QMainWindow window;
  window.setWindowTitle("Strovane-AV");
  window.resize(1024, 640);
  window.show();
  const int status = QApplication::exec();
  VostSetEffectParameterDialog(nullptr);
  ZzSetDialogPresenter(nullptr);
  return status;
}
