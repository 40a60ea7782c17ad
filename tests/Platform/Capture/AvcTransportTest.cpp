/*
 * Drives the camera transport against a fake deck that records what it was sent and can be told to
 * fail. Commands go out as bytes through the bus, and the deck's status and reply come back as a
 * state, a time code or kAvcNoAnswer. Most tests run on the deck's own clock, which moves when it
 * is advanced or slept on, so retries and waits are measured exactly without real delay. The last
 * two tests open real bus factories, and one of them uses the system clock.
 */
#include "Platform/Capture/AvcTransport.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "Platform/Capture/FakeDeck.h"

namespace {

using std::chrono::milliseconds;

// Joins the first four sent bytes, high byte first, back into the command word. The caller must
// know that at least four bytes were sent.
uint32_t Word(const FakeDeck::Sent& sent)
{
  return uint32_t(sent.bytes[0]) << 24 | uint32_t(sent.bytes[1]) << 16 | uint32_t(sent.bytes[2]) << 8 | sent.bytes[3];
}

class AvcTransportTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(transport.Open()); }
  // The deck is declared before the transport, which keeps a pointer to it: members are built in
  // this order and destroyed in reverse, so the deck outlives its user.
  FakeDeck deck;
  AvcTransport transport{&deck};
};

TEST_F(AvcTransportTest, OnlyTheTimeCodeRequestIsSentWithEightBytes)
{
  const uint32_t commands[] = {kAvcPlay, kAvcPause, kAvcFastestForward, kAvcFastestReverse, kAvcStop,
                               kAvcRewind, kAvcFastForward, kAvcRecord, kAvcTransportState, kAvcTimeCode};
  for (uint32_t command : commands)
    transport.DeviceControl(command);
  const auto history = deck.History();
  ASSERT_EQ(history.size(), std::size(commands));
  for (size_t i = 0; i < history.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Word(history[i]), commands[i]);
    EXPECT_EQ(history[i].status, kAvcStatusOK);
    if (commands[i] == kAvcTimeCode) {
      ASSERT_EQ(history[i].bytes.size(), 8u);
      // The command word comes first and four 0xFF bytes follow it as room for the answer's hours,
      // minutes, seconds and frames.
      EXPECT_EQ(history[i].bytes, (std::vector<uint8_t>{0x01, 0x20, 0x51, 0x71, 0xFF, 0xFF, 0xFF, 0xFF}));
    } else {
      EXPECT_EQ(history[i].bytes.size(), 4u);
    }
  }
}

TEST_F(AvcTransportTest, TransportStateIsTheWordThatWouldPutTheDeckThere)
{
  EXPECT_EQ(transport.TransportState(), int64_t(kAvcStop));
  EXPECT_EQ(transport.Play(), 0);
  // The deck answers opcode 0xC3 and operand 0x75.
  EXPECT_EQ(transport.TransportState(), 0x0020C375);
  transport.Rewind();
  // Only the opcode and operand change between states: 0xC3 0x75 while playing becomes 0xC4 0x65
  // after a rewind, under the same 0x0020 upper half.
  EXPECT_EQ(transport.TransportState(), 0x0020C465);
  deck.SetCameraMode(true);
  EXPECT_EQ(transport.TransportState(), 0x0020C27D);
}

TEST_F(AvcTransportTest, TimeCodeRunsOnlyWhileTheTapeMoves)
{
  const int64_t start = transport.TimeCode();
  deck.GetClock().Advance(milliseconds(2000));
  EXPECT_EQ(transport.TimeCode(), start);
  transport.Play();
  deck.GetClock().Advance(milliseconds(1000));
  const int64_t oneSecond = transport.TimeCode();
  EXPECT_EQ(oneSecond, 0x00010000); // frames 00, seconds 01, minutes 00, hours 00
  transport.Stop();
  deck.GetClock().Advance(milliseconds(1000));
  EXPECT_EQ(transport.TimeCode(), oneSecond);
  transport.Record();
  deck.GetClock().Advance(milliseconds(40));
  // The tape resumes from where Stop left it. One frame lasts 40 ms, so the frames byte at the top
  // becomes 01 while the seconds byte next to it stays 01.
  EXPECT_EQ(transport.TimeCode(), 0x01010000);
}

struct RetryCase {
  const char* name;
  int offline;             // offline answers before the deck comes back (5 or more: never)
  uint32_t command;
  int tries;
  int64_t waitedMs;
  bool answered;
};

