#pragma once
// Live input heard while it is recorded: a producer writes input frames into a ring and
// the output callback mixes the newest of them into the device buffer. Mixing happens
// only when new input has arrived, and a reader that falls far behind skips ahead.
#include <atomic>
#include <cstdint>
#include <memory>

#include "Source/Vost/_ME/MEOutputDocument.h"

class ZzRingBuffer;

class MEAudioMonitoring final : public MEOutputSource {
 public:
  static constexpr uint64_t kSkipThreshold = 32768;
  static constexpr uint64_t kSkipFrames = 32678;

  MEAudioMonitoring(unsigned long log2Frames, unsigned long channels);
  ~MEAudioMonitoring();
  MEAudioMonitoring(const MEAudioMonitoring&) = delete;
  MEAudioMonitoring& operator=(const MEAudioMonitoring&) = delete;

  // Producer thread; n must be below the ring's frame count.
  void WriteFrames(const float* frames, long n);
  // Output thread.
  void MixCurrentDataIntoBuffer(float* device, unsigned long deviceChannels, float* scratch,
                                unsigned long frames) override;

  void SetMute(bool mute) { fMuteGain.store(mute ? 0.0f : 1.0f, std::memory_order_relaxed); }
  void SetSecondaryMute(bool mute) {
    fSecondaryMuteGain.store(mute ? 0.0f : 1.0f, std::memory_order_relaxed);
  }
  uint64_t GetReadPosition() const;
  uint64_t GetWritePosition() const;

 private:
  unsigned long fChannels;
  std::unique_ptr<ZzRingBuffer> fRing;
  std::atomic<float> fSecondaryMuteGain{1.0f};
  std::atomic<float> fMuteGain{1.0f};
};
