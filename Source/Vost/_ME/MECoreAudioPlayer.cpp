/*
 * Runs the real-time output of one device. Construction negotiates the buffer size and allocates
 * the work buffers, Start registers audioOutProc, and from then on the device drives everything:
 * audioOutProc works out the frame count, AudioOutProc clears the device buffer and cuts it into
 * pieces, and MixPiece adds documents, monitors and chunk-file players to it in turn. The mixing
 * stages share fMixBuffers, which works because they run one after the other within a callback.
 * The buffers must outlive the callback, so teardown removes the procedure before it frees them.
 */
#include "Source/Vost/_ME/MECoreAudioPlayer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Platform/Audio/AudioHardware.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/_ME/MEOutputDocument.h"
#include "Zz/ZzDenormals.h"

namespace {

constexpr uint32_t kBytesPerSample = sizeof(float);

}  // namespace

MECoreAudioPlayer::MECoreAudioPlayer(unsigned long deviceID, unsigned long* frames) {
  NullifyBuffers();
  fBoundToDevice = true;
  fSetupError = SetupForDeviceAndBufferSize(deviceID, frames);
  fLoadLevel = 1.0f;
}

// The fixed set-up error is what makes Start refuse. The sizes still answer queries: 4096 buffer
// bytes at 8 bytes per frame give GetDeviceBufferFrames 512.
MECoreAudioPlayer::MECoreAudioPlayer(uint32_t frameRate, uint32_t bufferSizeBytes,
                                     uint32_t bytesPerFrame)
    : fBufferByteSize(bufferSizeBytes) {
  fStreamFormat.sampleRate = frameRate;
  fStreamFormat.bytesPerFrame = bytesPerFrame;
  fSetupError = {kCoreAudioError, kAudioStatusBadDevice};
}

// The callback writes into the buffers, so it must be gone before they are deleted.
MECoreAudioPlayer::~MECoreAudioPlayer() {
  StopAudioOutThread();
  DeleteBuffers();
}

int32_t MECoreAudioPlayer::GetDeviceBufferFrames() const {
  if (fStreamFormat.bytesPerFrame == 0)
    return 0;
  return static_cast<int32_t>(fBufferByteSize / fStreamFormat.bytesPerFrame);
}

// The wanted size is brought into 1 to kMECoreAudioMaxBufferFrames before it is asked for,
// and what the device then reports is held to the same bound.
VostErr MECoreAudioPlayer::SetupForDeviceAndBufferSize(unsigned long deviceID,
                                                       unsigned long* frames) {
  fDeviceID = static_cast<uint32_t>(deviceID);
  const AudioStatus formatStatus = AudioHardware::GetStreamFormat(fDeviceID, false, fStreamFormat);
  if (formatStatus != kAudioStatusOK || fStreamFormat.bytesPerFrame == 0)
    return {kCoreAudioError, formatStatus != kAudioStatusOK ? formatStatus : kAudioStatusBadValue};
  // A request of 0 becomes 1 frame and one of 10000 becomes 4096. At 8 bytes per frame the latter
  // gives a buffer of 32768 bytes.
  const uint32_t wanted = static_cast<uint32_t>(
      std::clamp<unsigned long>(*frames, 1, kMECoreAudioMaxBufferFrames));
  fBufferByteSize = wanted * fStreamFormat.bytesPerFrame;
  AudioHardware::SetBufferFrameSize(fDeviceID, wanted);
  // The device may settle on another size than the one asked for, so it is read back. If that
  // query fails, the wanted size set above stays in force.
  uint32_t accepted = wanted;
  if (AudioHardware::GetBufferFrameSize(fDeviceID, accepted) == kAudioStatusOK)
    fBufferByteSize = std::min(accepted, kMECoreAudioMaxBufferFrames) * fStreamFormat.bytesPerFrame;
  *frames = fBufferByteSize / fStreamFormat.bytesPerFrame;
  // The mix adds 32-bit floats straight into the device buffer, so linear PCM, the float flag and
  // the sample width must all match. The check stands before the allocation, which leaves a
  // rejected player without buffers.
  const bool floatPCM = fStreamFormat.formatID == kAudioStreamFormatLinearPCM &&
                        (fStreamFormat.formatFlags & kAudioStreamFlagFloat) != 0 &&
                        fStreamFormat.bitsPerChannel == 32;
  if (!floatPCM)
    return {kCoreAudioDeviceNotUsingLinearPCMError, 0};
  ReallocBuffers();
  return {};
}