TEST_F(AvcTransportTest, AnOfflineDeckIsTriedFiveTimesOneSecondApart)
{
  // Each offline answer costs one second, the fifth included: five failures take 5000 ms although
  // only four of the waits are followed by another try. One failure and then an answer takes two
  // tries and 1000 ms.
  const RetryCase cases[] = {
      {"offline five times", 5, kAvcTransportState, 5, 5000, false},
      {"offline then OK", 1, kAvcTransportState, 2, 1000, true},
      {"offline four times then OK", 4, kAvcPlay, 5, 4000, true},
      {"offline six times", 6, kAvcTimeCode, 5, 5000, false},
      {"never offline", 0, kAvcStop, 1, 0, true},
  };
  for (const RetryCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new deck for each case keeps history and leftover failures apart; the six-failure case
    // uses up five and leaves one queued.
    FakeDeck fresh;
    AvcTransport camera(&fresh);
    ASSERT_TRUE(camera.Open());
    fresh.FailNext(c.offline, kAvcStatusOffline);
    const auto before = fresh.GetClock().Now();
    const int64_t result = camera.DeviceControl(c.command);
    EXPECT_EQ(camera.TransactionCount(), c.tries);
    EXPECT_EQ(int64_t(fresh.History().size()), c.tries);
    EXPECT_EQ((fresh.GetClock().Now() - before).count(), c.waitedMs);
    EXPECT_EQ(result != kAvcNoAnswer, c.answered);
  }
}

TEST_F(AvcTransportTest, AFailedTransactionIsNoAnswerAndNeverAState)
{
  // The last value matches none of the named statuses here, so an unknown status has to count as a
  // failure too.
  const uint32_t failures[] = {kAvcStatusRejected, kAvcStatusIOError, kAvcStatusNoDevice, 0x12345678u};
  for (uint32_t status : failures) {
    SCOPED_TRACE(status);
    deck.FailNext(1, status);
    const auto before = deck.GetClock().Now();
    const int before_tries = transport.TransactionCount();
    const int64_t state = transport.TransportState();
    EXPECT_EQ(state, kAvcNoAnswer);
    // This is what a state would look like if it were built from a reply whose opcode and operand
    // were zero.
    EXPECT_NE(state, 0x00200000);
    // Any failure but offline ends at once.
    EXPECT_EQ(transport.TransactionCount() - before_tries, 1);
    EXPECT_EQ(deck.GetClock().Now(), before);
  }
  // Five failures match the five tries, so none is left over to disturb the Play() check below.
  deck.FailNext(5, kAvcStatusOffline);
  EXPECT_EQ(transport.TransportState(), kAvcNoAnswer);
  deck.FailNext(1, kAvcStatusRejected);
  EXPECT_EQ(transport.Play(), kAvcNoAnswer);
  EXPECT_TRUE(deck.AcceptedCommands().empty());
}

