// The transport on the widgets side: the precise 50 ms play-bar timer, the Play item's
// title through two presses of Space, and the tick over a real document's window.

#include "Source/MI/Shell/MITransportActions.h"

#include <QAction>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "App/QtWidgetTestSupport.h"
#include "MIWindowTestSupport.h"
#include "Source/Vost/_ME/MEWSObjAudioPlayer.h"

using namespace mi_test;

namespace {

// A real controller and player drive a fake window, which counts the calls it receives and lets a
// test set states such as miniaturized directly.
class MITransportActionsTest : public QtWidgetTest {
protected:
  MITransportActionsTest() {
    fWindow.fTimeline = &fDocument.fView;
    fController.setWindow(&fWindow);
    // The flag is read at each call, so a test can switch the application between active and
    // inactive halfway through.
    fActions.isActive = [this] { return fActive; };
    fActions.onNotification = [this](const char* name) { fNotifications.push_back(name); };
    fActions.setPlayAction(&fPlay);
  }

  MEWSObjAudioPlayer* Player() { return static_cast<MIEnginePlayer&>(fController.player()).player(); }

  DocumentEngine fEngine;
  WindowDocument fDocument;
  FakeWindow fWindow;
  RecordingDocumentSide fSide;
  MIMainViewController fController{fDocument.fModel.get(), &fSide};
  QAction fPlay;
  // Declared after the controller and the Play item it points to, so it is destroyed before them.
  MITransportActions fActions;
  bool fActive = true;
  std::vector<std::string> fNotifications;
};

TEST_F(MITransportActionsTest, ThePlayBarTimerIsAPrecise50MillisecondTimer) {
  EXPECT_TRUE(fActions.playBarTimer()->isActive());
  EXPECT_EQ(fActions.playBarTimer()->interval(), 50);
  EXPECT_EQ(fActions.playBarTimer()->timerType(), Qt::PreciseTimer);
  // The timer runs before any controller is set, and the title already reads Play. The tab
  // separates the title from the shortcut text, which Qt menus show in a column of its own.
  EXPECT_EQ(fPlay.text(), "Play\tSpace");
}

TEST_F(MITransportActionsTest, SpaceTwicePlaysThenPauses) {
  fActions.setCurrentController(&fController);
  fDocument.doc()->Seek(4800);
  fPlay.trigger();
  EXPECT_TRUE(Player()->IsPlaying());
  EXPECT_EQ(fPlay.text(), "Pause\tSpace");
  fPlay.trigger();
  EXPECT_FALSE(Player()->IsPlaying());
  EXPECT_EQ(fPlay.text(), "Play\tSpace");
  // The second press pauses and does not rewind: the player stays at 4800, where the seek put it.
  EXPECT_EQ(Player()->GetPlayPos(), 4800);
  EXPECT_EQ(fNotifications, (std::vector<std::string>{"Movie Started Playing Notification",
                                                      "Movie Stopped Playing Notification"}));
}

TEST_F(MITransportActionsTest, TheTickMovesThePlayBarOnlyWhenItShould) {
  // Returns how many play bar updates one direct tick causes. No events are processed in between,
  // so the 50 ms timer cannot add to the count.
  auto tick = [&] {
    const int before = fWindow.fPlayBarUpdates;
    fActions.transport().playBarTimerTicked();
    return fWindow.fPlayBarUpdates - before;
  };
  EXPECT_EQ(tick(), 0);  // no document
  fActions.setCurrentController(&fController);
  EXPECT_EQ(tick(), 0);  // not playing
  Player()->Play();
  fDocument.doc()->Seek(9600);
  EXPECT_EQ(tick(), 1);
  EXPECT_EQ(fWindow.fPlayBar, 9600);
  EXPECT_EQ(fWindow.fFollows, 1);
  // Each condition is put back before the next is tried, so every zero has a single cause.
  fActive = false;
  EXPECT_EQ(tick(), 0);
  fActive = true;
  fWindow.fMiniaturized = true;
  EXPECT_EQ(tick(), 0);
  fWindow.fMiniaturized = false;
  fActions.transport().setShouldFollowPlaybar(false);
  EXPECT_EQ(tick(), 1);
  // With following switched off the bar still moves, but the window is not asked to follow it, so
  // the count stays at 1.
  EXPECT_EQ(fWindow.fFollows, 1);
  Player()->Stop();

  // The timer itself drives the tick.
  Player()->Play();
  const int before = fWindow.fPlayBarUpdates;
  // Waiting runs the event loop, which the timer needs to fire. 160 ms has room for about three
  // ticks, but only one is required, so a slow machine still passes.
  QTest::qWait(160);
  EXPECT_GE(fWindow.fPlayBarUpdates - before, 1);
  Player()->Stop();
}

TEST_F(MITransportActionsTest, ToggleLoopMarksTheDocumentEdited) {
  fActions.setCurrentController(&fController);
  bool button = false;
  fActions.onLoopButton = [&](bool looping) { button = looping; };
  fActions.transport().toggleLoop();
  EXPECT_TRUE(Player()->IsLooping());
  EXPECT_TRUE(button);
  // One toggle must reach the player, the loop button and the document side, and count as exactly
  // one change.
  EXPECT_EQ(fSide.fChanges, 1);
}

// The same stop from 30000 is made twice. Without looping it goes back to 0 although the locators
// are set; with looping it goes to the left locator, 24000.
TEST_F(MITransportActionsTest, ReturnWhileLoopingGoesToTheLeftLocator) {
  fActions.setCurrentController(&fController);
  Player()->SetLLocator(24000);
  Player()->SetRLocator(48000);
  fDocument.doc()->Seek(30000);
  fActions.transport().stopPlaying();
  EXPECT_EQ(Player()->GetPlayPos(), 0);
  fActions.transport().toggleLoop();
  fDocument.doc()->Seek(30000);
  fActions.transport().stopPlaying();
  EXPECT_EQ(Player()->GetPlayPos(), 24000);
  EXPECT_EQ(fWindow.fPlayBar, 24000);
  // The locators were set on the player alone, yet the window must end up with the left one as
  // well as with the play bar.
  EXPECT_EQ(fWindow.fLeft, 24000);
}

}  // namespace
