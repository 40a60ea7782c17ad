#pragma once
// A device reached through PortAudio (JACK, ALSA and what else PortAudio was built with).
// The stream is opened when the first I/O procedure starts and closed when the last one
// is removed; samples are interleaved 32-bit floats on both sides.
#include "Platform/Audio/AudioDevice.h"

class AudioPortAudioDevice final : public AudioDevice {
 public:
  AudioPortAudioDevice(AudioDeviceID id, AudioDeviceDescription desc, int paDeviceIndex);
  ~AudioPortAudioDevice() override;

 protected:
  AudioStatus StartHardware() override;
  void StopHardware() override;

 private:
  friend struct AudioPortAudioCallback;

  const int fPaDeviceIndex;
  void* fStream = nullptr;
};
