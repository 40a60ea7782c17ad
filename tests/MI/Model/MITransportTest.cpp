// The transport actions against a recording player and host: engine calls, notifications,
// the Play item's title, the jumps, the one-frame steps and the play-bar tick.

#include "Source/MI/Model/MITransport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Source/MI/Model/MIPlayerPort.h"

namespace {

using Calls = std::vector<std::string>;

// A player that keeps real state besides the record: play, stop, loop and seek change what later
// queries return, so the controller's decisions on a second call can be tested too.
class RecordingPlayer : public MIPlayerPort {
public:
  explicit RecordingPlayer(Calls* calls) : fCalls(calls) {}
  bool isPlaying() const override { return fPlaying; }
  bool isLooping() const override { return fLooping; }
  VostTime playPos() const override { return fPos; }
  VostTime leftLocator() const override { return fLeft; }
  VostTime rightLocator() const override { return fRight; }
  // Locking leaves no entry, so the expected lists say nothing about when the controller takes or
  // releases the lock.
  void lockRead() override {}
  void unlockRead() override {}
  void lockWrite() override {}
  void unlockWrite() override {}
  // Locator changes are stored without an entry; only the calls that push to the list can appear
  // in an expected sequence.
  void setLeftLocator(VostTime t) override { fLeft = t; }
  void setRightLocator(VostTime t) override { fRight = t; }
  void play() override {
    fCalls->push_back("play");
    fPlaying = true;
  }
  void stop() override {
    fCalls->push_back("stop");
    fPlaying = false;
  }
  void toggleLoop() override {
    fCalls->push_back("toggleLoop");
    fLooping = !fLooping;
  }
  void seek(VostTime t) override {
    fCalls->push_back("seek " + std::to_string(t));
    fPos = t;
  }
  void seekToStart() override {
    fCalls->push_back("seekToStart");
    fPos = 0;
  }
  void seekToEnd() override {
    fCalls->push_back("seekToEnd");
    fPos = fEnd;
  }
  // Preroll is recorded but leaves the position alone, so a changed fPos comes from a seek.
  void preroll(VostTime t) override { fCalls->push_back("preroll " + std::to_string(t)); }
  int32_t audioFrameRate() const override { return fRate; }
  int32_t movieTimeScale() const override { return fScale; }
  int32_t movieFrameDuration() const override { return fFrameDuration; }

  // Borrowed from the host, which shares one list with the player and both clients. That makes the
  // order between engine calls, notifications and redraws comparable.
  Calls* fCalls;
  bool fPlaying = false;
  bool fLooping = false;
  VostTime fPos = 7000;
  VostTime fLeft = 1000;
  VostTime fRight = 9000;
  VostTime fEnd = 50000;
  // These three values give a step of 48000 * 100 / 2997 = 1601 frames, the number used by the
  // frame step test.
  int32_t fRate = 48000;
  int32_t fScale = 2997;
  int32_t fFrameDuration = 100;
};

class RecordingClient : public MIPlayBarClient {
public:
  // The name becomes the prefix of each entry and is the only thing that tells the main view from
  // the window in the shared list.
  RecordingClient(Calls* calls, std::string name, const RecordingPlayer* player)
      : fCalls(calls), fName(std::move(name)), fPlayer(player) {}
  void updatePlayBar() override { fCalls->push_back(fName + ".updatePlayBar"); }
  void updateLocators() override { fCalls->push_back(fName + ".updateLocators"); }
  void moveVisibleRectToPlayBar() override { fCalls->push_back(fName + ".follow"); }
  bool isWindowMiniaturized() const override { return fMiniaturized; }
  // Asks the player itself, so the window and the engine cannot disagree about whether playback
  // runs.
  bool isDocumentPlaying() const override { return fPlayer->isPlaying(); }

