#pragma once
// One audio device of the device layer: its description, its table of I/O procedures and
// the cycle that runs them. Backends (the null device, PortAudio devices) drive the cycle
// from their own I/O thread between StartHardware and StopHardware: the hardware starts
// with the first procedure started and stops when the last procedure is removed.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Audio/AudioHardwareTypes.h"

struct AudioDeviceDescription {
  std::string uid;   // host API plus device name: stable across runs for the same device
  std::string name;  // shown to the user
  uint32_t inputChannels = 0;
  uint32_t outputChannels = 0;
  // How each side's channels are grouped into streams; empty means one stream per side.
  // The I/O procedures see every side as one interleaved buffer all the same.
  std::vector<uint32_t> inputStreams;
  std::vector<uint32_t> outputStreams;
  double sampleRate = 0.0;
  uint32_t bufferFrames = 0;
  uint32_t minBufferFrames = 0;
  uint32_t maxBufferFrames = 0;
  // What the device says it streams; the device layer itself only runs float PCM.
  uint32_t formatID = kAudioStreamFormatLinearPCM;
  uint32_t formatFlags = kAudioStreamFlagFloat | kAudioStreamFlagPacked;
  uint32_t bitsPerChannel = 32;
};

class AudioDevice {
 public:
  static constexpr int kMaxProcs = 4;

  AudioDevice(AudioDeviceID id, AudioDeviceDescription desc);
  virtual ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  AudioDeviceID ID() const { return fID; }
  const AudioDeviceDescription& Description() const { return fDesc; }
  AudioStreamBasicDescription StreamFormat(bool input) const;
  bool IsFloatPCM() const;

  AudioStatus AddIOProc(AudioDeviceIOProc proc, void* clientData);
  AudioStatus RemoveIOProc(AudioDeviceIOProc proc);
  AudioStatus Start(AudioDeviceIOProc proc);
  // After Stop returns, the procedure is never called again until it is started anew.
  // Called by a procedure from inside a cycle of this device, it only marks the procedure
  // stopped: the running call ends as it will, and no later cycle calls it.
  AudioStatus Stop(AudioDeviceIOProc proc);
  bool IsRunning() const;
  bool IsProcRunning(AudioDeviceIOProc proc) const;

  uint32_t BufferFrames() const;
  // Cycles that came longer than the negotiated buffer and were split.
  uint64_t SplitCycles() const { return fSplitCycles.load(std::memory_order_relaxed); }
  // Clamps to the device's range; refused while the hardware runs (some procedure is
  // added) with another size.
  AudioStatus SetBufferFrames(uint32_t frames);

  // Stops every procedure and the hardware; a backend's destructor calls it first.
  void StopAll();

  // Puts the calling thread (the backend's I/O thread) at real-time priority when the
  // system permits it, once per thread; quietly leaves it as it is otherwise.
  static void RaiseIOThreadPriority();
  // Whether the calling thread is inside some device's cycle: code shared with other
  // threads asks it to leave out what a cycle must not do (a system call, say).
  static bool IsInsideCycle();

 protected:
  // The backend's I/O thread calls this once per device cycle. `input` holds
  // frames x inputChannels floats (or is null), `output` frames x outputChannels floats.
  // A cycle longer than the negotiated buffer reaches the procedures in pieces of at most
  // the negotiated size. Flush-to-zero and denormals-are-zero hold during the cycle.
  void RunCycle(const float* input, float* output, uint32_t frames);

  // Starts calling RunCycle; StopHardware returns only when RunCycle will not run again.
  virtual AudioStatus StartHardware() = 0;
  virtual void StopHardware() = 0;

  AudioDeviceDescription fDesc;

 private:
  // Written under the control mutex, read by the cycle: a started slot always has its
  // procedure, which is cleared only after the slot is stopped and no cycle is inside.
  struct Slot {
    std::atomic<AudioDeviceIOProc> proc{nullptr};
    std::atomic<void*> clientData{nullptr};
    std::atomic<bool> started{false};
  };

  Slot* FindSlot(AudioDeviceIOProc proc);
  const Slot* FindSlot(AudioDeviceIOProc proc) const;
  const Slot* FindAnyProc() const;
  int StartedCount() const;
  void WaitForCycleToLeave();
  AudioStatus StopLocked(Slot& slot);
  void RunPiece(const float* input, float* output, uint32_t frames);

  const AudioDeviceID fID;
  mutable std::mutex fControlMutex;  // never taken by the I/O thread
  Slot fSlots[kMaxProcs];
  bool fHardwareRunning = false;
  std::atomic<int> fCyclesInside{0};
  double fSampleTime = 0.0;  // touched by the I/O thread only while the hardware runs
  std::atomic<uint32_t> fPieceFrames{0};  // the negotiated size, as the cycle reads it
  std::atomic<uint64_t> fSplitCycles{0};
};