void MECoreAudioPlayer::ReallocBuffers() {
  DeleteBuffers();
  fBufferFrames = static_cast<uint32_t>(GetDeviceBufferFrames());
  // Two floats per frame, set to zero by the trailing parentheses: 512 frames give each work
  // buffer 1024 floats.
  for (float*& buffer : fMixBuffers)
    buffer = new float[2 * size_t(fBufferFrames)]();
  // Sized for whole channel pairs: 5 channels and 512 frames need 4 x 512 = 2048 floats. A mono
  // device has an even count of 0 and still gets one float, so the pointer is set as Start
  // requires.
  fScratchNbFloats = GetEvenChannelCount() * fBufferFrames;
  fScratchBuffer = new float[std::max<size_t>(fScratchNbFloats, 1)]();
}

void MECoreAudioPlayer::NullifyBuffers() {
  std::fill(std::begin(fMixBuffers), std::end(fMixBuffers), nullptr);
  fScratchBuffer = nullptr;
  fScratchNbFloats = 0;
  fBufferFrames = 0;
}

void MECoreAudioPlayer::DeleteBuffers() {
  for (float* buffer : fMixBuffers)
    delete[] buffer;
  delete[] fScratchBuffer;
  // Nulling the pointers makes a second call harmless, as delete[] on null does nothing.
  NullifyBuffers();
}

VostErr MECoreAudioPlayer::Start() {
  if (!fSetupError.IsOK() || fScratchBuffer == nullptr)
    return {kCoreAudioError, kAudioStatusBadDevice};
  AudioStatus status = AudioHardware::AddIOProc(fDeviceID, audioOutProc, this);
  if (status != kAudioStatusOK)
    return {kCoreAudioError, status};
  // Set before the device is started: if StartDevice fails, the procedure is still registered, and
  // the destructor removes it only when this flag is true.
  fProcAdded = true;
  status = AudioHardware::StartDevice(fDeviceID, audioOutProc);
  if (status != kAudioStatusOK)
    return {kCoreAudioError, status};
  return {};
}

// Removing the procedure waits for a running cycle to leave, so no callback of this
// player runs once it returns; the device is then asked until it reports itself stopped
// (another player may keep it running, which is no business of this one).
void MECoreAudioPlayer::StopAudioOutThread() {
  if (!fProcAdded)
    return;
  AudioHardware::StopDevice(fDeviceID, audioOutProc);
  AudioHardware::RemoveIOProc(fDeviceID, audioOutProc);
  fProcAdded = false;
}

ZzString MECoreAudioPlayer::GetDeviceShortName() const {
  std::string name;
  // A player made from a bare format never reaches the device query, since its fDeviceID of 0 was
  // not chosen by anyone.
  if (!fBoundToDevice || AudioHardware::GetDeviceName(fDeviceID, name) != kAudioStatusOK)
    return ZzString("<UNKNOWN NAME>");
  return ZzString(name.c_str());
}

AudioStatus MECoreAudioPlayer::audioOutProc(AudioDeviceID, const AudioTimeStamp*,
                                            const AudioBufferList*, const AudioTimeStamp*,
                                            AudioBufferList* outputData, const AudioTimeStamp*,
                                            void* clientData) {
  auto* player = static_cast<MECoreAudioPlayer*>(clientData);
  const uint32_t channels = player->fStreamFormat.channelsPerFrame;
  if (outputData == nullptr || outputData->numberBuffers == 0 || channels == 0)
    return kAudioStatusOK;
  AudioBuffer& buffer = outputData->buffers[0];
  // Only the first buffer is filled, with interleaved samples. For stereo, 4096 bytes / (2 x 4)
  // gives 512 frames.
  const uint32_t frames = buffer.dataByteSize / (channels * kBytesPerSample);
  player->AudioOutProc(static_cast<float*>(buffer.data), frames);
  return kAudioStatusOK;
}

