#pragma once
// The DV input: whole DV frames, each with its time stamp and the sound it carries, handed to
// a receiver on the source's own thread from Start until Stop. A source that cannot deliver
// says why through its state and message instead of failing silently: no device, a file
// that is not DV, a file cut off in the middle of a frame, a device gone.
//
// Backends: DvFileSource replays a DV file at the pace of real time (what runs without
// hardware); DvFireWireSource receives from a camera or deck on IEEE 1394. MakeDvSource picks
// the backend at run time.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Capture/DvFrame.h"

struct DvSourceFrame {
  const uint8_t* data = nullptr; // one whole DIF frame, valid during the call only
  size_t size = 0;
  DvSystem system = DvSystem::kUnknown;
  int64_t index = 0;         // frames delivered before this one since Start
  int64_t timeStamp = 0;     // microseconds since Start at which the frame is due
  const DvSound* sound = nullptr; // the sound decoded from the frame (rate 0 when none)
};

enum class DvSourceState {
  kIdle,    // not started, or stopped
  kRunning, // delivering frames
  kEnded,   // a file source reached the end of its file
  kError,   // see GetError and GetMessage
};

enum class DvSourceError {
  kNone,
  kNoDevice,    // no 1394 interface, or no camera or deck on it
  kOpenFailed,  // the file or device could not be opened
  kNotDV,       // the bytes are not DV frames
  kTruncated,   // the file ends inside a frame
  kReadFailed,  // reading the file failed part way
  kDeviceLost,  // the device stopped answering
};

class DvSource {
public:
  using Receiver = std::function<void(const DvSourceFrame&)>;

  virtual ~DvSource() = default;

  // A name to show for the source ("DV file x.dv", the device's name).
  virtual std::string GetName() const = 0;
  // Starts delivering to `receiver`, which is called on the source's thread and should return
  // quickly. Answers false when it could not start; the state then is kError.
  virtual bool Start(Receiver receiver) = 0;
  // Stops delivering; no call of the receiver is running or follows once this returns. Safe
  // to call at any time, repeatedly.
  virtual void Stop() = 0;

  DvSourceState GetState() const { return fState.load(std::memory_order_acquire); }
  DvSourceError GetError() const { return fError.load(std::memory_order_acquire); }
  // The message of the error, for the person capturing; empty when there is none.
  std::string GetMessage() const;
  // Frames lost on the way in (incomplete frames from the device); 0 for a file.
  int64_t GetFramesDropped() const { return fDropped.load(std::memory_order_relaxed); }
  int64_t GetFramesDelivered() const { return fDelivered.load(std::memory_order_relaxed); }

protected:
  void SetState(DvSourceState state) { fState.store(state, std::memory_order_release); }
  void Fail(DvSourceError error, std::string message);
  void ClearError();

  std::atomic<int64_t> fDropped{0};
  std::atomic<int64_t> fDelivered{0};

private:
  std::atomic<DvSourceState> fState{DvSourceState::kIdle};
  std::atomic<DvSourceError> fError{DvSourceError::kNone};
  mutable std::mutex fMessageLock;
  std::string fMessage;
};

// The DV inputs of this machine: the camera or deck on IEEE 1394 where one is attached, and
// otherwise a source in the state kNoDevice ("No FireWire device") that never starts. A
// non-empty `replayFile` chooses the file replay source instead.
std::unique_ptr<DvSource> MakeDvSource(const std::string& replayFile = std::string());
