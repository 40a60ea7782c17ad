/*
 * Runs an audio device in software: a clock thread fills the input buffer from a looping signal,
 * runs one I/O cycle, stores the output in a bounded capture buffer and sleeps until the next
 * deadline. StartHardware sizes the buffers before that thread exists and StopHardware joins it,
 * so the thread uses them without a lock. Two mutexes guard the rest: one the stop flag, the other
 * the captured samples and the loss count.
 */
#include "Platform/Audio/AudioNullDevice.h"

#include <algorithm>
#include <chrono>
#include <numeric>

namespace {

AudioDeviceDescription DescribeNullDevice(const AudioNullDeviceConfig& config) {
  AudioDeviceDescription desc;
  desc.uid = "Null:" + config.name;
  desc.name = config.name;
  desc.inputStreams = config.inputStreams;
  desc.outputStreams = config.outputStreams;
  desc.inputChannels = config.inputStreams.empty()
                           ? config.inputChannels
                           : std::accumulate(config.inputStreams.begin(), config.inputStreams.end(), 0u);
  desc.outputChannels = config.outputStreams.empty()
                            ? config.outputChannels
                            : std::accumulate(config.outputStreams.begin(), config.outputStreams.end(), 0u);
  // A zero, negative or NaN rate falls back to 48000, since ClockThread divides by it.
  desc.sampleRate = config.sampleRate > 0.0 ? config.sampleRate : 48000.0;
  // The bounds are ordered first because std::clamp needs low <= high: a minimum of 0, a maximum
  // of 0 and 512 frames end as 1, 1 and 1.
  desc.minBufferFrames = std::max<uint32_t>(1, config.minBufferFrames);
  desc.maxBufferFrames = std::max(desc.minBufferFrames, config.maxBufferFrames);
  desc.bufferFrames = std::clamp(config.bufferFrames, desc.minBufferFrames, desc.maxBufferFrames);
  desc.formatID = config.formatID;
  desc.formatFlags = config.formatFlags;
  desc.bitsPerChannel = config.bitsPerChannel;
  return desc;
}

}  // namespace

// The base is built first, so fDesc already holds the final channel counts when the capacity is
// worked out: 100 frames of 2 channels give 200 floats.
AudioNullDevice::AudioNullDevice(AudioDeviceID id, const AudioNullDeviceConfig& config)
    : AudioDevice(id, DescribeNullDevice(config)),
      fInputSignal(config.inputSignal),
      fCaptureCapacity(config.captureFrames * fDesc.outputChannels) {
  // A signal that is not a whole number of frames is cut to whole frames.
  if (fDesc.inputChannels > 0) {
    fInputSignal.resize(fInputSignal.size() - fInputSignal.size() % fDesc.inputChannels);
  } else {
    // No input channels means no frame size to divide by; the empty signal makes FillInput return
    // at once.
    fInputSignal.clear();
  }
  // Capture never exceeds this capacity, so its insert does not allocate on the clock thread.
  fCaptured.reserve(fCaptureCapacity);
}

// Must happen here: in the base destructor, virtual calls no longer reach this class's
// StopHardware.
AudioNullDevice::~AudioNullDevice() { StopAll(); }

// The clock thread takes the capture lock every cycle, so the caller's vector is given its
// room before the lock: under it, the copy never allocates.
size_t AudioNullDevice::TakeCapturedFrames(std::vector<float>& frames) {
  frames.reserve(fCaptureCapacity);
  std::lock_guard<std::mutex> lock(fCaptureMutex);
  frames.assign(fCaptured.begin(), fCaptured.end());
  fCaptured.clear();
  const size_t lost = fCaptureLost;
  fCaptureLost = 0;
  return lost;
}

AudioStatus AudioNullDevice::StartHardware() {
  const uint32_t frames = fDesc.bufferFrames;
  fInput.assign(size_t(frames) * fDesc.inputChannels, 0.0f);
  fOutput.assign(size_t(frames) * fDesc.outputChannels, 0.0f);
  {
    std::lock_guard<std::mutex> lock(fClockMutex);
    // Still true after an earlier stop, which would end the new thread before its first cycle.
    fClockStop = false;
  }
  fClock = std::thread(&AudioNullDevice::ClockThread, this);
  return kAudioStatusOK;
}

void AudioNullDevice::StopHardware() {
  {
    std::lock_guard<std::mutex> lock(fClockMutex);
    fClockStop = true;
  }
  // The flag changed under the mutex, so the clock thread cannot miss it between testing it and
  // going to sleep.
  fClockWake.notify_all();
  if (fClock.joinable()) fClock.join();
}

void AudioNullDevice::FillInput(uint32_t frames) {
  if (fInputSignal.empty()) return;
  const size_t wanted = size_t(frames) * fDesc.inputChannels;
  // The position carries over between cycles: a mono signal of 3 samples fills 4 frames with
  // samples 0, 1, 2, 0, and the next cycle begins at 1.
  for (size_t i = 0; i < wanted; ++i) {
    fInput[i] = fInputSignal[fInputPos];
    fInputPos = (fInputPos + 1) % fInputSignal.size();
  }
}

void AudioNullDevice::Capture(const float* output, uint32_t frames) {
  if (fCaptureCapacity == 0 || fDesc.outputChannels == 0) return;
  std::lock_guard<std::mutex> lock(fCaptureMutex);
  const size_t floats = size_t(frames) * fDesc.outputChannels;
  // With room for 200 floats and 150 held, 64 stereo frames (128 floats) keep 50 and count 78 / 2
  // = 39 frames lost.
  const size_t room = fCaptureCapacity - fCaptured.size();
  const size_t kept = std::min(floats, room);
  fCaptured.insert(fCaptured.end(), output, output + kept);
  fCaptureLost += (floats - kept) / fDesc.outputChannels;
}

// The deadline of cycle n is computed from the start time and the frames played, so the
// clock does not drift however late a single wake-up is.
void AudioNullDevice::ClockThread() {
  using Clock = std::chrono::steady_clock;
  const uint32_t frames = fDesc.bufferFrames;
  const Clock::time_point start = Clock::now();
  uint64_t framesPlayed = 0;
  std::unique_lock<std::mutex> lock(fClockMutex);
  while (!fClockStop) {
    // Released during the cycle so that StopHardware can set the flag meanwhile.
    lock.unlock();
    FillInput(frames);
    RunCycle(fDesc.inputChannels > 0 ? fInput.data() : nullptr,
             fDesc.outputChannels > 0 ? fOutput.data() : nullptr, frames);
    if (fDesc.outputChannels > 0) Capture(fOutput.data(), frames);
    framesPlayed += frames;
    // At 48000 Hz, 512 frames put the first deadline about 10.67 ms after the start; a deadline
    // already past does not wait, so late cycles catch up.
    const auto due = start + std::chrono::nanoseconds(
                                 int64_t(double(framesPlayed) * 1e9 / fDesc.sampleRate));
    lock.lock();
    fClockWake.wait_until(lock, due, [this] { return fClockStop; });
  }
}
