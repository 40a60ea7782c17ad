#include "Source/MI/Palettes/MIMixerController.h"

#include <QSplitter>

#include "Source/MI/Palettes/MIMixerView.h"

namespace {
MIMixerController* gSharedMixer = nullptr;
}  // namespace

MIMixerController::MIMixerController(MIPaletteController& controller) : MIDivirizPalette(controller) {
  gSharedMixer = this;
}

// The base deletes the window, and the view with it.
MIMixerController::~MIMixerController() {
  if (gSharedMixer == this) gSharedMixer = nullptr;
}

MIMixerController* MIMixerController::sharedMixerController() { return gSharedMixer; }

bool MIMixerController::ignoreArrowKeys() const { return fView ? fView->ignoreArrowKeys() : true; }

MIMixerView* MIMixerController::mixerView() {
  window();
  return fView.data();
}

QWidget* MIMixerController::buildWindow() {
  fView = new MIMixerView;
  return fView.data();
}

// The window starts 600 points wide plus the divider, at its one height.
void MIMixerController::windowWasLoaded() {
  if (fView) fView->resize(600 + fView->splitView()->handleWidth(), fView->minimumHeight());
}
