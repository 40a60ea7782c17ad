/*
 * Sends tape commands to the camera and keeps the buttons, the message and the mode in step with
 * what the camera answers. A poll or a click passes the current mode and state to a rule function,
 * and the code here carries out the outcome: it sets the mode, sends the command and emits the
 * signals. The last state and the failure count carry over from one poll to the next and are reset
 * together when the transport is replaced or reopened. Nothing is polled until setTransport has
 * supplied an open transport.
 */
#include "Source/MI/Dialogs/MICameraControlWidget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "Platform/Capture/AvcTransport.h"
#include "Source/MI/Timeline/MIImageController.h"

namespace {

// The button is checkable so that its icon can switch images: "play" shows playbar_button_play_off
// while unchecked and playbar_button_play_on while checked.
QToolButton* MakeTapeButton(QWidget* parent, const char* name, const char* image, const char* tip)
{
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setToolTip(QString::fromLatin1(tip));
  button->setCheckable(true);
  button->setAutoRaise(true);
  const std::string base = std::string("playbar_button_") + image;
  QIcon icon;
  icon.addPixmap(QPixmap::fromImage(MIImageController::imageNamed(base + "_off")), QIcon::Normal, QIcon::Off);
  icon.addPixmap(QPixmap::fromImage(MIImageController::imageNamed(base + "_on")), QIcon::Normal, QIcon::On);
  button->setIcon(icon);
  button->setIconSize(QSize(32, 32));
  return button;
}

} // namespace

MICameraControlWidget::MICameraControlWidget(QWidget* parent) : QWidget(parent)
{
  fBeep = [] { QApplication::beep(); };
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* row = new QHBoxLayout;
  row->setSpacing(2);
  fRewind = MakeTapeButton(this, "videoRewButton", "back", "Rewind");
  fPlay = MakeTapeButton(this, "videoPlayButton", "play", "Play");
  fPause = MakeTapeButton(this, "videoPauseButton", "pause", "Pause");
  fStop = MakeTapeButton(this, "videoStopButton", "stop", "Stop");
  fFastForward = MakeTapeButton(this, "videoFFButton", "forward", "Fast forward");
  const std::pair<QToolButton*, void (MICameraControlWidget::*)()> actions[] = {
      {fRewind, &MICameraControlWidget::rewind}, {fPlay, &MICameraControlWidget::play},
      {fPause, &MICameraControlWidget::pause},   {fStop, &MICameraControlWidget::stop},
      {fFastForward, &MICameraControlWidget::fastForward}};
  for (const auto& [button, action] : actions) {
    row->addWidget(button);
    // The highlight shows the camera's state, not the click: the next poll sets it.
    connect(button, &QToolButton::clicked, this, [this, button = button, action = action] {
      // A checkable button has already toggled itself when clicked arrives, so toggling it again
      // restores the look it had before. setChecked does not emit clicked, so this does not run
      // the action twice.
      button->setChecked(!button->isChecked());
      (this->*action)();
    });
  }
  row->addStretch(1);
  column->addLayout(row);
  fMessage = new QLabel(this);
  fMessage->setObjectName(QStringLiteral("cameraMessage"));
  column->addWidget(fMessage);
  fMessage->hide();

  // Neither timer runs yet; setTransport starts them.
  fPollTimer = new QTimer(this);
  fPollTimer->setInterval(1000);
  connect(fPollTimer, &QTimer::timeout, this, &MICameraControlWidget::poll);
  fResetTimer = new QTimer(this);
  fResetTimer->setInterval(2000);
  connect(fResetTimer, &QTimer::timeout, this, &MICameraControlWidget::checkBusReset);
  updateEnabling();
}

MICameraControlWidget::~MICameraControlWidget() = default;

void MICameraControlWidget::setTransport(AvcTransport* transport)
{
  fTransport = transport;
  fState = kAvcNoAnswer;
  fFailures = 0;
  showHighlights(MITapeButtons());
  // The reset timer runs for a closed transport too, because a bus reset is what makes
  // checkBusReset try to open it again. The poll timer needs an open one.
  if (fTransport) {
    fTransport->TakeBusReset(); // what happened before is no news
    fResetTimer->start();
  } else {
    fResetTimer->stop();
  }
  if (isCameraConnected())
    fPollTimer->start();
  else
    fPollTimer->stop();
  updateEnabling();
  emit connectedChanged(isCameraConnected());
}

bool MICameraControlWidget::isCameraConnected() const
{
  return fTransport && fTransport->IsOpen();
}

void MICameraControlWidget::setMode(int mode)
{
  // This return ends the round trip with the panel, which answers modeChanged by calling setMode
  // with the same mode. For that, fMode must be stored before the signal goes out.
  if (mode == fMode)
    return;
  fMode = mode;
  updateEnabling();
  emit modeChanged(mode);
}

QString MICameraControlWidget::message() const
{
  return fMessage->text();
}

