/*
 * Passes live input from a producer to the output callback through a ring buffer. Each callback
 * compares the read and write positions, copies the fresh frames as gained stereo into scratch,
 * moves the read position on and mixes scratch into the device buffer.
 */
#include "Source/Vost/_ME/MEAudioMonitoring.h"

#include <algorithm>

#include "Source/Vost/_ME/MERingStereo.h"
#include "Zz/ZzAudioHelpers.h"
#include "Zz/ZzRingBuffer.h"

// One ring element is a whole frame of all channels, and the capacity is a power of two: 12 gives
// 4096 frames. Zero channels count as one.
MEAudioMonitoring::MEAudioMonitoring(unsigned long log2Frames, unsigned long channels)
    : fChannels(std::max(1ul, channels)),
      fRing(std::make_unique<ZzRingBuffer>(long(fChannels * sizeof(float)), long(log2Frames),
                                           1L << log2Frames)) {}

MEAudioMonitoring::~MEAudioMonitoring() = default;

uint64_t MEAudioMonitoring::GetReadPosition() const { return fRing->GetReadPosition(); }

uint64_t MEAudioMonitoring::GetWritePosition() const { return fRing->GetWritePosition(); }

void MEAudioMonitoring::WriteFrames(const float* frames, long n) {
  if (n <= 0) return;
  fRing->WriteFrames(frames, n);
}

void MEAudioMonitoring::MixCurrentDataIntoBuffer(float* device, unsigned long deviceChannels,
                                                 float* scratch, unsigned long frames) {
  const uint64_t read = fRing->GetReadPosition();
  const uint64_t write = fRing->GetWritePosition();
  if (write <= read) return;
  // Only frames the producer has finished are played: the slots beyond the write position
  // may be in the producer's hands.
  const auto fresh = static_cast<unsigned long>(std::min<uint64_t>(frames, write - read));
  // The gains multiply, so either mute alone silences the input while the read position still
  // advances.
  const float gain = fSecondaryMuteGain.load(std::memory_order_relaxed) *
                     fMuteGain.load(std::memory_order_relaxed);
  MECopyRingFramesToStereo(*fRing, read, fChannels, gain, scratch, fresh);
  std::fill(scratch + 2 * fresh, scratch + 2 * frames, 0.0f);
  uint64_t next = read + frames;
  // Testing write against the threshold first keeps the unsigned subtraction from wrapping.
  if (write > kSkipThreshold && write - kSkipThreshold > read) next += kSkipFrames;
  fRing->SetReadPosition(next);
  MEMixStereoIntoDevice(device, deviceChannels, scratch, frames);
}
