/*
 * Runs up to four I/O procedures on one device while control threads add, start, stop and remove
 * them. Control calls normally hold the control mutex; the cycle takes no lock and reads the slot
 * table through atomics, and a counter of cycles inside tells a stopping thread when it may go on.
 * A procedure is added first and then started, which also starts the hardware if it stands still.
 * RunCycle splits long cycles into pieces, and RunPiece calls the started procedures in slot
 * order.
 */
#include "Platform/Audio/AudioDevice.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "Zz/ZzDenormals.h"

namespace {

// The device whose cycle the calling thread is running, if any.
thread_local const AudioDevice* tCycleDevice = nullptr;

constexpr int kIOThreadPriority = 70;

}  // namespace

AudioDevice::AudioDevice(AudioDeviceID id, AudioDeviceDescription desc)
    : fDesc(std::move(desc)), fID(id) {}

AudioDevice::~AudioDevice() = default;

AudioStreamBasicDescription AudioDevice::StreamFormat(bool input) const {
  AudioStreamBasicDescription format;
  format.sampleRate = fDesc.sampleRate;
  format.formatID = fDesc.formatID;
  format.formatFlags = fDesc.formatFlags;
  format.framesPerPacket = 1;
  format.channelsPerFrame = input ? fDesc.inputChannels : fDesc.outputChannels;
  format.bitsPerChannel = fDesc.bitsPerChannel;
  format.bytesPerFrame = format.channelsPerFrame * (fDesc.bitsPerChannel / 8);
  format.bytesPerPacket = format.bytesPerFrame;
  return format;
}

bool AudioDevice::IsFloatPCM() const {
  return fDesc.formatID == kAudioStreamFormatLinearPCM &&
         (fDesc.formatFlags & kAudioStreamFlagFloat) != 0 && fDesc.bitsPerChannel == 32;
}

AudioDevice::Slot* AudioDevice::FindSlot(AudioDeviceIOProc proc) {
  for (Slot& slot : fSlots) {
    if (slot.proc.load() == proc) return &slot;
  }
  return nullptr;
}

const AudioDevice::Slot* AudioDevice::FindSlot(AudioDeviceIOProc proc) const {
  for (const Slot& slot : fSlots) {
    if (slot.proc.load() == proc) return &slot;
  }
  return nullptr;
}

// A slot counts here while its procedure is added, even if stopped, which is what keeps the
// hardware running in RemoveIOProc.
const AudioDevice::Slot* AudioDevice::FindAnyProc() const {
  for (const Slot& slot : fSlots) {
    if (slot.proc.load() != nullptr) return &slot;
  }
  return nullptr;
}

int AudioDevice::StartedCount() const {
  int count = 0;
  for (const Slot& slot : fSlots) count += slot.started.load() ? 1 : 0;
  return count;
}

AudioStatus AudioDevice::AddIOProc(AudioDeviceIOProc proc, void* clientData) {
  if (proc == nullptr) return kAudioStatusBadProc;
  std::lock_guard<std::mutex> lock(fControlMutex);
  if (FindSlot(proc) != nullptr) return kAudioStatusBadProc;
  // Empty slots hold a null procedure, so searching for null finds a free one; this is also why
  // the public calls reject null first.
  Slot* free = FindSlot(nullptr);
  if (free == nullptr) return kAudioStatusTooManyProcs;
  free->clientData.store(clientData);
  free->proc.store(proc);
  return kAudioStatusOK;
}

// Stopping and clearing happen under one hold of the control mutex, so a Start from
// another thread can never come between them and leave a started slot without procedure.
AudioStatus AudioDevice::RemoveIOProc(AudioDeviceIOProc proc) {
  if (proc == nullptr) return kAudioStatusBadProc;
  std::lock_guard<std::mutex> lock(fControlMutex);
  Slot* slot = FindSlot(proc);
  if (slot == nullptr) return kAudioStatusBadProc;
  StopLocked(*slot);
  slot->proc.store(nullptr);
  slot->clientData.store(nullptr);
  // The hardware keeps running while any procedure is added, so that starting and
  // stopping a procedure costs no more than a flag and a wait for the current cycle.
  if (FindAnyProc() == nullptr && fHardwareRunning) {
    StopHardware();
    fHardwareRunning = false;
  }
  return kAudioStatusOK;
}

