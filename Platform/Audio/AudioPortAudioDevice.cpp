/*
 * Runs a device through a PortAudio stream whose callback hands each block of samples to RunCycle.
 * StartHardware opens and starts the stream and stores it in fStream only when both steps succeed;
 * StopHardware stops, closes and forgets it. A null fStream therefore means there is nothing to
 * stop.
 */
#include "Platform/Audio/AudioPortAudioDevice.h"

#include <portaudio.h>

// PortAudio takes a plain function pointer, hence a static function; the device class names this
// struct a friend, and userData carries the device.
struct AudioPortAudioCallback {
  static int Run(const void* input, void* output, unsigned long frames,
                 const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* userData) {
    auto* device = static_cast<AudioPortAudioDevice*>(userData);
    AudioDevice::RaiseIOThreadPriority();
    device->RunCycle(static_cast<const float*>(input), static_cast<float*>(output),
                     uint32_t(frames));
    return paContinue;
  }
};

namespace {

PaStreamParameters SideParameters(int device, uint32_t channels, double latency) {
  PaStreamParameters params{};
  params.device = device;
  params.channelCount = int(channels);
  // Without paNonInterleaved, PortAudio passes one interleaved buffer per side, which the casts in
  // Run rely on.
  params.sampleFormat = paFloat32;
  params.suggestedLatency = latency;
  params.hostApiSpecificStreamInfo = nullptr;
  return params;
}

}  // namespace

AudioPortAudioDevice::AudioPortAudioDevice(AudioDeviceID id, AudioDeviceDescription desc,
                                           int paDeviceIndex)
    : AudioDevice(id, std::move(desc)), fPaDeviceIndex(paDeviceIndex) {}

// Stops while this class's StopHardware can still be reached by a virtual call.
AudioPortAudioDevice::~AudioPortAudioDevice() { StopAll(); }

AudioStatus AudioPortAudioDevice::StartHardware() {
  const PaDeviceInfo* info = Pa_GetDeviceInfo(fPaDeviceIndex);
  if (info == nullptr) return kAudioStatusBadDevice;
  const PaStreamParameters in =
      SideParameters(fPaDeviceIndex, fDesc.inputChannels, info->defaultLowInputLatency);
  const PaStreamParameters out =
      SideParameters(fPaDeviceIndex, fDesc.outputChannels, info->defaultLowOutputLatency);
  // A null pointer tells PortAudio the side is absent; parameters with zero channels would be
  // refused.
  const PaStreamParameters* inParams = fDesc.inputChannels > 0 ? &in : nullptr;
  const PaStreamParameters* outParams = fDesc.outputChannels > 0 ? &out : nullptr;
  const PaStreamFlags flags = paClipOff | paDitherOff;
  PaStream* stream = nullptr;
  PaError err = Pa_OpenStream(&stream, inParams, outParams, fDesc.sampleRate, fDesc.bufferFrames,
                              flags, AudioPortAudioCallback::Run, this);
  // Some hosts cannot run both sides of one device together; playing matters most.
  if (err != paNoError && inParams != nullptr && outParams != nullptr) {
    // Output only: Run then receives a null input pointer, although fDesc still counts input
    // channels.
    err = Pa_OpenStream(&stream, nullptr, outParams, fDesc.sampleRate, fDesc.bufferFrames, flags,
                        AudioPortAudioCallback::Run, this);
  }
  if (err != paNoError) return kAudioStatusBackendFailure;
  if (Pa_StartStream(stream) != paNoError) {
    // An opened stream must be closed even if it never started; fStream stays null.
    Pa_CloseStream(stream);
    return kAudioStatusBackendFailure;
  }
  fStream = stream;
  return kAudioStatusOK;
}

void AudioPortAudioDevice::StopHardware() {
  // Covers a failed start and a repeated stop.
  if (fStream == nullptr) return;
  // Pa_StopStream returns once the last callback has finished.
  Pa_StopStream(static_cast<PaStream*>(fStream));
  Pa_CloseStream(static_cast<PaStream*>(fStream));
  fStream = nullptr;
}