TEST(AvcTransportDiscovery, OpensTheFirstTapeUnitAmongTheNodes)
{
  auto node = [](int n, bool tape) {
    AvcNode entry;
    entry.node = n;
    entry.isTapeUnit = tape;
    entry.name = "node " + std::to_string(n);
    return entry;
  };
  struct Case {
    const char* name;
    std::vector<AvcNode> nodes;
    int chosen; // -1: none
  };
  const Case cases[] = {
      {"no node", {}, -1},
      {"one deck", {node(1, true)}, 1},
      {"two decks", {node(2, true), node(3, true)}, 2},
      {"a disk before a deck", {node(4, false), node(5, true)}, 5},
      {"only a disk", {node(6, false)}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDeck deck;
    deck.SetNodes(c.nodes);
    AvcTransport camera(&deck);
    // The static check is asked before Open(), and both must agree on whether the nodes hold a
    // tape unit.
    EXPECT_EQ(AvcTransport::IsCameraConnected(&deck), c.chosen >= 0);
    EXPECT_EQ(camera.Open(), c.chosen >= 0);
    EXPECT_EQ(camera.IsOpen(), c.chosen >= 0);
    if (c.chosen >= 0) {
      EXPECT_EQ(camera.Node().node, c.chosen);
      EXPECT_EQ(camera.TransportState(), int64_t(kAvcStop));
    } else {
      // Nothing open: no command goes anywhere, and nothing reads as a state.
      EXPECT_EQ(camera.TransportState(), kAvcNoAnswer);
      EXPECT_TRUE(deck.History().empty());
    }
  }
  // A null bus is a legal argument: every call on it answers with false or kAvcNoAnswer.
  EXPECT_FALSE(AvcTransport::IsCameraConnected(nullptr));
  AvcTransport noBus(nullptr);
  EXPECT_FALSE(noBus.Open());
  EXPECT_EQ(noBus.Play(), kAvcNoAnswer);
  EXPECT_FALSE(noBus.TakeBusReset());
}

TEST_F(AvcTransportTest, ABusResetIsReportedOnce)
{
  EXPECT_FALSE(transport.TakeBusReset());
  deck.BusReset();
  EXPECT_TRUE(transport.TakeBusReset());
  EXPECT_FALSE(transport.TakeBusReset());
  // Changing the nodes raises a bus reset as well, without a call to BusReset().
  deck.SetNodes({});
  EXPECT_TRUE(transport.TakeBusReset());
}

TEST_F(AvcTransportTest, WaitingForTheTimeCodeIsBounded)
{
  transport.Play();
  EXPECT_TRUE(transport.WaitForTimeCodeToMove(milliseconds(3000)));
  // A moving tape changes its time code after one 40 ms frame, so the wait has to end far below
  // its 3000 ms limit.
  EXPECT_LT(deck.GetClock().Now().count(), 100);

  deck.SetTimeCodeFrozen(true);
  auto before = deck.GetClock().Now();
  EXPECT_FALSE(transport.WaitForTimeCodeToMove(milliseconds(3000)));
  auto waited = deck.GetClock().Now() - before;
  EXPECT_GE(waited.count(), 3000);
  // The 100 ms of slack allows for the last polling step running past the limit.
  EXPECT_LT(waited.count(), 3100);

  // A camera that stops answering ends the wait at once, after its retries.
  deck.SetTimeCodeFrozen(false);
  deck.FailAlways(kAvcStatusRejected);
  before = deck.GetClock().Now();
  EXPECT_FALSE(transport.WaitForTimeCodeToMove(milliseconds(3000)));
  // A rejected status is not retried, so not even one retry second passes on the deck's clock.
  EXPECT_EQ(deck.GetClock().Now(), before);
}

TEST(AvcFireWire, NoCardIsNoDeviceNotACrash)
{
  // On a machine without a 1394 interface the link is absent; with one, listing works.
  std::unique_ptr<AvcBus> bus = AvcOpenFireWireBus();
  if (!bus) {
    AvcTransport camera(bus.get());
    EXPECT_FALSE(AvcTransport::IsCameraConnected(bus.get()));
    EXPECT_FALSE(camera.Open());
    EXPECT_EQ(camera.TransportState(), kAvcNoAnswer);
    return;
  }
  AvcTransport camera(bus.get());
  const bool connected = AvcTransport::IsCameraConnected(bus.get());
  // Whether a camera is attached depends on the machine, so Open() is only held to what the
  // discovery call said.
  EXPECT_EQ(camera.Open(), connected);
  bus->ResetGeneration();
}

TEST(AvcDefaultBus, TheEnvironmentChoosesTheFakeDeck)
{
  ::setenv("STROVANE_CAMERA", "fake", 1);
  std::unique_ptr<AvcBus> bus = AvcOpenDefaultBus();
  ::unsetenv("STROVANE_CAMERA");
  // The variable is already unset here, so a failed assertion cannot leave it behind for later
  // tests.
  ASSERT_NE(dynamic_cast<FakeDeck*>(bus.get()), nullptr);
  EXPECT_TRUE(AvcTransport::IsCameraConnected(bus.get()));
  // The application's deck runs on the real clock: its waits take their time and its tape
  // moves while time passes, not only when someone sleeps.
  EXPECT_EQ(&bus->Clock(), &AvcClock::System());
  AvcTransport transport(bus.get());
  ASSERT_TRUE(transport.Open());
  const auto before = AvcClock::System().Now();
  transport.Record();
  bus->Clock().SleepFor(std::chrono::milliseconds(100));
  EXPECT_GE((AvcClock::System().Now() - before).count(), 100);
  // At 40 ms a frame, 100 ms covers two whole frames and part of a third.
  EXPECT_GE(static_cast<FakeDeck*>(bus.get())->TimeCodeFrames(), 2);
}

} // namespace
