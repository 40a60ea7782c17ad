#pragma once
// The output player as the document model sees it: the device's nominal sample rate (the
// unit of VostTime and the rate given to plug-ins) and the device buffer, whose length in
// frames is the largest block a real-time plug-in is asked to process.
//
// This is the player's format record; the running device side (callback, mixing, threads)
// derives from it.

#include <cstdint>

class MECoreAudioPlayer {
public:
  MECoreAudioPlayer(uint32_t frameRate, uint32_t bufferSizeBytes, uint32_t bytesPerFrame)
      : fAudioFrameRate(frameRate), fDeviceBufferSizeBytes(bufferSizeBytes),
        fBytesPerFrame(bytesPerFrame) {}
  virtual ~MECoreAudioPlayer() = default;

  uint32_t GetAudioFrameRate() const { return fAudioFrameRate; }
  // The device buffer in frames; 0 when the stream format is not known.
  int32_t GetDeviceBufferFrames() const {
    return fBytesPerFrame == 0 ? 0 : static_cast<int32_t>(fDeviceBufferSizeBytes / fBytesPerFrame);
  }

  uint32_t fAudioFrameRate;
  uint32_t fDeviceBufferSizeBytes;
  uint32_t fBytesPerFrame;
};
