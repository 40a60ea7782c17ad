#pragma once
// Documents and sources that the output callback mixes, for the tests of the output player
// and the engine facade: each adds a constant to every sample it is given.
#include <atomic>
#include <cstdint>

#include "Source/Vost/_ME/MEOutputDocument.h"
#include "Zz/ZzLocker.h"

namespace output_test {

class ConstantDoc : public MEOutputDocument {
 public:
  explicit ConstantDoc(float value) : fValue(value) {}
  bool TryLockReadForOutput() override { return fLock.TryLockReadNoWait() == 0; }
  void UnlockReadForOutput() override { fLock.UnlockReadNoWait(); }
  void PutDataIntoRAO(float* rao, unsigned long channels, float** mixBuffers,
                      unsigned long frames) override {
    fChannels = channels;
    fLargestBlock = frames > fLargestBlock ? frames : fLargestBlock.load();
    fSawMixBuffers = mixBuffers != nullptr && mixBuffers[63] != nullptr;
    for (unsigned long i = 0; i < frames * channels; ++i)
      rao[i] += fValue;
    fBlocks.fetch_add(1);
  }
  void CoreAudioHasChanged() override { fDeviceChanges.fetch_add(1); }

  float fValue;
  ZzRwLocker fLock;
  std::atomic<unsigned long> fChannels{0};
  std::atomic<unsigned long> fLargestBlock{0};
  std::atomic<bool> fSawMixBuffers{false};
  std::atomic<uint64_t> fBlocks{0};
  std::atomic<int> fDeviceChanges{0};
};

class ConstantSource : public MEOutputSource {
 public:
  explicit ConstantSource(float value) : fValue(value) {}
  void MixCurrentDataIntoBuffer(float* device, unsigned long deviceChannels, float*,
                                unsigned long frames) override {
    for (unsigned long i = 0; i < frames * deviceChannels; ++i)
      device[i] += fValue;
  }
  float fValue;
};

}  // namespace output_test
