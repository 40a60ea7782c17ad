/*
 * Simulates a tape deck in memory, with Transact at its centre: it brings the tape's running time
 * up to the clock, gives injected failures the first say, and only then lets the transport answer.
 * No thread ticks the time code; it is worked out from fRunMs, which Run adds to on demand. State,
 * camera mode and freezing all decide whether the tape moves, so Run has to come before any change
 * to them. Run takes no lock itself and relies on its callers holding fLock.
 */
#include "Platform/Capture/FakeDeck.h"

namespace {

constexpr int kFramesPerSecond = 25;
constexpr uint8_t kCTypeControl = 0x00;
constexpr uint8_t kCTypeStatus = 0x01;
constexpr uint8_t kResponseAccepted = 0x09;
constexpr uint8_t kResponseStable = 0x0C;

bool MovesTape(uint32_t state)
{
  // Winding in either direction leaves the time code where it is; only these two states advance
  // it.
  return state == kAvcPlay || state == kAvcRecord;
}

bool IsTapeCommand(uint32_t word)
{
  switch (word) {
  case kAvcPlay:
  case kAvcPause:
  case kAvcFastestForward:
  case kAvcFastestReverse:
  case kAvcStop:
  case kAvcRewind:
  case kAvcFastForward:
  case kAvcRecord:
    return true;
  default:
    return false;
  }
}

} // namespace

std::chrono::milliseconds FakeClock::Now() const
{
  std::lock_guard<std::mutex> lock(fLock);
  return fNow;
}

void FakeClock::SleepFor(std::chrono::milliseconds duration)
{
  std::lock_guard<std::mutex> lock(fLock);
  // Zero and negative durations are ignored, so the time never goes back.
  if (duration.count() > 0)
    fNow += duration;
}

FakeDeck::FakeDeck()
{
  AvcNode deck;
  deck.port = 0;
  deck.node = 1;
  deck.guid = 0x0080880000000001ull;
  deck.isTapeUnit = true;
  deck.name = "Fake DV deck";
  fNodes.push_back(deck);
}

FakeDeck::FakeDeck(AvcClock& clock) : FakeDeck()
{
  fTime = &clock;
  fRunFrom = clock.Now();
}

std::vector<AvcNode> FakeDeck::ListNodes()
{
  std::lock_guard<std::mutex> lock(fLock);
  return fNodes;
}

bool FakeDeck::Open(const AvcNode& node)
{
  std::lock_guard<std::mutex> lock(fLock);
  // Port and node alone decide the match; a miss leaves fOpen as it was.
  for (const AvcNode& known : fNodes)
    if (known.port == node.port && known.node == node.node) {
      fOpen = true;
      return true;
    }
  return false;
}

void FakeDeck::Close()
{
  std::lock_guard<std::mutex> lock(fLock);
  fOpen = false;
}

// Counts the time since the last call under the state and flags still in force. fRunFrom moves on
// even while the tape stands, so idle time is not added later: play at 1000 ms, stop at 3000 and
// play again at 10000 gives 2000 ms.
void FakeDeck::Run()
{
  const auto now = fTime->Now();
  if (MovesTape(fState) && !fFrozen && !fCameraMode)
    fRunMs += (now - fRunFrom).count();
  fRunFrom = now;
}

