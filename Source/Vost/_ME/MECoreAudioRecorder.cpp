/*
 * Brings input from one device to the recording manager. The calls have an order:
 * PrepareStartingAudioInThread reads the buffer size and stream format, StartAudioInThread
 * registers and starts the callback, and StopAudioInThread undoes that. While it runs, audioInProc
 * finds the recorder through its client data and AudioInProc passes the frames to the owner. The
 * size and format read in the first step are what the callback later uses to turn bytes into
 * frames.
 */
#include "Source/Vost/_ME/MECoreAudioRecorder.h"

#include <algorithm>
#include <string>

#include "Platform/Audio/AudioHardware.h"
#include "Source/Vost/_ME/MEAudioRecordManager.h"

namespace {

VostErr CoreAudioErr(AudioStatus status) {
  VostErr err;
  chkerrca(&err, status);
  return err;
}

}  // namespace

MECoreAudioRecorder::MECoreAudioRecorder(MEAudioRecordManager* owner) : fOwner(owner) {}

// The device holds this object as client data, so the callback has to be removed before the object
// goes. On a recorder that was never started this does nothing.
MECoreAudioRecorder::~MECoreAudioRecorder() { StopAudioInThread(); }

// Gives 0 until prepared, and also when the format has no frame size, which avoids a division by
// zero. A buffer of 4096 bytes at 8 bytes per frame holds 512 frames.
unsigned long MECoreAudioRecorder::GetFramesPerBuffer() const {
  if (!fPrepared || fStreamFormat.bytesPerFrame == 0) return 0;
  return fBufferSize / fStreamFormat.bytesPerFrame;
}

unsigned long MECoreAudioRecorder::GetNbInputs() const {
  return fPrepared ? fStreamFormat.channelsPerFrame : 0;
}

unsigned long MECoreAudioRecorder::GetAudioFrameRate() const {
  return fPrepared ? uint32_t(fStreamFormat.sampleRate) : 0;
}

VostErr MECoreAudioRecorder::PrepareStartingAudioInThread(unsigned long deviceID) {
  fPrepared = true;
  fDevice = uint32_t(deviceID);
  uint32_t bytes = 0;
  // A failed size query does not end the preparation; the size keeps its earlier value, 0 on a new
  // object, and at 0 the callback passes nothing on.
  if (AudioHardware::GetBufferByteSize(fDevice, true, bytes) == 0) fBufferSize = bytes;
  const AudioStatus format = AudioHardware::GetStreamFormat(fDevice, true, fStreamFormat);
  if (format != 0) return CoreAudioErr(format);
  std::string name;
  const AudioStatus named = AudioHardware::GetDeviceName(fDevice, name);
  if (named != 0) return CoreAudioErr(named);
  if (fStreamFormat.formatID != kAudioStreamFormatLinearPCM) {
    return VostErr{kVostErrNoPCMRecordingDevice, 0};
  }
  if ((fStreamFormat.formatFlags & kAudioStreamFlagFloat) == 0) {
    return VostErr{kVostErrNoPCMFloatingPointRecordingDevice, 0};
  }
  return VostErr{};
}

// The device must be the one that was prepared, because stopping and IsRunning use the stored
// fDevice and not this argument.
VostErr MECoreAudioRecorder::StartAudioInThread(unsigned long deviceID) {
  if (!fPrepared) return VostErr{kCoreAudioNoInputDeviceFound, 0};
  const AudioStatus added = AudioHardware::AddIOProc(uint32_t(deviceID), audioInProc, this);
  if (added != 0) return CoreAudioErr(added);
  // Set once the procedure is registered, so that StopAudioInThread still removes it when
  // StartDevice fails.
  fStarted = true;
  const AudioStatus started = AudioHardware::StartDevice(uint32_t(deviceID), audioInProc);
  if (started != 0) return CoreAudioErr(started);
  return VostErr{};
}

void MECoreAudioRecorder::StopAudioInThread() {
  if (!fPrepared || !fStarted) return;
  AudioHardware::StopDevice(fDevice, audioInProc);
  AudioHardware::RemoveIOProc(fDevice, audioInProc);
  fStarted = false;
}

// A failed query counts as not running, which is how a device that has gone away shows up here.
bool MECoreAudioRecorder::IsRunning() const {
  if (!fStarted) return false;
  bool running = false;
  return AudioHardware::IsProcRunning(fDevice, audioInProc, running) == 0 && running;
}

AudioStatus MECoreAudioRecorder::audioInProc(AudioDeviceID device, const AudioTimeStamp* now,
                                             const AudioBufferList* inputData,
                                             const AudioTimeStamp* inputTime,
                                             AudioBufferList* outputData,
                                             const AudioTimeStamp* outputTime, void* clientData) {
  static_cast<MECoreAudioRecorder*>(clientData)
      ->AudioInProc(device, now, inputData, inputTime, outputData, outputTime);
  return 0;
}

void MECoreAudioRecorder::AudioInProc(AudioDeviceID, const AudioTimeStamp*,
                                      const AudioBufferList* inputData, const AudioTimeStamp*,
                                      AudioBufferList*, const AudioTimeStamp*) {
  if (fOwner == nullptr || inputData == nullptr || inputData->numberBuffers == 0) return;
  const AudioBuffer& buffer = inputData->buffers[0];
  if (buffer.data == nullptr || fStreamFormat.bytesPerFrame == 0) return;
  // A buffer shorter than the negotiated size is passed with its own length, so that no
  // sample beyond it is read.
  const unsigned long delivered = buffer.dataByteSize / fStreamFormat.bytesPerFrame;
  // The smaller length wins. With 512 negotiated frames of 8 bytes, a delivery of 2048 bytes
  // passes 256 frames, and one of 8192 bytes passes 512.
  const unsigned long frames = std::min(GetFramesPerBuffer(), delivered);
  if (frames == 0) return;
  fOwner->ProcessIncomingFrames(static_cast<float*>(buffer.data), long(frames));
}
