#pragma once
// Binds the recording manager to one input device: reads the device's input buffer size
// and stream format, checks that it delivers float PCM, and hands every input buffer the
// device delivers to MEAudioRecordManager::ProcessIncomingFrames.
#include <cstdint>

#include "Platform/Audio/AudioHardwareTypes.h"
#include "Zz/ZzException.h"

class MEAudioRecordManager;

class MECoreAudioRecorder {
 public:
  explicit MECoreAudioRecorder(MEAudioRecordManager* owner);
  ~MECoreAudioRecorder();
  MECoreAudioRecorder(const MECoreAudioRecorder&) = delete;
  MECoreAudioRecorder& operator=(const MECoreAudioRecorder&) = delete;

  VostErr PrepareStartingAudioInThread(unsigned long deviceID);
  VostErr StartAudioInThread(unsigned long deviceID);
  // After it returns the input callback is no longer called.
  void StopAudioInThread();
  // Whether the device still runs the input callback (false once it went away).
  bool IsRunning() const;

  bool IsPrepared() const { return fPrepared; }
  uint32_t GetBufferSize() const { return fBufferSize; }
  const AudioStreamBasicDescription& GetStreamFormat() const { return fStreamFormat; }
  unsigned long GetFramesPerBuffer() const;
  unsigned long GetNbInputs() const;
  unsigned long GetAudioFrameRate() const;

  static AudioStatus audioInProc(AudioDeviceID device, const AudioTimeStamp* now,
                                 const AudioBufferList* inputData, const AudioTimeStamp* inputTime,
                                 AudioBufferList* outputData, const AudioTimeStamp* outputTime,
                                 void* clientData);
  void AudioInProc(AudioDeviceID device, const AudioTimeStamp* now,
                   const AudioBufferList* inputData, const AudioTimeStamp* inputTime,
                   AudioBufferList* outputData, const AudioTimeStamp* outputTime);

 private:
  uint32_t fDevice = 0;
  uint32_t fBufferSize = 0;
  AudioStreamBasicDescription fStreamFormat{};
  MEAudioRecordManager* fOwner;
  bool fPrepared = false;
  bool fStarted = false;
};
