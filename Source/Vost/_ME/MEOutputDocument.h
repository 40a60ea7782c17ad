#pragma once
#include <cstdint>

// What the output callback needs of an open document: its read side, taken without ever
// waiting, and the mix of one block of its audio into the real outputs. The document
// player implements the mix; the document implements the lock with the no-wait read of
// its reader/writer lock.
class MEOutputDocument {
 public:
  // True when the read side was taken; false at once while a writer holds the document.
  virtual bool TryLockReadForOutput() = 0;
  virtual void UnlockReadForOutput() = 0;
  // With the read side held, on the output thread: adds `frames` frames of the document
  // into `raoBuffer` (frames of `raoChannels` interleaved samples, channel pair r being
  // real output r). `mixBuffers` are kMECoreAudioMixBufferCount work buffers of
  // 2 x frames floats each. Must not allocate, lock or make a system call.
  virtual void PutDataIntoRAO(float* raoBuffer, unsigned long raoChannels, float** mixBuffers,
                              unsigned long frames) = 0;
  // On the main thread, after the output device or its buffer size changed: the document
  // re-reads the device (its mixing model's InitCoreAudioDependentInfo).
  virtual void CoreAudioHasChanged() = 0;
  // The rate the document's audio is made at, fixed while it is open; the output callback
  // leaves out a document whose rate is not the device's, which would play it at the
  // wrong pitch and speed. 0 plays at any rate.
  virtual uint32_t GetOutputFrameRate() const { return 0; }

 protected:
  ~MEOutputDocument() = default;
};

// A source the output callback adds straight into the device buffer after the documents:
// a live input monitor or a chunk-file player.
class MEOutputSource {
 public:
  // On the output thread: adds `frames` frames into `device`, frames of `deviceChannels`
  // interleaved samples (the device's own count, odd or even); `scratch` holds 2 x frames
  // floats.
  virtual void MixCurrentDataIntoBuffer(float* device, unsigned long deviceChannels,
                                        float* scratch, unsigned long frames) = 0;

 protected:
  ~MEOutputSource() = default;
};