void MICameraControlWidget::showMessage(const QString& text)
{
  fMessage->setText(text);
  fMessage->setVisible(!text.isEmpty());
}

void MICameraControlWidget::poll()
{
  if (!isCameraConnected())
    return;
  const MICameraPollOutcome out = MICameraPoll(fMode, fState, fTransport->TransportState(), fFailures);
  // Compared before fState is overwritten. A new state that is a real answer clears an old
  // message; a lost answer leaves it standing.
  const bool changed = out.state != fState;
  fState = out.state;
  fFailures = out.failures;
  if (changed && fState != kAvcNoAnswer)
    showMessage(QString());
  if (out.highlightsChanged)
    showHighlights(out.highlights);
  // The state is already stored here, so a stopTapeAfterRecording called from this signal sees it
  // and does not wait for a silent camera. The handler may change fMode through setMode; out.mode,
  // worked out earlier, is applied afterwards and has the last word.
  if (out.stopRecording)
    emit stopRecordingRequested();
  setMode(out.mode);
  if (out.blueScreen != MIChange::kKeep)
    emit blueScreenRequested(out.blueScreen == MIChange::kOn);
  // Needed although setMode updates the buttons too: it returns early when only the camera's state
  // has changed.
  updateEnabling();
  if (out.cameraGone)
    emit cameraGone();
}

void MICameraControlWidget::checkBusReset()
{
  if (!fTransport || !fTransport->TakeBusReset())
    return;
  // Read before the transport is closed, so that connectedChanged is emitted only if reopening
  // gave a different result.
  const bool wasConnected = isCameraConnected();
  fTransport->Close();
  fTransport->Open();
  fState = kAvcNoAnswer;
  fFailures = 0;
  showHighlights(MITapeButtons());
  // Playing back a recorded take does not need the camera, so that mode survives the reset; the
  // others fall back to idle.
  if (fMode != kMICaptureModeTakePlayback)
    setMode(kMICaptureModeIdle);
  emit busReset();
  if (isCameraConnected())
    fPollTimer->start();
  else
    fPollTimer->stop();
  updateEnabling();
  if (wasConnected != isCameraConnected())
    emit connectedChanged(isCameraConnected());
  // Polls at once instead of leaving the state at kAvcNoAnswer until the timer's next tick.
  poll();
}

void MICameraControlWidget::runTapeAction(MITapeAction action)
{
  const MITapeActionOutcome out = MITapeActionFor(action, fMode, fState);
  if (out.beep) {
    if (fBeep)
      fBeep();
    return;
  }
  // A negative mode means that the action leaves the mode alone. The mode changes even without a
  // camera; only the command is then dropped.
  if (out.mode >= 0)
    setMode(out.mode);
  if (isCameraConnected())
    fTransport->DeviceControl(out.command);
}

void MICameraControlWidget::play()
{
  runTapeAction(MITapeAction::kPlay);
}

void MICameraControlWidget::pause()
{
  runTapeAction(MITapeAction::kPause);
}

void MICameraControlWidget::stop()
{
  runTapeAction(MITapeAction::kStop);
}

void MICameraControlWidget::rewind()
{
  runTapeAction(MITapeAction::kRewind);
}

void MICameraControlWidget::fastForward()
{
  runTapeAction(MITapeAction::kFastForward);
}

bool MICameraControlWidget::startTapeForRecording()
{
  if (!isCameraConnected())
    return true; // nothing to start: a source without a camera records as it is
  if (MICameraStartTapeForRecording(*fTransport, fState))
    return true;
  showMessage(QString::fromLatin1(kMICameraDoesNotRespond));
  // The panel starts the tape before it enters the recording mode, so this applies only where the
  // mode was set first.
  if (fMode == kMICaptureModeRecording)
    setMode(kMICaptureModePreview);
  emit cameraDoesNotRespond();
  return false;
}

void MICameraControlWidget::stopTapeAfterRecording()
{
  // A camera in camera mode has no tape to stop; one that no longer answers is not kept
  // waiting for (each command to an offline camera costs seconds).
  if (isCameraConnected() && fState != kAvcStateRecordPause && fState != kAvcNoAnswer)
    fTransport->Stop();
}

void MICameraControlWidget::showHighlights(const MITapeButtons& on)
{
  fPlay->setChecked(on.play);
  fStop->setChecked(on.stop);
  fPause->setChecked(on.pause);
  fFastForward->setChecked(on.fastForward);
  fRewind->setChecked(on.rewind);
}

// Depends on the connection, fState and fMode, so it has to run after a change to one of them.
// While recording, all five buttons are off whatever the camera allows.
void MICameraControlWidget::updateEnabling()
{
  const MICameraControlsEnabled enabled = MICameraControlsFor(isCameraConnected(), fState);
  const bool tape = enabled.tapeButtons && fMode != kMICaptureModeRecording;
  for (QToolButton* button : {fRewind, fPlay, fPause, fStop, fFastForward})
    button->setEnabled(tape);
}
