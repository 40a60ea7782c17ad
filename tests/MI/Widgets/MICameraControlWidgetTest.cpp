// The camera's tape buttons on the offscreen platform, driving the fake deck.
#include "Source/MI/Dialogs/MICameraControlWidget.h"

#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "App/QtWidgetTestSupport.h"
#include "Platform/Capture/AvcTransport.h"
#include "Platform/Capture/FakeDeck.h"

namespace {

// Runs the real widget and transport over a fake deck, so a test can press buttons on one side and
// read or change the deck's state on the other. The deck is polled by explicit calls to poll
// rather than by waiting for the timer, and beeps are counted instead of sounded.
class MICameraControlWidgetTest : public QtWidgetTest {
protected:
  void SetUp() override
  {
    QtWidgetTest::SetUp();
    // The transport is opened before the widget receives it, so the widget starts with a connected
    // camera.
    ASSERT_TRUE(transport.Open());
    widget.setBeep([this] { ++beeps; });
    widget.setTransport(&transport);
  }
  FakeDeck deck;
  // Keeps a pointer to the deck, so the deck is declared first. The widget comes after both and is
  // destroyed before them.
  AvcTransport transport{&deck};
  MICameraControlWidget widget;
  int beeps = 0;
};

TEST_F(MICameraControlWidgetTest, TapeButtonsWhileRecordingBeepAndSendNothing)
{
  widget.poll();
  widget.setMode(kMICaptureModeRecording);
  // Drops what the poll sent, so the empty history below speaks only of the five calls.
  deck.ClearHistory();
  for (QToolButton* button : {widget.playButton(), widget.pauseButton(), widget.stopButton(),
                              widget.rewindButton(), widget.fastForwardButton()})
    EXPECT_FALSE(button->isEnabled());
  // A click on a disabled button does nothing, so the methods are called directly to reach their
  // own check of the mode.
  widget.play();
  widget.pause();
  widget.stop();
  widget.rewind();
  widget.fastForward();
  EXPECT_EQ(beeps, 5);
  EXPECT_TRUE(deck.History().empty());
  EXPECT_EQ(widget.mode(), kMICaptureModeRecording);
}

TEST_F(MICameraControlWidgetTest, ButtonsDriveTheDeckAndThePollLightsThem)
{
  EXPECT_TRUE(widget.pollTimer()->isActive());
  QSignalSpy modes(&widget, &MICameraControlWidget::modeChanged);
  widget.poll();
  // The highlight comes from the polled deck state, which is stopped at first.
  EXPECT_TRUE(widget.stopButton()->isChecked());
  EXPECT_TRUE(widget.playButton()->isEnabled());

  widget.playButton()->click();
  EXPECT_EQ(deck.State(), kAvcPlay);
  EXPECT_EQ(widget.mode(), kMICaptureModePreview);
  // The highlight waits for the camera's answer.
  EXPECT_FALSE(widget.playButton()->isChecked());
  widget.poll();
  EXPECT_TRUE(widget.playButton()->isChecked());
  EXPECT_FALSE(widget.stopButton()->isChecked());

  widget.fastForwardButton()->click();
  // Fast forward pressed during play keeps the tape playing at its fastest speed, so after the
  // poll both buttons are lit. Rewind further down is pressed from stop and gives plain winding.
  EXPECT_EQ(deck.State(), kAvcFastestForward);
  widget.poll();
  EXPECT_TRUE(widget.playButton()->isChecked());
  EXPECT_TRUE(widget.fastForwardButton()->isChecked());

  widget.stopButton()->click();
  EXPECT_EQ(deck.State(), kAvcStop);
  EXPECT_EQ(widget.mode(), kMICaptureModeIdle);
  widget.rewindButton()->click();
  EXPECT_EQ(deck.State(), kAvcRewind);
  EXPECT_EQ(beeps, 0);
  // Play switched the mode to preview and stop switched it back to idle, which makes at least two
  // changes.
  EXPECT_GE(modes.count(), 2);
}

TEST_F(MICameraControlWidgetTest, TheCameraLeavingPlayEndsARecordingAndAGoneCameraIdlesThePanel)
{
  transport.Play();
  widget.poll();
  widget.setMode(kMICaptureModeRecording);
  QSignalSpy stops(&widget, &MICameraControlWidget::stopRecordingRequested);
  QSignalSpy blue(&widget, &MICameraControlWidget::blueScreenRequested);
  QSignalSpy gone(&widget, &MICameraControlWidget::cameraGone);

  // Two missed polls are a passing trouble on the bus: the recording goes on.
  deck.FailNext(2, kAvcStatusIOError);
  // Both polls fail, yet the last known state stays kAvcPlay. The third poll is answered and
  // starts the count of misses afresh; otherwise the later failures would reach three too early.
  widget.poll();
  widget.poll();
  EXPECT_EQ(stops.count(), 0);
  EXPECT_EQ(widget.cameraState(), kAvcPlay);
  widget.poll();
  EXPECT_EQ(widget.mode(), kMICaptureModeRecording);

  // The tape stopped on the camera.
  transport.Stop();
  widget.poll();
  EXPECT_EQ(stops.count(), 1);
  ASSERT_EQ(blue.count(), 1);
  EXPECT_TRUE(blue.at(0).at(0).toBool());
  // The recording ends in preview because the camera still answers; only losing it leads to idle.
  EXPECT_EQ(widget.mode(), kMICaptureModePreview);

  // Three misses in a row: the camera is gone.
  transport.Play();
  widget.poll();
  widget.setMode(kMICaptureModeRecording);
  deck.FailAlways(kAvcStatusIOError);
  widget.poll();
  widget.poll();
  EXPECT_EQ(gone.count(), 0);
  widget.poll();
  EXPECT_EQ(gone.count(), 1);
  // Losing the camera also ends the recording that was running, hence the second request.
  EXPECT_EQ(stops.count(), 2);
  EXPECT_EQ(widget.mode(), kMICaptureModeIdle);
  EXPECT_FALSE(widget.playButton()->isChecked());
}

TEST_F(MICameraControlWidgetTest, AStuckTapeGivesABoundedWaitAndTheMessage)
{
  widget.poll();
  widget.setMode(kMICaptureModeRecording);
  deck.SetTimeCodeFrozen(true);
  QSignalSpy noResponse(&widget, &MICameraControlWidget::cameraDoesNotRespond);
  // The tape counts as started only when its time code moves. With the code frozen the wait runs
  // out, and the widget reports it and falls back to preview.
  EXPECT_FALSE(widget.startTapeForRecording());
  EXPECT_EQ(noResponse.count(), 1);
  EXPECT_EQ(widget.message(), QStringLiteral("The camera does not respond"));
  EXPECT_EQ(widget.mode(), kMICaptureModePreview);
  // Read from the fake deck's own clock, which bounds the wait without depending on real time.
  EXPECT_LE(deck.GetClock().Now().count(), 4100);

  deck.SetTimeCodeFrozen(false);
  // The failed start left the mode at preview, so recording must be set again before the retry.
  widget.setMode(kMICaptureModeRecording);
  EXPECT_TRUE(widget.startTapeForRecording());
  widget.poll();
  EXPECT_TRUE(widget.message().isEmpty());
  widget.stopTapeAfterRecording();
  EXPECT_EQ(deck.State(), kAvcStop);
}

TEST_F(MICameraControlWidgetTest, ABusResetOpensTheCameraAgainAndNoCameraDisablesTheButtons)
{
  widget.poll();
  QSignalSpy resets(&widget, &MICameraControlWidget::busReset);
  QSignalSpy connected(&widget, &MICameraControlWidget::connectedChanged);
  // With the bus unchanged, the check must not report a reset.
  widget.checkBusReset();
  EXPECT_EQ(resets.count(), 0);

  deck.SetNodes({});
  widget.checkBusReset();
  EXPECT_EQ(resets.count(), 1);
  EXPECT_FALSE(widget.isCameraConnected());
  EXPECT_FALSE(widget.pollTimer()->isActive());
  EXPECT_FALSE(widget.playButton()->isEnabled());
  ASSERT_EQ(connected.count(), 1);
  widget.play(); // no camera: nothing to send, no crash
  EXPECT_EQ(deck.State(), kAvcStop);

  AvcNode node;
  node.node = 7;
  node.isTapeUnit = true;
  deck.SetNodes({node});
  widget.checkBusReset();
  EXPECT_TRUE(widget.isCameraConnected());
  // The transport now addresses the node that appeared, with no call to Open in the test.
  EXPECT_EQ(transport.Node().node, 7);
  EXPECT_EQ(widget.cameraState(), int64_t(kAvcStop)); // polled at once
  EXPECT_TRUE(widget.playButton()->isEnabled());

  // In camera mode there is no tape to drive, so the buttons go off although the camera is still
  // connected.
  deck.SetCameraMode(true);
  widget.poll();
  EXPECT_FALSE(widget.playButton()->isEnabled());
  EXPECT_EQ(widget.mode(), kMICaptureModePreview);

  // A null transport is accepted and leaves the panel without a camera.
  widget.setTransport(nullptr);
  EXPECT_FALSE(widget.playButton()->isEnabled());
}

} // namespace
