#pragma once
// The DV capture panel: the live picture and sound of a DV source, Record and Stop writing
// takes as QuickTime movies into the document's project folder, the list of takes with their
// keep flags, the elapsed time and the free disk space, and leaving by importing the kept
// takes or discarding them all.
//
// Each take's movie file is a new video data-file reference of the document, made when the
// recording starts (MIDVTake): the import hands the reference to the clips, and a take that
// is discarded or not kept lets go of it; when the panel closes, the files of the takes it
// made that nothing holds any longer are removed.
//
// Capture runs on the source's thread: every frame goes to the live view and, while
// recording, to the take writer. The panel's timers (main thread) watch the elapsed time, the
// writer's failure flag, the source's state and the free space; each of them stops a
// recording early with the frames written kept.
//
// Modes: 0 preview, 1 recording, 2 take shown (the take's play-back view replaces the live
// picture), 3 idle.
//
// The camera's tape transport (MICameraControlWidget) sits under the picture when the
// services give a camera bus: it is polled every second, the tape is started when a
// recording starts (the take holds the frames that arrive while it starts, from the press of
// Record on) and stopped after it, and whatever ends a recording from the camera's side
// (the tape leaving play, the camera switched to camera mode, gone, or a bus reset) stops it
// the way Stop does, so that the take is kept and listed.

#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Capture/DvSource.h"
#include "Platform/Capture/DvTakeWriter.h"
#include "Source/MI/Model/MIDVCaptureRules.h"
#include "Source/MI/Model/MIDVTake.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class AvcBus;
class AvcTransport;
class DvTakeSource;
class MICameraControlWidget;
class MISequenceGrabberView;
class TVostDoc;
class VostDataFileRef;

// What the panel needs from the application.
struct MIDVCaptureServices {
  // The open document, whose project folder receives the takes; null when none is open.
  std::function<TVostDoc*()> document;
  // Bytes available to this user on the volume of a path; -1 when unknown.
  std::function<int64_t(const std::string&)> freeSpace;
  // The DV input to use.
  std::function<std::unique_ptr<DvSource>()> makeSource;
  // The camera bus (not owned; it outlives the panel); null or unset: no camera.
  std::function<AvcBus*()> cameraBus;
  // Imports the kept takes into the document (one undoable command). False when the person
  // cancelled (the stacking question) or the import failed: the panel stays open with every
  // take.
  std::function<bool(const std::vector<MIDVTake>&)> importTakes;
  // The speed of a take's play-back, in multiples of real time (tests raise it).
  double playbackSpeed = 1.0;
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

  // Opens the source and the camera and starts the preview (what showing the panel does).
  void openAll();
  // Stops the source, the camera and the previews; the monitors leave the engine and are
  // deleted.
  void closeAll();

  void record();
  void stopRecording();
  void takeSelected(int index);
  // Play-back of the take shown: play (pauses when already playing), pause, and stop, which
  // goes back to the take's beginning.
  void playTake();
  void pauseTake();
  void stopTake();
  // One tick of the play-back timer: a take that reached its end stops.
  void playTick();
  void keepTake();
  void keepAllTakes();
  void keepNoTakes();
  void discardTake();
  void importAndClose();
  void cancelAndClose();
  // One tick of the panel's second timer: elapsed time, failures and free space.
  void timeTick();

  int mode() const { return fMode; }
  const std::vector<MIDVTake>& takes() const { return fTakes; }
  MISequenceGrabberView* grabberView() const { return fView; }
  MISequenceGrabberView* playbackView() const { return fPlaybackView; }
  // The view the panel shows: the live picture or the take's play-back.
  QWidget* shownView() const;
  MICameraControlWidget* cameraControl() const { return fCamera; }
  // The take being played back, or null when none is loaded.
  DvTakeSource* takePlayer() const { return fTakePlayer.get(); }
  bool isPlayingTake() const;
  QPushButton* playButton() const { return fPlayButton; }
  QPushButton* pauseButton() const { return fPauseButton; }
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
  QTimer* playTimer() const { return fPlayTimer; }

protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

private:
  void setMode(int mode);
  void cameraModeChanged(int mode);
  void openSource();
  void closeSource();
  void openCamera();
  void closeCamera();
  void receive(const DvSourceFrame& frame);
  void showTakeStill(int64_t frame);
  void stopTakePlayer();
  void showView(QWidget* view);
  void updateTakesPopup();
  void updateControls();
  void updateRecordState();
  void updateFreeSpace();
  void stopForReason(const QString& title, const QString& message);
  void cleanup();
  void setReason(const QString& text);
  void finalCleanup();
  TVostDoc* document() const;
  std::string projectFolder() const;
  // Makes the file of a new take and opens `writer` on it: the reference the controller then
  // holds, or null (the reason shown).
  VostDataFileRef* openTakeFile(DvTakeWriter& writer, DvSystem system);
  // Lets go of the recording's reference, which no take received.
  void dropTakeFile(bool removeFile);
  void alert(const QString& title, const QString& message);

  MIDVCaptureServices fServices;
  std::unique_ptr<DvSource> fSource;
  std::unique_ptr<AvcTransport> fTransport;
  std::unique_ptr<DvTakeSource> fTakePlayer;
  QStackedWidget* fMovieContainer = nullptr;
  MISequenceGrabberView* fView = nullptr;
  MISequenceGrabberView* fPlaybackView = nullptr;
  MICameraControlWidget* fCamera = nullptr;
  QLabel* fDeviceTextField = nullptr;
  QLabel* fReasonField = nullptr;
  QLabel* fDurationField = nullptr;
  QLabel* fDiskFreeSpace = nullptr;
  QPushButton* fRecordButton = nullptr;
  QPushButton* fStopButton = nullptr;
  QPushButton* fPlayButton = nullptr;
  QPushButton* fPauseButton = nullptr;
  QComboBox* fTakesPopup = nullptr;
  QCheckBox* fKeepCheckbox = nullptr;
  QPushButton* fKeepAllButton = nullptr;
  QPushButton* fKeepNoneButton = nullptr;
  QPushButton* fDiscardButton = nullptr;
  QPushButton* fImportButton = nullptr;
  QPushButton* fCancelButton = nullptr;
  QTimer* fTimeTimer = nullptr;
  QTimer* fFreeSpaceTimer = nullptr;
  QTimer* fPlayTimer = nullptr;

  int fMode = 3;
  int fCurrentTakeIndex = -1;
  int64_t fTime = 0;
  std::vector<MIDVTake> fTakes;
  MIDVTake fCurrentTake;
  // The file of the take being recorded, held with one use count while recording.
  VostDataFileRef* fMovieFileRef = nullptr;
  // The take files this panel made: removed when it closes, unless something holds them.
  struct MadeFile {
    TVostDoc* doc = nullptr;
    uint32_t index = 0;
  };
  std::vector<MadeFile> fMadeFiles;
  bool fClosed = false;

  // Shared with the source's thread.
  std::mutex fWriterLock;
  std::unique_ptr<DvTakeWriter> fWriter;
  std::atomic<int> fSystem{int(DvSystem::kUnknown)};
};
