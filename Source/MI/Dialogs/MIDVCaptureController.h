#pragma once
// The DV capture panel: the live picture and sound of a DV source, Record and Stop writing
// takes as QuickTime movies into the document's project folder, the list of takes with their
// keep flags, the elapsed time and the free disk space, and leaving by importing the kept
// takes or discarding them all.
//
// Capture runs on the source's thread: every frame goes to the live view and, while
// recording, to the take writer. The panel's timers (main thread) watch the elapsed time, the
// writer's failure flag, the source's state and the free space; each of them stops a
// recording early with the frames written kept.
//
// Modes: 0 preview, 1 recording, 2 take shown, 3 idle.
//
// Not here yet: the camera's tape transport (buttons, polling, starting the tape before a
// recording), play-back of a take, and the placement of imported takes, which importTakes
// is given to do.

#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Capture/DvSource.h"
#include "Platform/Capture/DvTakeWriter.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class MISequenceGrabberView;

struct MIDVCaptureTake {
  std::string path;
  bool kept = false;
  int64_t frames = 0;     // whole DV frames in the movie
  int rateNum = 25;       // the movie's frame rate, rateNum / rateDen
  int rateDen = 1;
  int failure = 0;        // the write error that ended it early, 0 when none
};

// What the panel needs from the application.
struct MIDVCaptureServices {
  // The open document's project folder; empty when no document is open.
  std::function<std::string()> projectFolder;
  // The document's sound rate.
  std::function<int()> documentSoundRate;
  // Bytes available to this user on the volume of a path; -1 when unknown.
  std::function<int64_t(const std::string&)> freeSpace;
  // The DV input to use.
  std::function<std::unique_ptr<DvSource>()> makeSource;
  // Imports the kept takes into the document (one undoable command).
  std::function<void(const std::vector<MIDVCaptureTake>&)> importTakes;
  // A stop alert: title and message. Defaults to a warning box over the panel.
  std::function<void(const QString&, const QString&)> alert;
  // The "Discard all takes ?" question; true for Discard. Defaults to a question box.
  std::function<bool(const QString&)> confirmDiscard;
};

// The services that need no document: the free-space probe and the DV source, which replays
// the DV file named by STROVANE_DV_REPLAY when that is set, and is the 1394 input otherwise.
MIDVCaptureServices MIDVCaptureDefaultServices();

// statvfs: f_bavail × f_frsize (the blocks this user may still fill); -1 on failure.
int64_t MIDVFreeSpaceProbe(const std::string& path);

class MIDVCaptureController : public QDialog {
public:
  explicit MIDVCaptureController(MIDVCaptureServices services, QWidget* parent = nullptr);
  ~MIDVCaptureController() override;

  // Runs the panel modally over `parent` until it is closed.
  static void runModal(MIDVCaptureServices services, QWidget* parent);

  // Opens the source and starts the preview (what showing the panel does).
  void openAll();
  // Stops the source and the preview; the monitor leaves the engine and is deleted.
  void closeAll();

  void record();
  void stopRecording();
  void takeSelected(int index);
  void keepTake();
  void discardTake();
  void importAndClose();
  void cancelAndClose();
  // One tick of the panel's second timer: elapsed time, failures and free space.
  void timeTick();

  int mode() const { return fMode; }
  const std::vector<MIDVCaptureTake>& takes() const { return fTakes; }
  MISequenceGrabberView* grabberView() const { return fView; }
  DvSource* source() const { return fSource.get(); }
  QPushButton* recordButton() const { return fRecordButton; }
  QPushButton* stopButton() const { return fStopButton; }
  QComboBox* takesPopup() const { return fTakesPopup; }
  QCheckBox* keepCheckbox() const { return fKeepCheckbox; }
  QLabel* reasonField() const { return fReasonField; }
  QLabel* durationField() const { return fDurationField; }
  QLabel* freeSpaceField() const { return fDiskFreeSpace; }
  QLabel* deviceField() const { return fDeviceTextField; }
  QTimer* timeTimer() const { return fTimeTimer; }

protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

private:
  void setMode(int mode);
  void receive(const DvSourceFrame& frame);
  void updateTakesPopup();
  void updateRecordState();
  void updateFreeSpace();
  void stopForReason(const QString& title, const QString& message);
  void finalCleanup(bool deleteUnkept);
  void alert(const QString& title, const QString& message);

  MIDVCaptureServices fServices;
  std::unique_ptr<DvSource> fSource;
  MISequenceGrabberView* fView = nullptr;
  QLabel* fDeviceTextField = nullptr;
  QLabel* fReasonField = nullptr;
  QLabel* fDurationField = nullptr;
  QLabel* fDiskFreeSpace = nullptr;
  QPushButton* fRecordButton = nullptr;
  QPushButton* fStopButton = nullptr;
  QComboBox* fTakesPopup = nullptr;
  QCheckBox* fKeepCheckbox = nullptr;
  QPushButton* fDiscardButton = nullptr;
  QPushButton* fImportButton = nullptr;
  QPushButton* fCancelButton = nullptr;
  QTimer* fTimeTimer = nullptr;
  QTimer* fFreeSpaceTimer = nullptr;

  int fMode = 3;
  int fCurrentTakeIndex = -1;
  int64_t fTime = 0;
  std::vector<MIDVCaptureTake> fTakes;
  std::vector<MIDVCaptureTake> fDiscarded; // files to remove unless imported
  MIDVCaptureTake fCurrentTake;
  bool fClosed = false;

  // Shared with the source's thread.
  std::mutex fWriterLock;
  std::unique_ptr<DvTakeWriter> fWriter;
  std::atomic<int> fSystem{int(DvSystem::kUnknown)};
};
