/*
 * Connects the Preferences window to the running application: it fills a set of hooks the window
 * calls while it is open, then passes the preferences on to the document options once it has
 * closed. The hooks that need a document or a shared controller look it up when they run, not when
 * they are set, and test each pointer on the way. The audio port forwards to the engine and
 * converts its strings. The one state kept between calls is whether the last device change left a
 * player.
 */
#include "App/MIPreferencesWindow.h"

#include <QApplication>
#include <QWidget>

#include "Source/MI/Dialogs/MIPreferencesController.h"
#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/Palettes/MIMixerController.h"
#include "Source/MI/Palettes/MIMixerView.h"
#include "Source/MI/Palettes/MITimePaletteController.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/MI/Timeline/MIMainViewController.h"
#include "Source/MI/Timeline/MIRuler.h"
#include "Source/MI/Timeline/MITimelineWindow.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/_ME/MEApplicationServices.h"
#include "Source/Vost/_ME/MEAudioDeviceDesc.h"

namespace {
// Written only by the playerChanged hook below and kept for the whole run, so it outlives the
// window that set it.
bool gOutputDeviceLost = false;
}  // namespace

// Each entry pairs a device's name with its string code, in the enumerator's order; the code is
// what deviceIDFromCode() takes.
MIAudioDeviceList MIEngineAudioOutput::devices() {
  const MEAudioDeviceDescEnumerator snapshot;
  MIAudioDeviceList list;
  for (long i = 0; i < snapshot.GetNbInputDevices(); ++i)
    list.inputs.push_back({snapshot.GetInputDeviceName(i).getStdString(), snapshot.GetInputDeviceStringCode(i).getStdString()});
  for (long i = 0; i < snapshot.GetNbOutputDevices(); ++i)
    list.outputs.push_back(
        {snapshot.GetOutputDeviceName(i).getStdString(), snapshot.GetOutputDeviceStringCode(i).getStdString()});
  return list;
}

std::string MIEngineAudioOutput::defaultOutputCode() {
  return MEAudioDeviceDesc::GetDefaultOutputStringCode().getStdString();
}

std::string MIEngineAudioOutput::defaultInputCode() {
  return MEAudioDeviceDesc::GetDefaultInputStringCode().getStdString();
}

unsigned long MIEngineAudioOutput::deviceIDFromCode(const std::string& code) {
  return MEAudioDeviceDesc::GetAudioDeviceIDFromStringCode(ZzString(code.c_str()));
}

VostErr MIEngineAudioOutput::changeOutputDevice(unsigned long deviceID, unsigned long* frames) {
  return TVostMediaEngine::ChangeOutputDevice(deviceID, frames);
}

bool MIOutputDeviceLost() { return gOutputDeviceLost; }

void MIShowPreferencesWindow(MIPreferences& preferences, MEApplicationServices* services,
                             const std::function<MIDivirizDocument*()>& currentDocument,
                             const std::function<void()>& menusChanged) {
  // The hooks keep a bare pointer to this local, so it must live until the window has closed; that
  // holds because showPreferences() is modal.
  MIEngineAudioOutput output;
  MIPreferencesWindowHooks hooks;
  hooks.audio = &output;
  hooks.deviceNotifications = services;
  hooks.redrawAllMainWindows = [] {
    if (MIAppServices* app = MIAppServices::Get()) app->redrawAllMainWindows();
  };
  hooks.timeDisplayChanged = [currentDocument] {
    if (MITimePaletteController* time = MITimePaletteController::sharedTimePaletteController()) time->checkSMPTEBPM();
    // The rulers are reached through the open document's window only: a window that is
    // closing, or one that merely holds widgets, is never asked.
    MIDivirizDocument* document = currentDocument ? currentDocument() : nullptr;
    MIMainViewController* controller = document != nullptr ? document->windowController() : nullptr;
    MITimelineWindow* window = controller != nullptr ? controller->timelineWindow() : nullptr;
    // A missing link anywhere in the chain above ends here as null, and the rulers are left alone.
    if (MIRuler* ruler = window != nullptr ? window->ruler() : nullptr) {
      ruler->refreshMarksImage();
      ruler->update();
    }
  };
  hooks.purgeUndoStack = [currentDocument, menusChanged] {
    MIDivirizDocument* document = currentDocument ? currentDocument() : nullptr;
    if (document == nullptr || document->model() == nullptr) return;
    // The redo stack and the change count stay as they are.
    document->model()->undoStack().clear();
    if (menusChanged) menusChanged();
  };
  hooks.stopMixerMeters = [] {
    if (MIMixerController* mixer = MIMixerController::sharedMixerController())
      if (MIMixerView* view = mixer->mixerView()) view->terminateDrawingThread();
  };
  // With no document open the view is still called, with null in place of the document.
  hooks.updateMixer = [currentDocument] {
    if (MIMixerController* mixer = MIMixerController::sharedMixerController())
      if (MIMixerView* view = mixer->mixerView()) view->updateContent(currentDocument ? currentDocument() : nullptr);
  };
  // The flag changes before the menus are revalidated, so a check that asks MIOutputDeviceLost()
  // at that point gets the new state.
  hooks.playerChanged = [menusChanged](bool hasPlayer) {
    gOutputDeviceLost = !hasPlayer;
    if (menusChanged) menusChanged();
  };
  MIPreferencesController::showPreferences(preferences, std::move(hooks), QApplication::activeWindow());
  // Commands pushed from now on keep the new number of levels.
  MIDocumentOptions options = MIDivirizDocument::options();
  // Only these three fields change; the others go back as options() gave them.
  options.undoStackDepth = preferences.undoStackDepth();
  options.highQualityPlayback = preferences.isHighQuality();
  options.singleFieldPlayback = preferences.isSingleField();
  MIDivirizDocument::setOptions(options);
  if (menusChanged) menusChanged();
}
