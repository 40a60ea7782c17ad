#pragma once
// The camera's tape transport inside the DV capture panel: five buttons (rewind, play,
// pause, stop, fast forward) that send AV/C commands to the camera, light up after the
// transport state polled every second, and follow the panel's mode. The widget keeps a copy
// of the panel's mode (`setMode`); the changes a poll or a button makes to it are announced
// with `modeChanged`, and the panel does the rest of its mode change there. A recording the
// camera ends (the tape leaves play, the camera is gone) is asked of the panel with
// `stopRecordingRequested`. Used alone, it drives the tape and keeps its own mode.
//
// Everything runs on the interface's thread; a transaction that waits for an offline camera
// (up to 5 s) blocks it, as does starting the tape for a recording (up to about 5 s).

#include <QWidget>

#include <cstdint>
#include <functional>

#include "Source/MI/Model/MICameraControlRules.h"

class AvcTransport;
class QLabel;
class QTimer;
class QToolButton;

class MICameraControlWidget : public QWidget {
  Q_OBJECT
public:
  explicit MICameraControlWidget(QWidget* parent = nullptr);
  ~MICameraControlWidget() override;

  // The camera to drive (not owned; it outlives the widget or is replaced first), or null.
  // An open transport is connected: polling starts and the controls enable.
  void setTransport(AvcTransport* transport);
  AvcTransport* transport() const { return fTransport; }
  bool isCameraConnected() const;

  // The panel's mode (kMICaptureMode…); announced with modeChanged when it changes.
  void setMode(int mode);
  int mode() const { return fMode; }
  // The last polled transport state, kAvcNoAnswer when none.
  int64_t cameraState() const { return fState; }

  // One poll of the transport state (the 1 s timer calls it).
  void poll();
  // Looks for a bus reset (the 2 s timer calls it): the camera is opened again and polled.
  void checkBusReset();

  // The tape buttons' actions; while recording they beep and send nothing.
  void play();
  void pause();
  void stop();
  void rewind();
  void fastForward();

  // Before a recording: puts the tape in motion. False when the camera does not respond; the
  // message is shown, cameraDoesNotRespond is announced and a recording mode falls back to
  // the preview.
  bool startTapeForRecording();
  // After a recording: stops the tape, unless the camera is in camera mode or no longer
  // answers.
  void stopTapeAfterRecording();

  // The system beep by default.
  void setBeep(std::function<void()> beep) { fBeep = std::move(beep); }

  QToolButton* playButton() const { return fPlay; }
  QToolButton* stopButton() const { return fStop; }
  QToolButton* pauseButton() const { return fPause; }
  QToolButton* fastForwardButton() const { return fFastForward; }
  QToolButton* rewindButton() const { return fRewind; }
  QString message() const;
  QTimer* pollTimer() const { return fPollTimer; }

signals:
  void modeChanged(int mode);
  void stopRecordingRequested();
  // The live picture's blue screen: shown (true) or hidden.
  void blueScreenRequested(bool show);
  void cameraGone();
  void busReset();
  void cameraDoesNotRespond();
  void connectedChanged(bool connected);

private:
  void runTapeAction(MITapeAction action);
  void showHighlights(const MITapeButtons& on);
  void updateEnabling();
  void showMessage(const QString& text);

  AvcTransport* fTransport = nullptr;
  int fMode = kMICaptureModeIdle;
  int64_t fState = -1;
  int fFailures = 0;
  std::function<void()> fBeep;

  QToolButton* fRewind = nullptr;
  QToolButton* fPlay = nullptr;
  QToolButton* fPause = nullptr;
  QToolButton* fStop = nullptr;
  QToolButton* fFastForward = nullptr;
  QLabel* fMessage = nullptr;
  QTimer* fPollTimer = nullptr;
  QTimer* fResetTimer = nullptr;
};