AudioStatus AudioDevice::Start(AudioDeviceIOProc proc) {
  if (proc == nullptr) return kAudioStatusBadProc;
  std::lock_guard<std::mutex> lock(fControlMutex);
  Slot* slot = FindSlot(proc);
  if (slot == nullptr) return kAudioStatusBadProc;
  if (slot->started.load()) return kAudioStatusOK;
  if (!IsFloatPCM()) return kAudioStatusUnsupported;
  // Set before the hardware starts, so the first cycle already calls the procedure; taken back
  // below if the start fails.
  slot->started.store(true);
  if (fHardwareRunning) return kAudioStatusOK;
  // Only while the hardware stands still may this thread write the sample time, which the cycle
  // uses without a lock. The piece size is fixed here too, since SetBufferFrames refuses a change
  // while the hardware runs.
  fSampleTime = 0.0;
  fPieceFrames.store(fDesc.bufferFrames);
  const AudioStatus status = StartHardware();
  if (status != kAudioStatusOK) {
    slot->started.store(false);
    return status;
  }
  fHardwareRunning = true;
  return kAudioStatusOK;
}

// A cycle announces itself before it reads any started flag, so once the flag is cleared
// and no cycle is inside, no cycle can still see the procedure as started.
void AudioDevice::WaitForCycleToLeave() {
  while (fCyclesInside.load() != 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
}

AudioStatus AudioDevice::StopLocked(Slot& slot) {
  if (!slot.started.load()) return kAudioStatusOK;
  // This store and the counter load in the wait must stay sequentially consistent, like the
  // counter increment and flag load in the cycle: with weaker ordering each side could miss the
  // other's write, and the procedure could be called after the wait.
  slot.started.store(false);
  WaitForCycleToLeave();
  return kAudioStatusOK;
}

// From inside a cycle the control mutex may be held by a thread that waits for this very
// cycle to end, so the procedure is only marked stopped: the cycle reads the flag before
// each call, and the slot's procedure cannot change while the cycle is inside.
AudioStatus AudioDevice::Stop(AudioDeviceIOProc proc) {
  if (proc == nullptr) return kAudioStatusBadProc;
  if (tCycleDevice == this) {
    Slot* slot = FindSlot(proc);
    if (slot == nullptr) return kAudioStatusBadProc;
    slot->started.store(false);
    return kAudioStatusOK;
  }
  std::lock_guard<std::mutex> lock(fControlMutex);
  Slot* slot = FindSlot(proc);
  if (slot == nullptr) return kAudioStatusBadProc;
  return StopLocked(*slot);
}

void AudioDevice::StopAll() {
  std::lock_guard<std::mutex> lock(fControlMutex);
  // All flags fall before the one wait, so it covers every slot. The procedures stay added and can
  // be started again.
  for (Slot& slot : fSlots) slot.started.store(false);
  WaitForCycleToLeave();
  if (fHardwareRunning) StopHardware();
  fHardwareRunning = false;
}

bool AudioDevice::IsRunning() const {
  std::lock_guard<std::mutex> lock(fControlMutex);
  return StartedCount() > 0;
}

bool AudioDevice::IsProcRunning(AudioDeviceIOProc proc) const {
  std::lock_guard<std::mutex> lock(fControlMutex);
  const Slot* slot = proc != nullptr ? FindSlot(proc) : nullptr;
  return slot != nullptr && slot->started.load();
}

uint32_t AudioDevice::BufferFrames() const {
  std::lock_guard<std::mutex> lock(fControlMutex);
  return fDesc.bufferFrames;
}

AudioStatus AudioDevice::SetBufferFrames(uint32_t frames) {
  std::lock_guard<std::mutex> lock(fControlMutex);
  // Clamping comes before the comparison, so a request beyond the range succeeds even with the
  // hardware running if it lands on the current size: with a maximum and current size of 4096,
  // asking for 10000 answers OK.
  const uint32_t clamped = std::clamp(frames, fDesc.minBufferFrames, fDesc.maxBufferFrames);
  if (clamped == fDesc.bufferFrames) return kAudioStatusOK;
  if (fHardwareRunning) return kAudioStatusUnsupported;
  fDesc.bufferFrames = clamped;
  return kAudioStatusOK;
}

bool AudioDevice::IsInsideCycle() { return tCycleDevice != nullptr; }

void AudioDevice::RaiseIOThreadPriority() {
  thread_local bool tried = false;
  if (tried) return;
  // Marked before the attempt, so a refusal is not retried in later calls.
  tried = true;
  int policy = SCHED_OTHER;
  sched_param param{};
  if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) return;
  if (policy == SCHED_FIFO || policy == SCHED_RR) return;
  param.sched_priority = std::min(kIOThreadPriority, sched_get_priority_max(SCHED_FIFO));
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

void AudioDevice::RunCycle(const float* input, float* output, uint32_t frames) {
  fCyclesInside.fetch_add(1);
  const ZzDenormalsOff denormalsOff;
  const AudioDevice* outerDevice = tCycleDevice;
  tCycleDevice = this;
  // Zero means no size has been set, and the cycle then passes whole. Otherwise 1200 frames with a
  // piece of 512 run as 512, 512 and 176, each starting done x channels floats into the buffers.
  const uint32_t piece = fPieceFrames.load(std::memory_order_relaxed);
  if (piece == 0 || frames <= piece) {
    RunPiece(input, output, frames);
  } else {
    fSplitCycles.fetch_add(1, std::memory_order_relaxed);
    for (uint32_t done = 0; done < frames; done += piece) {
      const uint32_t n = std::min(piece, frames - done);
      RunPiece(input != nullptr ? input + size_t(done) * fDesc.inputChannels : nullptr,
               output != nullptr ? output + size_t(done) * fDesc.outputChannels : nullptr, n);
    }
  }
  // Restored rather than cleared, so a cycle run inside another device's cycle leaves the outer
  // one marked. The counter falls last, after the final procedure call, because a waiting thread
  // may then clear the slot.
  tCycleDevice = outerDevice;
  fCyclesInside.fetch_sub(1);
}

// Wraps the caller's memory in buffer lists without copying samples. Now, input and output share
// one timestamp, and the sample time advances per piece, so later pieces of a split cycle see
// later times.
void AudioDevice::RunPiece(const float* input, float* output, uint32_t frames) {
  AudioTimeStamp now;
  now.sampleTime = fSampleTime;
  now.hostTime = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
  AudioBufferList inList;
  inList.numberBuffers = 1;
  inList.buffers[0] = {fDesc.inputChannels, uint32_t(frames * fDesc.inputChannels * sizeof(float)),
                       const_cast<float*>(input)};
  AudioBufferList outList;
  outList.numberBuffers = 1;
  outList.buffers[0] = {fDesc.outputChannels,
                        uint32_t(frames * fDesc.outputChannels * sizeof(float)), output};
  // Silence is the starting point: the started procedures receive this same buffer one after
  // another, and with none started the output stays zero.
  if (output != nullptr) std::memset(output, 0, outList.buffers[0].dataByteSize);
  const AudioBufferList* in = (input != nullptr && fDesc.inputChannels > 0) ? &inList : nullptr;
  AudioBufferList* out = (output != nullptr && fDesc.outputChannels > 0) ? &outList : nullptr;
  for (Slot& slot : fSlots) {
    if (!slot.started.load()) continue;
    const AudioDeviceIOProc proc = slot.proc.load();
    if (proc == nullptr) continue;
    proc(fID, &now, in, &now, out, &now, slot.clientData.load());
  }
  fSampleTime += frames;
}
