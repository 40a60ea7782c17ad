/*
 * Drives a tape deck over whichever AvcBus it is given. Open picks a unit, then each command goes
 * through DeviceControl, which frames it, retries while the device is offline and decodes the
 * reply. Open and TakeBusReset share the last seen bus generation, by which a reset is noticed.
 */
#include "Platform/Capture/AvcTransport.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "Platform/Capture/FakeDeck.h"

namespace {

class SystemClock : public AvcClock {
public:
  std::chrono::milliseconds Now() const override
  {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  }
  void SleepFor(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

// One PAL frame: how often a waiting reader looks at the time code again.
constexpr auto kTimeCodeReadInterval = std::chrono::milliseconds(40);

uint32_t ReadBigEndian(const uint8_t* bytes)
{
  return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

} // namespace

AvcClock& AvcClock::System()
{
  static SystemClock clock;
  return clock;
}

std::unique_ptr<AvcBus> AvcOpenDefaultBus()
{
  const char* choice = std::getenv("STROVANE_CAMERA");
  if (choice && std::string_view(choice) == "fake")
    return std::make_unique<FakeDeck>(AvcClock::System());
  return AvcOpenFireWireBus();
}

AvcTransport::~AvcTransport()
{
  Close();
}

bool AvcTransport::IsCameraConnected(AvcBus* bus)
{
  if (!bus)
    return false;
  for (const AvcNode& node : bus->ListNodes())
    if (node.isTapeUnit)
      return true;
  return false;
}

bool AvcTransport::Open()
{
  Close();
  if (!fBus)
    return false;
  for (const AvcNode& node : fBus->ListNodes()) {
    if (!node.isTapeUnit)
      continue;
    // Only the first tape unit is tried; if it will not open, later ones are not considered.
    if (!fBus->Open(node))
      return false;
    fNode = node;
    fOpen = true;
    // Recorded only once, so that reopening after a reset does not swallow the one TakeBusReset
    // has yet to report.
    if (!fGenerationKnown) {
      fGeneration = fBus->ResetGeneration();
      fGenerationKnown = true;
    }
    return true;
  }
  return false;
}

void AvcTransport::Close()
{
  if (!fOpen)
    return;
  fBus->Close();
  fOpen = false;
  fNode = AvcNode();
}

int64_t AvcTransport::DeviceControl(uint32_t command)
{
  if (!fOpen)
    return kAvcNoAnswer;
  const uint8_t frame[8] = {uint8_t(command >> 24), uint8_t(command >> 16), uint8_t(command >> 8), uint8_t(command),
                            0xFF, 0xFF, 0xFF, 0xFF};
  const size_t length = command == kAvcTimeCode ? 8 : 4;
  uint8_t response[kAvcResponseSize];
  uint32_t status = kAvcStatusOK;
  for (int attempt = 0; attempt < kAvcTries; ++attempt) {
    // Cleared on each try, since a short reply leaves the remaining bytes unwritten.
    std::memset(response, 0, sizeof response);
    status = fBus->Transact(frame, length, response);
    ++fTransactions;
    if (status != kAvcStatusOffline)
      break;
    fBus->Clock().SleepFor(kAvcOfflineWait);
  }
  // A reply the device never wrote must not read as a transport state.
  if (status != kAvcStatusOK)
    return kAvcNoAnswer;
  // Rebuilds a word comparable with the command constants: response bytes C3 75 give 0x0020C375,
  // equal to kAvcPlay.
  if (command == kAvcTransportState)
    return int64_t(0x00200000u | uint32_t(response[2]) << 8 | response[3]);
  // Widening from unsigned keeps even FF FF FF FF at 4294967295, distinct from kAvcNoAnswer.
  if (command == kAvcTimeCode)
    return int64_t(ReadBigEndian(response + 4));
  return 0;
}

bool AvcTransport::WaitForTimeCodeToMove(std::chrono::milliseconds limit)
{
  const int64_t first = TimeCode();
  if (first == kAvcNoAnswer)
    return false;
  AvcClock& clock = fBus->Clock();
  const auto start = clock.Now();
  // With the default 3000 ms and 40 ms steps this makes at most 75 further readings. The limit is
  // checked only between readings, so offline retries inside TimeCode can overrun it.
  while (clock.Now() - start < limit) {
    clock.SleepFor(kTimeCodeReadInterval);
    const int64_t reading = TimeCode();
    if (reading == kAvcNoAnswer)
      return false;
    if (reading != first)
      return true;
  }
  return false;
}

bool AvcTransport::TakeBusReset()
{
  if (!fBus)
    return false;
  const uint32_t generation = fBus->ResetGeneration();
  // With no earlier generation to compare, the first call only sets the baseline.
  if (!fGenerationKnown) {
    fGenerationKnown = true;
    fGeneration = generation;
    return false;
  }
  // Tests for a difference, not a count, so several resets between two calls yield a single true.
  if (generation == fGeneration)
    return false;
  fGeneration = generation;
  return true;
}
