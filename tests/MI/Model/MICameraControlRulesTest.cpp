/*
 * Feeds tables of deck states and capture modes to the camera control rules and compares each
 * decision with its row. The poll, highlight, action and enabling tests pass plain values, so they
 * need no deck. The last test opens an AvcTransport on a FakeDeck, because starting the tape sends
 * commands and takes time, which is read from the deck's own clock.
 */
#include "Source/MI/Model/MICameraControlRules.h"

#include <gtest/gtest.h>

#include "Platform/Capture/AvcTransport.h"
#include "Platform/Capture/FakeDeck.h"

namespace {

constexpr int P = kMICaptureModePreview;
constexpr int R = kMICaptureModeRecording;
constexpr int T = kMICaptureModeTakePlayback;
constexpr int I = kMICaptureModeIdle;
// Serves both as a missed reading and as a state not known yet, so it appears in the previous and
// in the reading column.
constexpr int64_t kNone = kAvcNoAnswer;
// Keep asks for no change at all, which is not the same as switching off.
constexpr MIChange K = MIChange::kKeep;
constexpr MIChange On = MIChange::kOn;
constexpr MIChange Off = MIChange::kOff;

// One poll: mode, previous, reading and failures go in, the rest is expected back. Rows are filled
// by position, so a new field must be added at the same place in each row.
struct PollCase {
  int line;
  int mode;
  int64_t previous;
  int64_t reading;
  // Misses in a row before this poll: 2 and another missed reading make the third, which reports
  // the camera gone.
  int failures;
  // expected
  int mode2;
  // The state to carry into the next poll. After a first or second miss it is still the previous
  // one.
  int64_t state;
  // True exactly in the rows that start in recording mode and end in another.
  bool stopRecording;
  bool highlightsChanged;
  MIChange tapeButtons;
  // When a recording is cut short this follows the new state: fastest forward turns it off; stop,
  // rewind and record-pause turn it on.
  MIChange blueScreen;
  // Needs a state known before: with kNone as the previous state even a sixth miss leaves it
  // false.
  bool gone;
};

TEST(MICameraPoll, Table)
{
  // Fastest forward and fastest reverse count as playing. Going from play to fastest forward
  // therefore keeps idle mode, while reaching it from stop switches to preview.
  const PollCase cases[] = {
      // unchanged state: nothing at all
      {__LINE__, P, kAvcPlay, kAvcPlay, 0, P, kAvcPlay, false, false, K, K, false},
      {__LINE__, R, kAvcPlay, kAvcPlay, 0, R, kAvcPlay, false, false, K, K, false},
      // the tape starts playing while not recording: preview
      {__LINE__, I, kAvcStop, kAvcPlay, 0, P, kAvcPlay, false, true, K, K, false},
      {__LINE__, T, kAvcStop, kAvcFastestForward, 0, P, kAvcFastestForward, false, true, K, K, false},
      {__LINE__, I, kNone, kAvcFastestReverse, 0, P, kAvcFastestReverse, false, true, K, K, false},
      // from one play state to another: mode kept
      {__LINE__, I, kAvcPlay, kAvcFastestForward, 0, I, kAvcFastestForward, false, true, K, K, false},
      // stopped after playing, in preview: idle with the blue screen
      {__LINE__, P, kAvcPlay, kAvcStop, 0, I, kAvcStop, false, true, K, On, false},
      // stopped after winding: nothing but the highlights
      {__LINE__, P, kAvcRewind, kAvcStop, 0, P, kAvcStop, false, true, K, K, false},
      {__LINE__, I, kAvcPlay, kAvcStop, 0, I, kAvcStop, false, true, K, K, false},
      // recording and the tape leaves play: the recording stops, blue screen by the states
      {__LINE__, R, kAvcPlay, kAvcStop, 0, P, kAvcStop, true, true, K, On, false},
      {__LINE__, R, kAvcPause, kAvcFastestForward, 0, P, kAvcFastestForward, true, true, K, Off, false},
      {__LINE__, R, kAvcStop, kAvcRewind, 0, P, kAvcRewind, true, true, K, On, false},
      {__LINE__, R, kAvcPause, kAvcPlay, 0, R, kAvcPlay, false, true, K, K, false},
      // camera mode: preview, tape buttons off; leaving it turns them on again
      {__LINE__, I, kAvcStop, kAvcStateRecordPause, 0, P, kAvcStateRecordPause, false, true, Off, K, false},
      {__LINE__, T, kNone, kAvcStateRecordPause, 0, P, kAvcStateRecordPause, false, true, Off, K, false},
      {__LINE__, P, kAvcStateRecordPause, kAvcStop, 0, P, kAvcStop, false, true, On, K, false},
      {__LINE__, P, kAvcStateRecordPause, kAvcPlay, 0, P, kAvcPlay, false, true, On, K, false},
      // camera mode while recording: the take is kept (the recording stops)
      {__LINE__, R, kAvcPlay, kAvcStateRecordPause, 0, P, kAvcStateRecordPause, true, true, Off, On, false},
      // a missed reading keeps the state until the third in a row
      {__LINE__, R, kAvcPlay, kNone, 0, R, kAvcPlay, false, false, K, K, false},
      {__LINE__, R, kAvcPlay, kNone, 1, R, kAvcPlay, false, false, K, K, false},
      {__LINE__, R, kAvcPlay, kNone, 2, I, kNone, true, true, K, K, true},
      {__LINE__, P, kAvcPlay, kNone, 2, I, kNone, false, true, K, K, true},
      {__LINE__, T, kAvcStop, kNone, 2, T, kNone, false, true, K, K, true},
      // a camera never heard: idle at once, but a take being played back keeps its mode
      {__LINE__, P, kNone, kNone, 0, I, kNone, false, false, K, K, false},
      {__LINE__, T, kNone, kNone, 5, T, kNone, false, false, K, K, false},
  };
  for (const PollCase& c : cases) {
    // The expectations are shared by all rows, so the trace names the source line of the row that
    // failed.
    SCOPED_TRACE(c.line);
    const MICameraPollOutcome out = MICameraPoll(c.mode, c.previous, c.reading, c.failures);
    EXPECT_EQ(out.mode, c.mode2);
    EXPECT_EQ(out.state, c.state);
    EXPECT_EQ(out.stopRecording, c.stopRecording);
    EXPECT_EQ(out.highlightsChanged, c.highlightsChanged);
    EXPECT_EQ(out.tapeButtonsEnabled, c.tapeButtons);
    EXPECT_EQ(out.blueScreen, c.blueScreen);
    EXPECT_EQ(out.cameraGone, c.gone);
    // An answer of any kind sets the count back to 0. A miss adds one even if no state was ever
    // known, so 5 becomes 6.
    EXPECT_EQ(out.failures, c.reading == kNone ? c.failures + 1 : 0);
    // Without the flag the content of the highlights is left unchecked.
    if (out.highlightsChanged) {
      EXPECT_EQ(out.highlights, MITapeButtonHighlights(out.state));
    }
  }
}

TEST(MICameraPoll, Highlights)
{
  struct Case {
    int64_t state;
    MITapeButtons on;
  };
  // Buttons left out of a row keep their default, so the comparison also covers those that should
  // stay dark. The fastest states light play together with a direction, plain winding the
  // direction alone.
  const Case cases[] = {
      {kAvcPause, {.pause = true}},
      {kAvcFastestReverse, {.play = true, .rewind = true}},
      {kAvcFastestForward, {.play = true, .fastForward = true}},
      {kAvcPlay, {.play = true}},
      {kAvcRewind, {.rewind = true}},
      {kAvcStop, {.stop = true}},
      {kAvcFastForward, {.fastForward = true}},
      {kAvcStateRecordPause, {}},
      {kAvcRecord, {}},
      {kNone, {}},
      {0x00200000, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    EXPECT_EQ(MITapeButtonHighlights(c.state), c.on);
  }
}

TEST(MITapeAction, TableAndRefusalWhileRecording)
{
  struct Case {
    MITapeAction action;
    int64_t state;
    uint32_t command;
    // -1 means that the action asks for no new mode; refused actions return it too.
    int mode;
  };
  // Play and pause work as toggles: play on a playing tape sends pause, pause on a paused one
  // sends play. Winding a playing tape uses the fastest play commands instead of the plain ones.
  const Case cases[] = {
      {MITapeAction::kPlay, kAvcPlay, kAvcPause, -1},
      {MITapeAction::kPlay, kAvcStop, kAvcPlay, P},
      {MITapeAction::kPause, kAvcPlay, kAvcPause, -1},
      {MITapeAction::kPause, kAvcPause, kAvcPlay, P},
      {MITapeAction::kStop, kAvcPlay, kAvcStop, I},
      {MITapeAction::kStop, kAvcStop, kAvcStop, I},
      {MITapeAction::kRewind, kAvcPlay, kAvcFastestReverse, -1},
      {MITapeAction::kRewind, kAvcStop, kAvcRewind, -1},
      {MITapeAction::kFastForward, kAvcPlay, kAvcFastestForward, -1},
      {MITapeAction::kFastForward, kNone, kAvcFastForward, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.action) * 1000 + int(c.state & 0xFFF));
    // Outside recording the current mode must make no difference to the outcome.
    for (int mode : {P, T, I}) {
      const MITapeActionOutcome out = MITapeActionFor(c.action, mode, c.state);
      EXPECT_FALSE(out.beep);
      EXPECT_EQ(out.command, c.command);
      EXPECT_EQ(out.mode, c.mode);
    }
    const MITapeActionOutcome recording = MITapeActionFor(c.action, R, c.state);
    EXPECT_TRUE(recording.beep);
    EXPECT_EQ(recording.command, 0u);
    EXPECT_EQ(recording.mode, -1);
  }
}

TEST(MICameraControls, Enabling)
{
  // With the first argument false all three are off, although the tape plays. With it true,
  // record-pause takes away the second alone, and a missing answer takes away none.
  EXPECT_EQ(MICameraControlsFor(false, kAvcPlay), (MICameraControlsEnabled{false, false, false}));
  EXPECT_EQ(MICameraControlsFor(true, kAvcPlay), (MICameraControlsEnabled{true, true, true}));
  EXPECT_EQ(MICameraControlsFor(true, kNone), (MICameraControlsEnabled{true, true, true}));
  EXPECT_EQ(MICameraControlsFor(true, kAvcStateRecordPause), (MICameraControlsEnabled{true, false, true}));
}

TEST(MICameraStartTape, FromEachStateOnTheFakeDeck)
{
  using std::chrono::milliseconds;
  struct Case {
    const char* name;
    int64_t state; // the last polled state
    // The deck still accepts play but its time code stands still, so an accepted command alone
    // must not count as started.
    bool frozen;
    bool answers;
    bool started;
    std::vector<uint32_t> sent;
    int64_t minMs, maxMs; // time spent on the fake clock
  };
  // A playing tape costs 200 ms and no command. From stop the start takes about 2 s, from pause
  // about 1 s, and a time code that never moves is given up after about 4 s.
  const Case cases[] = {
      {"camera mode", kAvcStateRecordPause, false, true, true, {}, 0, 0},
      {"already playing", kAvcPlay, false, true, true, {}, 200, 200},
      {"stopped", kAvcStop, false, true, true, {kAvcPlay}, 2000, 2100},
      {"paused", kAvcPause, false, true, true, {kAvcPlay}, 1000, 1100},
      {"tape does not move", kAvcStop, true, true, false, {kAvcPlay}, 4000, 4100},
      {"camera does not answer", kAvcStop, false, false, false, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new deck for each row starts its clock at zero and its command list empty, so both show
    // this start alone.
    FakeDeck deck;
    AvcTransport camera(&deck);
    ASSERT_TRUE(camera.Open());
    deck.SetTimeCodeFrozen(c.frozen);
    // Set after Open, so that opening succeeds and only the start meets the rejection.
    if (!c.answers)
      deck.FailAlways(kAvcStatusRejected);
    EXPECT_EQ(MICameraStartTapeForRecording(camera, c.state), c.started);
    EXPECT_EQ(deck.AcceptedCommands(), c.sent);
    EXPECT_GE(deck.GetClock().Now().count(), c.minMs);
    EXPECT_LE(deck.GetClock().Now().count(), c.maxMs);
  }
}

} // namespace