  Calls* fCalls;
  std::string fName;
  const RecordingPlayer* fPlayer;
  bool fMiniaturized = false;
};

class RecordingHost : public MITransportHost {
public:
  MIPlayerPort* currentPlayer() override { return fHasDocument ? &fPlayer : nullptr; }
  // The main view is not part of this list and is reached through its own method, so its entries
  // come from calls made to it directly.
  std::vector<MIPlayBarClient*> windowControllers() override {
    if (!fHasWindow)
      return {};
    return {&fWindow};
  }
  MIPlayBarClient* mainViewController() override { return fHasWindow ? &fMain : nullptr; }
  bool isApplicationActive() const override { return fActive; }
  void postNotification(const char* name) override { fCalls.push_back(std::string("post ") + name); }
  // The title is kept outside the call list. Tests read it separately, and its place in the
  // sequence is not checked.
  void setPlayMenuTitle(const std::string& title) override { fTitle = title; }
  void setTimePaletteContinualUpdate(bool on) override { fCalls.push_back(on ? "palette on" : "palette off"); }
  void restartGenerationOfThumbnails() override { fCalls.push_back("thumbnails"); }
  void markDocumentEdited() override { fCalls.push_back("edited"); }
  void updateLoopButton(bool looping) override { fCalls.push_back(looping ? "loop button on" : "loop button off"); }
  void overviewNeedsDisplay() override { fCalls.push_back("overview"); }