// The whole buffer is zeroed first because the stages that follow add to it; whatever they skip is
// heard as silence.
void MECoreAudioPlayer::AudioOutProc(float* device, uint32_t frames) {
  const ZzDenormalsOff denormalsOff;
  const uint32_t channels = fStreamFormat.channelsPerFrame;
  std::memset(device, 0, size_t(frames) * channels * kBytesPerSample);
  // The step of the loop is fBufferFrames, so a value of 0 would never end it. With 512 and a
  // delivery of 1200 frames the pieces are 512, 512 and 176, which keeps each within the work
  // buffers.
  if (fBufferFrames > 0) {
    for (uint32_t done = 0; done < frames; done += fBufferFrames)
      MixPiece(device + size_t(done) * channels, std::min(fBufferFrames, frames - done));
  }
  // A fixed mark that a callback has run, not a measured load.
  fLoadLevel.store(0.1f, std::memory_order_relaxed);
  fCallbacks.fetch_add(1, std::memory_order_relaxed);
}

void MECoreAudioPlayer::MixPiece(float* device, uint32_t frames) {
  MixDocuments(device, frames);
  MixSources(device, frames, true);
  MixSources(device, frames, false);
}

// Each document is mixed into the scratch (its real outputs, channel pairs only) and
// added into the device buffer frame by frame, which also serves a device whose channel
// count is odd: its last channel stays silent.
void MECoreAudioPlayer::MixDocuments(float* device, uint32_t frames) {
  // The lock on the list is held until the loop is done. When it cannot be had, the counter rises
  // by one for the piece, however many documents there are.
  if (!TVostMediaEngine::TryLockReadDocArrayNoWait()) {
    fSkippedDocBlocks.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  const uint32_t channels = fStreamFormat.channelsPerFrame;
  const uint32_t even = GetEvenChannelCount();
  const long count = TVostMediaEngine::GetNbDocs();
  for (long i = 0; i < count; ++i) {
    MEOutputDocument* doc = TVostMediaEngine::GetDoc(i);
    const uint32_t rate = doc->GetOutputFrameRate();
    // A document that reports a rate of 0 is let through; only a known, different rate is refused.
    if (rate != 0 && rate != GetAudioFrameRate()) {
      fRefusedDocBlocks.fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    if (!doc->TryLockReadForOutput()) {
      fSkippedDocBlocks.fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    // Cleared for each document, or the samples of the previous one would be added to the device a
    // second time.
    std::memset(fScratchBuffer, 0, size_t(frames) * even * kBytesPerSample);
    doc->PutDataIntoRAO(fScratchBuffer, even, fMixBuffers, frames);
    doc->UnlockReadForOutput();
    // The two strides differ on an odd device. With 5 channels, frame 1 goes from scratch 4 to 7
    // into device 5 to 8, and device 9 is not touched.
    for (uint32_t k = 0; k < frames; ++k) {
      float* out = device + size_t(k) * channels;
      const float* in = fScratchBuffer + size_t(k) * even;
      for (uint32_t c = 0; c < even; ++c)
        out[c] += in[c];
    }
  }
  TVostMediaEngine::UnlockReadDocArrayNoWait();
}

// One body serves both lists, so the flag must select the same list for the lock, the count, the
// item and the unlock. A list that is busy is passed over for this piece without being counted.
void MECoreAudioPlayer::MixSources(float* device, uint32_t frames, bool monitors) {
  const bool locked = monitors ? TVostMediaEngine::TryLockReadAudioMonitorArrayNoWait()
                               : TVostMediaEngine::TryLockReadMTGAPlayerArrayNoWait();
  if (!locked)
    return;
  // The sources write whole device frames: the stride is the device's own channel count.
  const uint32_t channels = fStreamFormat.channelsPerFrame;
  const long count = monitors ? TVostMediaEngine::AudioMonitorArrayCountItems()
                              : TVostMediaEngine::MTGAPlayerArrayCountItems();
  for (long i = 0; i < count; ++i) {
    MEOutputSource* source =
        monitors ? TVostMediaEngine::GetAudioMonitor(i) : TVostMediaEngine::GetMTGAPlayer(i);
    source->MixCurrentDataIntoBuffer(device, channels, fMixBuffers[0], frames);
  }
  if (monitors)
    TVostMediaEngine::UnlockReadAudioMonitorArrayNoWait();
  else
    TVostMediaEngine::UnlockReadMTGAPlayerArrayNoWait();
}
