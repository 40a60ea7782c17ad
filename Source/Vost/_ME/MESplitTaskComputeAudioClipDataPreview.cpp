/*
 * Reduces a clip data's trimmed list to minimum and maximum points, a slice per call. PerformOnce
 * sets the sizes and allocates the buffers, so it must run before PerformNextBit. Each
 * PerformNextBit reads blocks into the scratch buffer and appends their points until its bin
 * quota, the frames or the point array runs out; a later call finds nothing left and hands the
 * array over. The read position and next point index carry the state between calls.
 */
#include "Source/Vost/_ME/MESplitTaskComputeAudioClipDataPreview.h"

#include <algorithm>

#include "Source/Vost/_ME/MEAudioClipData.h"

MESplitTaskComputeAudioClipDataPreview::MESplitTaskComputeAudioClipDataPreview(MEAudioClipData* data, VostErr*)
    : fData(data) {}

MESplitTaskComputeAudioClipDataPreview::~MESplitTaskComputeAudioClipDataPreview() = default;

VostErr MESplitTaskComputeAudioClipDataPreview::PerformOnce() {
  fTotal = fData->GetTrimmedList().GetDuration();
  fNbBins = fData->GetPreviewNbBins();
  fPointsPerBin = fData->GetNbChannels() == 2 ? 2 : 1;
  fPoints = std::make_unique<MEAudioClipDataPreviewPoint[]>(static_cast<size_t>(fNbBins * fPointsPerBin));
  fScratch = std::make_unique<float[]>(static_cast<size_t>(std::max(1L, fData->GetNbChannels()) * kBlockFrames));
  fPosition = 0;
  fNextPoint = 0;
  return VostErr{};
}

// Reads up to `bins` bins' worth of frames in one go, then reduces each bin of the block.
void MESplitTaskComputeAudioClipDataPreview::ComputeBlock(long bins) {
  // The last block can be short: with 600 frames left and 3 bins asked for, it reads 600, and the
  // loop below reduces 256, 256 and 88.
  const long long frames = std::min<long long>(bins * kMEPreviewBinFrames, fTotal - fPosition);
  const VostErr err = fData->ReadFloatFramesFromAChunkListToFlatBuffer(fScratch.get(), fPosition, frames,
                                                                       fData->GetTrimmedList(), kMEMainThread);
  if (!err.IsOK()) throw new MEExceptionComputingPreview("Cannot read from the edit list...", __FILE__, __LINE__);
  fPosition += frames;
  const long channels = fData->GetNbChannels();
  for (long long first = 0; first < frames; first += kMEPreviewBinFrames)
    ComputeBin(fScratch.get() + first * channels, std::min<long long>(kMEPreviewBinFrames, frames - first));
}

void MESplitTaskComputeAudioClipDataPreview::ComputeBin(const float* s, long long frames) {
  if (fPointsPerBin == 2) {
    // Starting from the first frame rather than zero keeps the true extremes of a bin lying wholly
    // above or below zero; it needs at least one frame, which ComputeBlock's loop ensures.
    MEAudioClipDataPreviewPoint left{s[0], s[0]}, right{s[1], s[1]};
    for (long long i = 1; i < frames; ++i) {
      left.max = std::max(left.max, s[2 * i]);
      left.min = std::min(left.min, s[2 * i]);
      right.max = std::max(right.max, s[2 * i + 1]);
      right.min = std::min(right.min, s[2 * i + 1]);
    }
    fPoints[static_cast<size_t>(fNextPoint++)] = left;
    fPoints[static_cast<size_t>(fNextPoint++)] = right;
    return;
  }
  MEAudioClipDataPreviewPoint point{s[0], s[0]};
  for (long long i = 1; i < frames; ++i) {
    point.max = std::max(point.max, s[i]);
    point.min = std::min(point.min, s[i]);
  }
  fPoints[static_cast<size_t>(fNextPoint++)] = point;
}

void MESplitTaskComputeAudioClipDataPreview::HandOver() {
  fData->CloseTmpFile(kMEMainThread);
  // release() gives up ownership of the points; adoption precedes the notification so that
  // listeners find the new overview.
  fData->AdoptMainPreview(fPoints.release(), fNbBins);
  fData->NotifyDataHasChanged();
  SetProgress(1.0f);
  fScratch.reset();
}

VostErr MESplitTaskComputeAudioClipDataPreview::PerformNextBit() {
  if (fCancelled) {
    SetProgress(1.0f);
    return VostErr{};
  }
  const long long capacity = static_cast<long long>(fNbBins) * fPointsPerBin;
  if (fPosition >= fTotal || fNextPoint >= capacity) {
    HandOver();
    return VostErr{};
  }
  const float progress = fPosition == 0 ? 0.0f : static_cast<float>(1.0 / (double(fTotal) / double(fPosition)));
  // Held below 1.0, which is set only on cancel or at the hand-over.
  SetProgress(std::min(progress, 0.99f));
  for (long bins = 0; bins < kBinsPerBit && fPosition < fTotal && fNextPoint < capacity;) {
    // With enough left, a call does five blocks of 256 bins and one of 32, 1312 in all.
    const long block = static_cast<long>(std::min<long long>(
        {kBlockBins, kBinsPerBit - bins, (capacity - fNextPoint) / fPointsPerBin}));
    ComputeBlock(block);
    bins += block;
  }
  return VostErr{};
}

static_assert(MESplitTaskComputeAudioClipDataPreview::kBlockFrames ==
              MESplitTaskComputeAudioClipDataPreview::kBlockBins * kMEPreviewBinFrames);