  // The player and the clients hold pointers to these members, so a copied host would go on
  // writing to the list of the first one. Keep it in one place, as the fixture does.
  Calls fCalls;
  RecordingPlayer fPlayer{&fCalls};
  RecordingClient fMain{&fCalls, "main", &fPlayer};
  RecordingClient fWindow{&fCalls, "window", &fPlayer};
  bool fHasDocument = true;
  bool fHasWindow = true;
  bool fActive = true;
  std::string fTitle;
};

class MITransportTest : public ::testing::Test {
protected:
  // Swapping empties the record, so each check sees only the calls made since the previous one.
  Calls Take() {
    Calls calls;
    calls.swap(fHost.fCalls);
    return calls;
  }
  RecordingHost fHost;
  // Declared after the host because it is given the host's address: it is built later and
  // destroyed earlier.
  MITransportController fTransport{&fHost};
};

TEST(MIVideoFrameStep, OneVideoFrameInSampleFrames) {
  struct Case {
    int32_t rate, scale, duration;
    VostTime step;
  };
  // The step is rate * duration / scale, cut down to a whole number: 48000 * 24 / 600 = 1920. The
  // last four rows hold a zero or negative input and must give 0; a scale of 0 would otherwise be
  // a division by zero.
  const Case cases[] = {
      {48000, 2997, 100, 1601},  // 1601.6 truncated
      {48000, 600, 24, 1920},    // 25 fps
      {44100, 600, 24, 1764},    // 25 fps
      {48000, 600, 25, 2000},    // 24 fps
      {48000, 600, 20, 1600},    // 30 fps
      {44100, 2997, 100, 1471},  // 1471.47
      {48000, 0, 100, 0},
      {48000, 600, 0, 0},
      {0, 600, 24, 0},
      {48000, -600, 24, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MIVideoFrameStep(c.rate, c.scale, c.duration), c.step) << c.rate << " " << c.scale << " " << c.duration;
}

TEST(MIVideoFrameStep, StepsStopAtZeroAndNeverOverflow) {
  EXPECT_EQ(MIStepLeft(0, 1601), 0);
  EXPECT_EQ(MIStepLeft(800, 1601), 0);
  EXPECT_EQ(MIStepLeft(5000, 1601), 3399);
  EXPECT_EQ(MIStepRight(5000, 1601), 6601);
  // Adding 1601 here would overflow a signed 64-bit value, so the step stops at the largest one.
  EXPECT_EQ(MIStepRight(INT64_MAX - 5, 1601), INT64_MAX);
}

TEST_F(MITransportTest, SpaceTwicePlaysThenPausesWhereItWas) {
  fTransport.startPlaying();
  // The notification goes out before the engine starts, so observers hear of playback before the
  // player runs.
  EXPECT_EQ(Take(), (Calls{"post Movie Started Playing Notification", "play", "palette on"}));
  EXPECT_EQ(fHost.fTitle, "Pause\tSpace");
  fHost.fPlayer.fPos = 12345;  // the audio thread moved on
  // The same call pauses when the player is running. No seek appears in the record, which is why
  // the position survives, and the palette is still told "on" in this branch.
  fTransport.startPlaying();
  EXPECT_EQ(Take(), (Calls{"post Movie Stopped Playing Notification", "stop", "thumbnails", "palette on"}));
  EXPECT_EQ(fHost.fTitle, "Play\tSpace");
  EXPECT_EQ(fHost.fPlayer.fPos, 12345);
}

TEST_F(MITransportTest, PauseStopsOnlyAPlayingPlayer) {
  fTransport.pausePlaying();
  EXPECT_EQ(Take(), (Calls{"palette off"}));
  EXPECT_EQ(fHost.fTitle, "Play\tSpace");
  // Set directly and not through play(), so that no "play" entry enters the record.
  fHost.fPlayer.fPlaying = true;
  fTransport.pausePlaying();
  EXPECT_EQ(Take(), (Calls{"post Movie Stopped Playing Notification", "stop", "thumbnails", "palette off"}));
}

TEST_F(MITransportTest, StopReturnsToTheLeftLocatorWhileLoopingElseToTheStart) {
  struct Case {
    bool playing, looping;
    Calls calls;
  };
  // The refresh after a stop, in its fixed order: main view first, then the window, the overview,
  // and last the scrolling to the play bar.
  const Calls refresh = {"main.updatePlayBar", "main.updateLocators", "window.updatePlayBar", "overview",
                         "window.follow"};
  auto with = [&](Calls head) {
    head.insert(head.end(), refresh.begin(), refresh.end());
    head.push_back("palette off");
    return head;
  };
  // Two independent choices make four rows. Playing decides whether the notification, the stop and
  // the thumbnails come first; looping decides between a seek to the left locator at 1000 and one
  // to the start. The preroll follows the seek and uses the same time.
  const Case cases[] = {
      {true, true,
       with({"post Movie Stopped Playing Notification", "stop", "thumbnails", "seek 1000", "preroll 1000"})},
      {true, false,
       with({"post Movie Stopped Playing Notification", "stop", "thumbnails", "seekToStart", "preroll 0"})},
      {false, true, with({"seek 1000", "preroll 1000"})},
      {false, false, with({"seekToStart", "preroll 0"})},
  };
  for (const Case& c : cases) {
    fHost.fPlayer.fPlaying = c.playing;
    fHost.fPlayer.fLooping = c.looping;
    fTransport.stopPlaying();
    EXPECT_EQ(Take(), c.calls) << c.playing << c.looping;
    // The rows alternate between looping and not, so the position has to change each time and a
    // stop that failed to seek would be noticed.
    EXPECT_EQ(fHost.fPlayer.fPos, c.looping ? 1000 : 0);
    EXPECT_EQ(fHost.fTitle, "Play\tSpace");
  }
}

TEST_F(MITransportTest, JumpsSeekOnceAndRefreshTheWindows) {
  fTransport.gotoDocEnd();
  // Going to the end makes no preroll call, unlike the jump to a locator below.
  EXPECT_EQ(Take(), (Calls{"seekToEnd", "main.updatePlayBar", "main.updateLocators", "window.updatePlayBar",
                           "overview", "window.follow"}));
  fTransport.setShouldFollowPlaybar(false);
  fTransport.goToRightLocator();
  // With following off only the last entry, the scrolling, disappears. The play bar and the
  // overview are still redrawn.
  EXPECT_EQ(Take(), (Calls{"seek 9000", "preroll 9000", "main.updatePlayBar", "main.updateLocators",
                           "window.updatePlayBar", "overview"}));
  fTransport.followPlaybar();
  EXPECT_TRUE(fTransport.shouldFollowPlaybar());
}

TEST_F(MITransportTest, FrameStepsSeekOneVideoFrameAndTouchOnlyTheMainWindow) {
  fHost.fPlayer.fPos = 10000;
  fTransport.nudgeRight();
  // 10000 + 1601 = 11601. The other window and the overview get no call, unlike after a jump.
  EXPECT_EQ(Take(), (Calls{"seek 11601", "preroll 11601", "main.updatePlayBar", "main.updateLocators"}));
  fTransport.nudgeLeft();
  fTransport.nudgeLeft();
  // Two steps back from 11601 give 8399, one step left of where the test began.
  EXPECT_EQ(fHost.fPlayer.fPos, 10000 - 1601);
  fHost.fPlayer.fPos = 800;
  // 800 is less than one step, so the position stops at 0, and the next call leaves it there.
  fTransport.nudgeLeft();
  EXPECT_EQ(fHost.fPlayer.fPos, 0);
  fTransport.nudgeLeft();
  EXPECT_EQ(fHost.fPlayer.fPos, 0);
}

TEST_F(MITransportTest, ToggleLoopMarksTheDocumentEdited) {
  fTransport.toggleLoop();
  // The button is given the state after the switch, so the engine has to be toggled before the
  // button is updated.
  EXPECT_EQ(Take(), (Calls{"toggleLoop", "edited", "loop button on"}));
  EXPECT_TRUE(fTransport.isLooping());
  fTransport.toggleLoop();
  EXPECT_EQ(Take(), (Calls{"toggleLoop", "edited", "loop button off"}));
}

TEST_F(MITransportTest, WithoutADocumentOnlyThePaletteHears) {
  fHost.fHasDocument = false;
  fTransport.startPlaying();
  fTransport.stopPlaying();
  fTransport.pausePlaying();
  fTransport.gotoDocStart();
  fTransport.gotoDocEnd();
  fTransport.goToLeftLocator();
  fTransport.goToRightLocator();
  fTransport.nudgeLeft();
  fTransport.nudgeRight();
  fTransport.toggleLoop();
  fTransport.playBarTimerTicked();
  // Eleven calls leave two entries. Starting gives "on", and stopping and pausing together give a
  // single "off"; the jumps, steps, loop switch and tick do nothing without a player.
  EXPECT_EQ(Take(), (Calls{"palette on", "palette off"}));
  EXPECT_FALSE(fTransport.isLooping());
}

TEST_F(MITransportTest, TheTickMovesOnlyPlayingVisibleWindowsOfAnActiveApplication) {
  struct Case {
    bool active, document, window, playing, miniaturized, follow;
    Calls calls;
  };
  // The first row meets all conditions and the second turns off following, which drops only the
  // scrolling. Each later row breaks one other condition and expects an empty record, so even the
  // overview is not redrawn. The main view gets no call from the tick in any row.
  const Case cases[] = {
      {true, true, true, true, false, true, {"window.updatePlayBar", "overview", "window.follow"}},
      {true, true, true, true, false, false, {"window.updatePlayBar", "overview"}},
      {false, true, true, true, false, true, {}},
      {true, false, true, true, false, true, {}},
      {true, true, false, true, false, true, {}},
      {true, true, true, false, false, true, {}},
      {true, true, true, true, true, true, {}},
  };
  for (const Case& c : cases) {
    fHost.fActive = c.active;
    fHost.fHasDocument = c.document;
    fHost.fHasWindow = c.window;
    fHost.fPlayer.fPlaying = c.playing;
    fHost.fWindow.fMiniaturized = c.miniaturized;
    fTransport.setShouldFollowPlaybar(c.follow);
    fTransport.playBarTimerTicked();
    EXPECT_EQ(Take(), c.calls) << c.active << c.document << c.window << c.playing << c.miniaturized << c.follow;
  }
}

}  // namespace
