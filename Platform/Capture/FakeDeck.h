#pragma once
// A DV deck in memory behind `AvcBus`: a tape transport that answers the AV/C commands of
// AvcTransport.h, a clock that moves only when slept on (or advanced by hand), a time code
// that runs at 25 frames a second while the deck plays or records, and failures to inject.
// Used by the tests and, with STROVANE_CAMERA=fake and on the real clock, by the
// application on machines without a card.

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "Platform/Capture/AvcTransport.h"

class FakeClock : public AvcClock {
public:
  std::chrono::milliseconds Now() const override;
  // Moves the time on at once; nothing waits.
  void SleepFor(std::chrono::milliseconds duration) override;
  void Advance(std::chrono::milliseconds duration) { SleepFor(duration); }

private:
  mutable std::mutex fLock;
  std::chrono::milliseconds fNow{0};
};

class FakeDeck : public AvcBus {
public:
  // One tape unit, stopped, at time code 00:00:00:00, on its own fake clock.
  FakeDeck();
  // The same deck on another clock (the real one: its waits take their time and its tape
  // moves with it). The clock outlives the deck.
  explicit FakeDeck(AvcClock& clock);

  // AvcBus
  std::vector<AvcNode> ListNodes() override;
  bool Open(const AvcNode& node) override;
  void Close() override;
  uint32_t Transact(const uint8_t* command, size_t length, uint8_t response[kAvcResponseSize]) override;
  uint32_t ResetGeneration() override;
  AvcClock& Clock() override { return *fTime; }
  // The deck's own fake clock (the one it runs on unless given another).
  FakeClock& GetClock() { return fClock; }

  // The nodes the bus shows; replacing them counts as a bus reset.
  void SetNodes(std::vector<AvcNode> nodes);
  void BusReset();

  // The next `count` transactions fail with `status` (kAvcStatusOffline, or another failure)
  // without touching the deck.
  void FailNext(int count, uint32_t status);
  // Every transaction fails with `status` until called again with kAvcStatusOK.
  void FailAlways(uint32_t status);
  // A camera in camera mode answers record pause and ignores the tape commands.
  void SetCameraMode(bool cameraMode);
  // A stuck tape: the time code stays where it is whatever the transport does.
  void SetTimeCodeFrozen(bool frozen);

  struct Sent {
    std::vector<uint8_t> bytes; // as sent: 4 or 8
    uint32_t status = 0;        // what the transaction answered
    std::chrono::milliseconds at{0};
  };
  std::vector<Sent> History() const;
  void ClearHistory();
  // The control words the deck accepted, in order (status requests left out).
  std::vector<uint32_t> AcceptedCommands() const;
  // The transport state word (what the state request answers).
  uint32_t State() const;
  // Frames of time code since the tape's start.
  int64_t TimeCodeFrames();
  bool IsOpen() const;

private:
  void Run(); // moves the time code up to the clock's now (lock held)
  static uint32_t Bcd(int value) { return uint32_t((value / 10) << 4 | (value % 10)); }

  FakeClock fClock;
  AvcClock* fTime = &fClock;
  mutable std::mutex fLock;
  std::vector<AvcNode> fNodes;
  bool fOpen = false;
  uint32_t fGeneration = 0;
  uint32_t fState = kAvcStop;
  bool fCameraMode = false;
  bool fFrozen = false;
  std::chrono::milliseconds fRunFrom{0};
  int64_t fRunMs = 0; // time the tape has moved
  std::deque<uint32_t> fFailures;
  uint32_t fFailAlways = kAvcStatusOK;
  std::vector<Sent> fHistory;
  std::vector<uint32_t> fAccepted;
};
