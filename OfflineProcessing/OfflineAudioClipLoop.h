#pragma once
// The loops that the processors share: over the clip ranges of a run, and over the blocks
// of one range.
#include <algorithm>
#include <vector>

#include "OfflineProcessing/OfflineAudioProcessorParams.h"

// One clip range of a run: reader and writer i, with the range's shape.
struct OfflineAudioClip {
  OfflineAudioReader& reader;
  OfflineAudioWriter& writer;
  long index;
  long count;
  long channels;
  VostTime frames;

  // i / n + (1 / n) x pos / total, in single precision.
  float Progress(VostTime pos, VostTime total) const {
    const float share = 1.0f / float(count);
    return float(index) / float(count) + share * (float(pos) / float(total));
  }
};

// The final progress of OfflineForEachClip that leaves the progress as the last clip left it.
inline constexpr float kOfflineKeepProgress = -1.0f;

// Runs perClip(clip) for every clip range in index order and stops at the first result
// that is not kVostOK. The progress is set to finalProgress at the end, whatever happened.
template <class PerClip>
VostErr OfflineForEachClip(OfflineAudioProcessorParams& params, PerClip perClip, float finalProgress = 1.0f) {
  VostErr result = OfflineErr(kVostOK);
  if (!params.HasCompletePairs()) result = OfflineErr(kVostAudioProcFailed);
  const long count = params.GetNbClips();
  for (long i = 0; result.IsOK() && i < count; ++i) {
    OfflineAudioReader& reader = *params.GetReader(i);
    OfflineAudioClip clip{reader, *params.GetWriter(i), i, count, reader.GetNbChannels(), reader.GetDuration()};
    if (clip.channels < 1 || clip.frames < 0) {
      result = OfflineErr(kVostAudioProcFailed);
      break;
    }
    result = perClip(clip);
  }
  if (finalProgress != kOfflineKeepProgress) params.SetProgress(finalProgress);
  return result;
}

// A buffer of `frames` frames of the clip's channels.
inline std::vector<float> OfflineBlockBuffer(const OfflineAudioClip& clip, VostTime frames = kOfflineBlockFrames) {
  return std::vector<float>(size_t(frames) * size_t(clip.channels));
}

// The block loop: for pos = begin while pos < end, with n = min(end - pos, 32768) frames:
// stop on cancel, progress(pos), read n frames at pos into buffer, process(buffer, pos, n)
// which answers the frame to write the block at, and write the block there (when a
// writer is given). Stops at the first failing read or write.
template <class Progress, class Process>
VostErr OfflineRunBlocks(const OfflineAudioProcessorParams& params, const OfflineAudioReader& reader,
                         OfflineAudioWriter* writer, float* buffer, VostTime begin, VostTime end,
                         Progress progress, Process process) {
  for (VostTime pos = begin; pos < end;) {
    if (params.IsCancelled()) return OfflineErr(kVostAudioProcCancelled);
    progress(pos);
    const VostTime n = std::min(end - pos, kOfflineBlockFrames);
    VostErr err = reader.ReadFrames(buffer, pos, n);
    if (!err.IsOK()) return err;
    const VostTime at = process(buffer, pos, n);
    if (writer != nullptr) {
      err = writer->WriteFrames(buffer, at, n);
      if (!err.IsOK()) return err;
    }
    pos += n;
  }
  return OfflineErr(kVostOK);
}

// The plain form: the block goes back where it was read, with the usual clip progress.
template <class Process>
VostErr OfflineProcessClip(OfflineAudioProcessorParams& params, const OfflineAudioClip& clip, Process process) {
  std::vector<float> buffer = OfflineBlockBuffer(clip);
  clip.writer.SetDuration(clip.frames);
  return OfflineRunBlocks(
      params, clip.reader, &clip.writer, buffer.data(), 0, clip.frames,
      [&](VostTime pos) { params.SetProgress(clip.Progress(pos, clip.frames)); },
      [&](float* block, VostTime pos, VostTime n) {
        process(block, n);
        return pos;
      });
}
