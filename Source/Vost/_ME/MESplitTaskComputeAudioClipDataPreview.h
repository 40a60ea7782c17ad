#pragma once
// Computes a clip data's waveform overview one bit at a time: per 256 frames of the
// trimmed list and per channel, the largest and smallest sample. Hands the finished
// overview to the clip data, which then tells every clip that owns it. Writes never go
// past the overview's bin count, and a task cancelled or destroyed before the hand-over
// leaves the clip data's overview as it was.
#include <cstdint>
#include <memory>

#include "Zz/ZzSplitTask.h"

class MEAudioClipData;
struct MEAudioClipDataPreviewPoint;

class MESplitTaskComputeAudioClipDataPreview : public ZzSplitTask {
 public:
  static constexpr long kBinsPerBit = 1312;
  // Frames are read this many bins at a time: one large read per block, not one per bin.
  static constexpr long kBlockBins = 256;
  static constexpr long long kBlockFrames = kBlockBins * 256;

  MESplitTaskComputeAudioClipDataPreview(MEAudioClipData* data, VostErr* unused);
  ~MESplitTaskComputeAudioClipDataPreview() override;

  VostErr PerformOnce() override;
  VostErr PerformNextBit() override;
  const char* GetDesc() const override { return "Computing audio clip overview..."; }
  void Cancel() override { fCancelled = true; }
  bool CanBeCancelled() override { return true; }

  long GetNbBins() const { return fNbBins; }

 private:
  void ComputeBlock(long bins);
  void ComputeBin(const float* frames, long long count);
  void HandOver();

  long fNbBins = 0;
  std::unique_ptr<MEAudioClipDataPreviewPoint[]> fPoints;
  std::unique_ptr<float[]> fScratch;
  long long fPosition = 0;
  long long fNextPoint = 0;
  MEAudioClipData* fData;
  long long fTotal = 0;
  long fPointsPerBin = 1;
  bool fCancelled = false;
};
