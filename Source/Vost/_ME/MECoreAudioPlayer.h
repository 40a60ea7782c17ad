#pragma once
// Binds the engine to one output device: sets the device's buffer size, checks that the
// device streams float PCM, owns the work buffers of the real-time mix and installs the
// output callback, which fills every device buffer with the open documents (each through
// its document player), then the live input monitors, then the chunk-file players.
//
// A document whose rate is not the device's is left out of the mix: played at the
// device's rate it would sound at the wrong pitch and out of place.
//
// A player whose set-up failed holds no buffers and refuses to start. The callback never
// allocates, never waits for a lock (a list or document it cannot read at once plays as
// silence for that block) and sets flush-to-zero and denormals-are-zero on entry. A
// delivered buffer longer than the negotiated one is mixed in pieces of at most the
// negotiated size.
//
// A player can also be made from a bare format (rate, buffer bytes, bytes per frame): it
// is bound to no device and never starts; the document model's tests use one.

#include <atomic>
#include <cstdint>
#include <memory>

#include "Platform/Audio/AudioHardwareTypes.h"
#include "Zz/ZzException.h"
#include "Zz/ZzString.h"

inline constexpr int kMECoreAudioMixBufferCount = 64;
// The largest device buffer the engine accepts, in frames: larger offers are refused
// down to this (the feeders' requests must stay below their ring's half).
inline constexpr uint32_t kMECoreAudioMaxBufferFrames = 4096;

class MECoreAudioPlayer {
 public:
  // Sets up the device; the accepted frame count is stored at `frames`.
  MECoreAudioPlayer(unsigned long deviceID, unsigned long* frames);
  MECoreAudioPlayer(uint32_t frameRate, uint32_t bufferSizeBytes, uint32_t bytesPerFrame);
  virtual ~MECoreAudioPlayer();
  MECoreAudioPlayer(const MECoreAudioPlayer&) = delete;
  MECoreAudioPlayer& operator=(const MECoreAudioPlayer&) = delete;

  // The set-up's result: kVostOK, kCoreAudioError or kCoreAudioDeviceNotUsingLinearPCMError.
  VostErr GetSetupError() const { return fSetupError; }
  // Installs and starts the callback; refused (kCoreAudioError) after a failed set-up.
  VostErr Start();

  uint32_t GetDeviceID() const { return fDeviceID; }
  uint32_t GetAudioFrameRate() const { return static_cast<uint32_t>(fStreamFormat.sampleRate); }
  // The device buffer in frames; 0 when the stream format is not known.
  int32_t GetDeviceBufferFrames() const;
  uint32_t GetChannelsPerFrame() const { return fStreamFormat.channelsPerFrame; }
  uint32_t GetEvenChannelCount() const { return fStreamFormat.channelsPerFrame & ~1u; }
  const AudioStreamBasicDescription& GetStreamFormat() const { return fStreamFormat; }
  ZzString GetDeviceShortName() const;
  uint32_t GetScratchNbFloats() const { return fScratchNbFloats; }
  // A work buffer (2 x frames floats); null when the player has none.
  const float* GetMixBuffer(int i) const { return fMixBuffers[i]; }

  // 1.0 until the first callback, 0.1 after each.
  float GetLoadLevel() const { return fLoadLevel.load(std::memory_order_relaxed); }
  // Callbacks run, and blocks a document was skipped in because it was being written.
  uint64_t GetCallbackCount() const { return fCallbacks.load(std::memory_order_relaxed); }
  uint64_t GetSkippedDocumentBlocks() const { return fSkippedDocBlocks.load(std::memory_order_relaxed); }
  // Blocks a document was left out of because its rate is not the device's.
  uint64_t GetRefusedDocumentBlocks() const { return fRefusedDocBlocks.load(std::memory_order_relaxed); }

  // The I/O procedure registered with the device; its client data is the player.
  static AudioStatus audioOutProc(AudioDeviceID device, const AudioTimeStamp* now,
                                  const AudioBufferList* inputData,
                                  const AudioTimeStamp* inputTime, AudioBufferList* outputData,
                                  const AudioTimeStamp* outputTime, void* clientData);

 private:
  VostErr SetupForDeviceAndBufferSize(unsigned long deviceID, unsigned long* frames);
  void ReallocBuffers();
  void NullifyBuffers();
  void DeleteBuffers();
  void StopAudioOutThread();
  void AudioOutProc(float* device, uint32_t frames);
  void MixPiece(float* device, uint32_t frames);
  void MixDocuments(float* device, uint32_t frames);
  void MixSources(float* device, uint32_t frames, bool monitors);

  uint32_t fDeviceID = 0;
  uint32_t fBufferByteSize = 0;
  AudioStreamBasicDescription fStreamFormat;
  float* fMixBuffers[kMECoreAudioMixBufferCount] = {};
  float* fScratchBuffer = nullptr;
  std::atomic<float> fLoadLevel{1.0f};
  uint32_t fScratchNbFloats = 0;
  uint32_t fBufferFrames = 0;  // frames the buffers hold
  VostErr fSetupError;
  bool fBoundToDevice = false;
  bool fProcAdded = false;
  std::atomic<uint64_t> fCallbacks{0};
  std::atomic<uint64_t> fSkippedDocBlocks{0};
  std::atomic<uint64_t> fRefusedDocBlocks{0};
};
