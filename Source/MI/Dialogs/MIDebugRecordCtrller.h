#pragma once
// A developer's panel over the recording manager: a Record toggle and Done, without takes
// list, strips or timers (the meter, enable, monitor and join controls are placed and do
// nothing). When it closes with takes recorded it offers to turn them into clips; the takes
// go only after their clips were made, or when the user answers "No".

#include <QDialog>

#include "Source/MI/Dialogs/MIAudioRecController.h"

class MIPreferences;
class MIVUMeterView;
class QPushButton;

class MIDebugRecordCtrller : public QDialog {
 public:
  MIDebugRecordCtrller(MEAudioRecordManager* manager, MIPreferences* preferences, MIAudioRecControllerHooks hooks,
                       QWidget* parent = nullptr);
  ~MIDebugRecordCtrller() override;

  // Runs the whole panel for the hooks' document.
  static void displayDebugRecordDlg(MEAudioRecordManager* manager, MIPreferences* preferences,
                                    MIAudioRecControllerHooks hooks, QWidget* parent = nullptr);

  void setDeviceLookup(MIAudioRecorder::DeviceLookup lookup) { fDeviceLookup = std::move(lookup); }
  // Chooses the input device and prepares the manager; false (after the alert) without one.
  bool setDoc(MIDocumentPort* document);
  void recordButtonPressed();
  void donePressed() { accept(); }
  // After the panel closed: the question and the import, then the manager idle.
  void finishTakes();

  QPushButton* recordButton() const { return fRecordButton; }
  QPushButton* doneButton() const { return fDoneButton; }

 private:
  bool importTakes();

  MEAudioRecordManager* fManager;
  MIPreferences* fPreferences;
  MIAudioRecControllerHooks fHooks;
  MIAudioRecorder::DeviceLookup fDeviceLookup;
  QPushButton* fRecordButton = nullptr;
  QPushButton* fDoneButton = nullptr;
  MIVUMeterView* fVUMeterView = nullptr;
  QPushButton* fEnableLeftButton = nullptr;
  QPushButton* fEnableRightButton = nullptr;
  QPushButton* fMonitorButton = nullptr;
  QPushButton* fJoinedButton = nullptr;
};
