#pragma once
// A device without hardware: a thread of its own calls the I/O procedures at the real
// rate of the device's sample rate and buffer size. It can keep what was played so that
// a test can check it, and it can feed a fixed signal to its inputs.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Audio/AudioDevice.h"

struct AudioNullDeviceConfig {
  std::string name = "Null Audio Device";
  uint32_t inputChannels = 2;
  uint32_t outputChannels = 2;
  // Streams of each side (channel counts); when given, they set the side's channel count.
  std::vector<uint32_t> inputStreams;
  std::vector<uint32_t> outputStreams;
  double sampleRate = 48000.0;
  uint32_t bufferFrames = 512;
  uint32_t minBufferFrames = 32;
  uint32_t maxBufferFrames = 4096;
  // Frames of output kept for TakeCapturedFrames; 0 keeps nothing.
  size_t captureFrames = 0;
  // Interleaved input frames, repeated for as long as the device runs; silence when empty.
  std::vector<float> inputSignal;
  // What the device reports as its stream format (tests of devices that are not float).
  uint32_t formatID = kAudioStreamFormatLinearPCM;
  uint32_t formatFlags = kAudioStreamFlagFloat | kAudioStreamFlagPacked;
  uint32_t bitsPerChannel = 32;
};

class AudioNullDevice final : public AudioDevice {
 public:
  AudioNullDevice(AudioDeviceID id, const AudioNullDeviceConfig& config);
  ~AudioNullDevice() override;

  // Moves the output kept since the last call into `frames` (interleaved) and returns how
  // many frames did not fit into the capture buffer and were lost.
  size_t TakeCapturedFrames(std::vector<float>& frames);

 protected:
  AudioStatus StartHardware() override;
  void StopHardware() override;

 private:
  void ClockThread();
  void FillInput(uint32_t frames);
  void Capture(const float* output, uint32_t frames);

  std::vector<float> fInputSignal;
  size_t fInputPos = 0;
  std::vector<float> fInput;
  std::vector<float> fOutput;

  std::mutex fCaptureMutex;
  std::vector<float> fCaptured;
  size_t fCaptureCapacity = 0;  // in floats
  size_t fCaptureLost = 0;      // in frames

  std::mutex fClockMutex;
  std::condition_variable fClockWake;
  bool fClockStop = false;
  std::thread fClock;
};