uint32_t FakeDeck::Transact(const uint8_t* command, size_t length, uint8_t response[kAvcResponseSize])
{
  std::lock_guard<std::mutex> lock(fLock);
  Run();
  Sent sent;
  sent.bytes.assign(command, command + length);
  sent.at = fTime->Now();
  // Moves the request into the history, so it can run just once per transaction; failed and
  // rejected requests are kept too.
  auto answer = [&](uint32_t status) {
    sent.status = status;
    fHistory.push_back(std::move(sent));
    return status;
  };
  if (!fOpen)
    return answer(kAvcStatusNoDevice);
  // Queued failures are used up one per transaction and come before the lasting one. A closed deck
  // has already answered by here and uses none up.
  if (!fFailures.empty()) {
    const uint32_t status = fFailures.front();
    fFailures.pop_front();
    return answer(status);
  }
  if (fFailAlways != kAvcStatusOK)
    return answer(fFailAlways);
  if (length != 4 && length != 8)
    return answer(kAvcStatusRejected);
  const uint32_t word = uint32_t(command[0]) << 24 | uint32_t(command[1]) << 16 | uint32_t(command[2]) << 8 | command[3];
  const uint8_t ctype = command[0];
  if (ctype == kCTypeStatus && word == kAvcTransportState && length == 4) {
    // fState is only masked, so leaving camera mode brings the earlier state back.
    const uint32_t state = fCameraMode ? kAvcStateRecordPause : fState;
    response[0] = kResponseStable;
    response[1] = 0x20;
    response[2] = uint8_t(state >> 8);
    response[3] = uint8_t(state);
    return answer(kAvcStatusOK);
  }
  if (ctype == kCTypeStatus && word == kAvcTimeCode) {
    // The request carries four bytes for the answer: a 4-byte request has no room for it.
    if (length != 8)
      return answer(kAvcStatusRejected);
    // Rounds down to whole frames. 83480 ms gives 2087 frames: 83 full seconds and 12 frames, sent
    // as BCD 0x12, 0x23, 0x01, 0x00 (frames, seconds, minutes, hours).
    const int64_t frames = fRunMs * kFramesPerSecond / 1000;
    const int64_t seconds = frames / kFramesPerSecond;
    response[0] = kResponseStable;
    response[1] = 0x20;
    response[2] = 0x51;
    response[3] = 0x71;
    response[4] = uint8_t(Bcd(int(frames % kFramesPerSecond)));
    response[5] = uint8_t(Bcd(int(seconds % 60)));
    response[6] = uint8_t(Bcd(int(seconds / 60 % 60)));
    response[7] = uint8_t(Bcd(int(seconds / 3600 % 24)));
    return answer(kAvcStatusOK);
  }
  if (ctype == kCTypeControl && length == 4 && IsTapeCommand(word)) {
    if (fCameraMode)
      return answer(kAvcStatusRejected);
    // Run has already counted the time up to now under the old state.
    fState = word;
    fAccepted.push_back(word);
    response[0] = kResponseAccepted;
    response[1] = command[1];
    response[2] = command[2];
    response[3] = command[3];
    return answer(kAvcStatusOK);
  }
  return answer(kAvcStatusRejected);
}

uint32_t FakeDeck::ResetGeneration()
{
  std::lock_guard<std::mutex> lock(fLock);
  return fGeneration;
}

void FakeDeck::SetNodes(std::vector<AvcNode> nodes)
{
  std::lock_guard<std::mutex> lock(fLock);
  fNodes = std::move(nodes);
  ++fGeneration;
}

void FakeDeck::BusReset()
{
  std::lock_guard<std::mutex> lock(fLock);
  ++fGeneration;
}

void FakeDeck::FailNext(int count, uint32_t status)
{
  std::lock_guard<std::mutex> lock(fLock);
  for (int i = 0; i < count; ++i)
    fFailures.push_back(status);
}

void FakeDeck::FailAlways(uint32_t status)
{
  std::lock_guard<std::mutex> lock(fLock);
  fFailAlways = status;
}

void FakeDeck::SetCameraMode(bool cameraMode)
{
  std::lock_guard<std::mutex> lock(fLock);
  // The time up to now still counts under the old mode.
  Run();
  fCameraMode = cameraMode;
}

void FakeDeck::SetTimeCodeFrozen(bool frozen)
{
  std::lock_guard<std::mutex> lock(fLock);
  Run();
  fFrozen = frozen;
}

std::vector<FakeDeck::Sent> FakeDeck::History() const
{
  std::lock_guard<std::mutex> lock(fLock);
  return fHistory;
}

void FakeDeck::ClearHistory()
{
  std::lock_guard<std::mutex> lock(fLock);
  fHistory.clear();
  fAccepted.clear();
}

std::vector<uint32_t> FakeDeck::AcceptedCommands() const
{
  std::lock_guard<std::mutex> lock(fLock);
  return fAccepted;
}

uint32_t FakeDeck::State() const
{
  std::lock_guard<std::mutex> lock(fLock);
  return fCameraMode ? kAvcStateRecordPause : fState;
}

int64_t FakeDeck::TimeCodeFrames()
{
  std::lock_guard<std::mutex> lock(fLock);
  // Without this the count would stop at the last transaction or change of mode.
  Run();
  return fRunMs * kFramesPerSecond / 1000;
}

bool FakeDeck::IsOpen() const
{
  std::lock_guard<std::mutex> lock(fLock);
  return fOpen;
}
