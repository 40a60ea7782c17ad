#pragma once
// The tape transport of a DV camera or deck, driven with AV/C commands.
//
// `AvcBus` is the link to the devices: it lists the nodes, opens one, runs one AV/C
// transaction at a time and tells when the bus was reset. Two links stand behind it: the
// IEEE 1394 one over libavc1394 and librom1394 (`AvcOpenFireWireBus`), and `FakeDeck`
// (FakeDeck.h), a deck in memory with a fake clock. `AvcTransport` sits on either one: it
// picks the first tape unit (VCR subunit), frames the commands, retries a device that is
// offline and decodes the replies.
//
// Every command is held as 8 bytes, the 32-bit command word big-endian followed by
// FF FF FF FF. The time-code status request sends all 8 (the device fills the last 4); every
// other command sends only the first 4.
//
// Not thread-safe: one thread drives a transport (the interface's main thread).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Command words.
inline constexpr uint32_t kAvcPlay = 0x0020C375;            // play forward
inline constexpr uint32_t kAvcPause = 0x0020C37D;           // play, forward pause
inline constexpr uint32_t kAvcFastestForward = 0x0020C33F; // fast forward while playing
inline constexpr uint32_t kAvcFastestReverse = 0x0020C34F; // rewind while playing
inline constexpr uint32_t kAvcStop = 0x0020C460;            // wind, stop
inline constexpr uint32_t kAvcRewind = 0x0020C465;          // wind, rewind
inline constexpr uint32_t kAvcFastForward = 0x0020C475;     // wind, fast forward
inline constexpr uint32_t kAvcRecord = 0x0020C275;          // record
inline constexpr uint32_t kAvcTransportState = 0x0120D07F; // status: transport state
inline constexpr uint32_t kAvcTimeCode = 0x01205171;        // status: time code (8 bytes sent)

// Transport states read back: the control word that would put the deck in that state, plus
// record pause, which a camera answers in camera mode (not playing a tape).
inline constexpr uint32_t kAvcStateRecordPause = 0x0020C27D;

// What `DeviceControl` answers when the device gave no answer (no device, a failed or
// rejected transaction): never a state word.
inline constexpr int64_t kAvcNoAnswer = -1;

// Transaction statuses of `AvcBus::Transact`.
inline constexpr uint32_t kAvcStatusOK = 0;
inline constexpr uint32_t kAvcStatusOffline = 0xE00002D7; // the device is offline: worth a retry
inline constexpr uint32_t kAvcStatusNoDevice = 0xE00002C0; // no device open
inline constexpr uint32_t kAvcStatusRejected = 0xE00002BC; // rejected or not implemented
inline constexpr uint32_t kAvcStatusIOError = 0xE00002CA; // any other failure on the bus

inline constexpr int kAvcTries = 5;
inline constexpr auto kAvcOfflineWait = std::chrono::milliseconds(1000);

// The transaction's response buffer.
inline constexpr size_t kAvcResponseSize = 16;

// Waits and time: the real clock, or a fake one that tests move by hand.
class AvcClock {
public:
  virtual ~AvcClock() = default;
  // Time since an arbitrary, fixed origin.
  virtual std::chrono::milliseconds Now() const = 0;
  virtual void SleepFor(std::chrono::milliseconds duration) = 0;
  // The process's steady clock.
  static AvcClock& System();
};

struct AvcNode {
  int port = 0;
  int node = 0;              // on the local bus
  uint64_t guid = 0;
  bool isTapeUnit = false;   // an AV/C unit with a VCR subunit
  std::string name;
};

class AvcBus {
public:
  virtual ~AvcBus() = default;
  // The nodes on every reachable bus, the local one left out; empty with no 1394 interface.
  virtual std::vector<AvcNode> ListNodes() = 0;
  // Opens a node for transactions (closing the one open before); false when it cannot.
  virtual bool Open(const AvcNode& node) = 0;
  virtual void Close() = 0;
  // One AV/C transaction with the open node: sends `length` bytes of `command` (4 or 8) and
  // writes the response, up to 16 bytes, into `response`. kAvcStatusOK when the device
  // answered and accepted; otherwise one of the failure statuses above.
  virtual uint32_t Transact(const uint8_t* command, size_t length, uint8_t response[kAvcResponseSize]) = 0;
  // Counts bus resets (a device added or removed); changes whenever the bus was reset.
  virtual uint32_t ResetGeneration() = 0;
  virtual AvcClock& Clock() = 0;
};

// The IEEE 1394 link; null when this machine has no 1394 interface this process may use
// (the "no device" case, never an error).
std::unique_ptr<AvcBus> AvcOpenFireWireBus();
// The link the application uses: a fake deck on the real clock when the environment
// variable STROVANE_CAMERA is "fake" (machines without a card), otherwise the 1394 link,
// null when there is none.
std::unique_ptr<AvcBus> AvcOpenDefaultBus();

class AvcTransport {
public:
  // The bus outlives the transport.
  explicit AvcTransport(AvcBus* bus) : fBus(bus) {}
  ~AvcTransport();
  AvcTransport(const AvcTransport&) = delete;
  AvcTransport& operator=(const AvcTransport&) = delete;

  // Whether the bus has a tape unit; opens nothing.
  static bool IsCameraConnected(AvcBus* bus);
  // Opens the first tape unit in the bus's node order; false when there is none.
  bool Open();
  void Close();
  bool IsOpen() const { return fOpen; }
  // The open unit (valid while open).
  const AvcNode& Node() const { return fNode; }

  // Sends a command word and decodes the answer:
  //  - transport state: 0x0020 followed by the response's opcode and operand bytes;
  //  - time code: response bytes 4 to 7 as one big-endian word (only compared for equality);
  //  - any other command: 0.
  // A device that is offline is tried up to five times, one second apart on the bus's
  // clock (the last try too); any other failure ends at once. A failed transaction, or no
  // open device, answers kAvcNoAnswer.
  int64_t DeviceControl(uint32_t command);

  int64_t Play() { return DeviceControl(kAvcPlay); }
  int64_t Pause() { return DeviceControl(kAvcPause); }
  int64_t Stop() { return DeviceControl(kAvcStop); }
  int64_t Record() { return DeviceControl(kAvcRecord); }
  int64_t Rewind() { return DeviceControl(kAvcRewind); }
  int64_t FastForward() { return DeviceControl(kAvcFastForward); }
  int64_t TransportState() { return DeviceControl(kAvcTransportState); }
  int64_t TimeCode() { return DeviceControl(kAvcTimeCode); }

  // Reads the time code until a reading differs from the first, `limit` at most on the bus's
  // clock; false when it never moved (or the device stopped answering).
  bool WaitForTimeCodeToMove(std::chrono::milliseconds limit = std::chrono::milliseconds(3000));

  // True once after each bus reset seen since the last call (a device added or removed).
  bool TakeBusReset();

  // Transactions run by DeviceControl, retries counted (for the diagnostics).
  int TransactionCount() const { return fTransactions; }

  AvcBus* Bus() const { return fBus; }

private:
  AvcBus* fBus;
  AvcNode fNode;
  bool fOpen = false;
  bool fGenerationKnown = false;
  uint32_t fGeneration = 0;
  int fTransactions = 0;
};
