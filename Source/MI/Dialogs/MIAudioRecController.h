#pragma once
// The audio recorder window: a row of input strips (one per pair of inputs, at least three
// places), the transport (Play, Stop, Pause, Record), the elapsed time or the take's
// duration, the free space of the document's volume, the take list with Keep, Discard,
// Keep All and Keep None, and Import and Cancel. It runs modally over the application; the
// rules are MIAudioRecorder's, the window shows its state and forwards the controls. The
// meters are refreshed by a clock on the main thread, about 24 times a second.
//
// Import closes the window and imports the marked takes; when the import fails the window
// opens again with every take.

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

#include "Source/MI/Model/MIAudioRecorder.h"

class MEAudioRecordManager;
class MIAudioRecPartController;
class MIPreferences;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

// What the recorder reaches of the application; each may stay empty.
struct MIAudioRecControllerHooks {
  std::function<MIDocumentPort*()> document;
  std::function<MIPoint()> newObjectLocation;
  std::function<long(MICommand*)> doCmd;
  std::function<void()> importDone;
  std::function<int()> stackingMethodPreference;
  std::function<int()> chooseStackingMethod;
};

class MIAudioRecController : public QDialog, public MIAudioRecorderHost {
 public:
  // Results of the modal loop.
  static constexpr int kDiscarded = 1;
  static constexpr int kImport = 2;

  MIAudioRecController(MEAudioRecordManager* manager, MIPreferences* preferences, MIAudioRecControllerHooks hooks,
                       FreeSpaceProbe probe = MIStatvfsFreeSpace, QWidget* parent = nullptr);
  ~MIAudioRecController() override;

  // The whole use of the window: chooses the device, prepares the engine for the current
  // document, runs the window modally and imports or discards at the end.
  void showRecorder();

  // The steps of show(), for tests: prepareWindow answers false when the window does not
  // open (no document, no device, too few inputs); finish answers false when the window
  // is to run again (a failed import).
  bool prepareWindow();
  bool finish(int result);

  // Where device codes are looked up (tests stand in for the engine's device list).
  void setDeviceLookup(MIAudioRecorder::DeviceLookup lookup) { fDeviceLookup = std::move(lookup); }

  MIAudioRecorder& recorder() { return fRecorder; }
  const std::vector<MIAudioRecPartController*>& strips() const { return fAudioRecParts; }
  int emptyPlaces() const { return fEmptyPlaces; }
  QWidget* stripContainer() const { return fAudioRecPartContainer; }
  QPushButton* playButton() const { return fCapturePlayButton; }
  QPushButton* stopButton() const { return fCaptureStopButton; }
  QPushButton* pauseButton() const { return fCapturePauseButton; }
  QPushButton* recordButton() const { return fCaptureRecordButton; }
  QComboBox* takesPopupButton() const { return fTakesPopupButton; }
  QPushButton* discardButton() const { return fDiscardButton; }
  QCheckBox* keepCheckbox() const { return fKeepCheckbox; }
  QPushButton* keepAllButton() const { return fKeepAllButton; }
  QPushButton* keepNoneButton() const { return fKeepNoneButton; }
  QPushButton* importButton() const { return fImportButton; }
  QPushButton* cancelButton() const { return fCancelButton; }
  QLabel* durationField() const { return fDurationField; }
  QLabel* diskFreeSpace() const { return fDiskFreeSpace; }
  QTimer* timer(MIRecorderTimer which) const;
  QTimer* meterClock() const { return fMeterClock; }

  // The buttons' actions.
  void importAndClose();
  void cancelAndClose();

  // ---- MIAudioRecorderHost ----
  void startRecorderTimer(MIRecorderTimer timer, int64_t milliseconds) override;
  void stopRecorderTimer(MIRecorderTimer timer) override;
  void beep() override;
  void controlsChanged() override;
  void inputsChanged() override;
  MIDocumentPort* document() override;
  MIPoint newObjectLocation() override;
  long doCmd(MICommand* command) override;
  void importDone() override;
  int stackingMethodPreference() override;
  int chooseStackingMethod() override;

 protected:
  // Escape and the close box ask as Cancel does.
  void reject() override;

 private:
  void buildWindow();
  void createAudioRecParts();
  void deleteAudioRecParts();
  void refresh();
  void updateVUMeters();

  MIAudioRecorder fRecorder;
  MIPreferences* fPreferences;
  MIAudioRecControllerHooks fHooks;
  MIAudioRecorder::DeviceLookup fDeviceLookup;
  QWidget* fAudioRecPartContainer = nullptr;
  std::vector<MIAudioRecPartController*> fAudioRecParts;
  std::vector<QWidget*> fEmptyPlaceViews;
  int fEmptyPlaces = 0;
  QPushButton* fCapturePlayButton = nullptr;
  QPushButton* fCaptureStopButton = nullptr;
  QPushButton* fCapturePauseButton = nullptr;
  QPushButton* fCaptureRecordButton = nullptr;
  QComboBox* fTakesPopupButton = nullptr;
  QPushButton* fDiscardButton = nullptr;
  QCheckBox* fKeepCheckbox = nullptr;
  QPushButton* fKeepAllButton = nullptr;
  QPushButton* fKeepNoneButton = nullptr;
  QPushButton* fImportButton = nullptr;
  QPushButton* fCancelButton = nullptr;
  QLabel* fDurationField = nullptr;
  QLabel* fDiskFreeSpace = nullptr;
  QTimer* fTimeTimer = nullptr;
  QTimer* fFreeSpaceTimer = nullptr;
  QTimer* fPlayTimer = nullptr;
  QTimer* fMeterClock = nullptr;
  bool fRefreshing = false;
  bool fStripsLocked = false;
};
