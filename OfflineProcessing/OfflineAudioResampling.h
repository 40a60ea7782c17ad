#pragma once
// The three ways of giving every clip range a new length in frames that the resampler,
// the time stretcher and the dirty resampler share: eight-point Lagrange interpolation
// (band-limited first when the range shrinks), the nearest earlier source frame, and
// waveform-similarity overlap-add that keeps the pitch. Each processes every clip range
// of the parameters, polls the cancel flag once per output block, stops at the first
// failing read or write, and sets the progress to 1.0 at the end. Their working storage is
// bounded whatever the lengths: a source window never holds more than kOfflineMaxWindow
// frames.
#include "OfflineProcessing/OfflineAudioProcessor.h"

inline constexpr VostTime kOfflineMaxWindow = 65536;

// Settings of the three processors: one new length for every range, and the algorithm.
class OfflineAudioDurationParams : public OfflineAudioProcessorParams {
 public:
  // Set by the dialog or by the command's creator; until then no length is set.
  static constexpr VostTime kUnsetDuration = -1;

  VostTime fNewDuration = kUnsetDuration;
  int32_t fAlgorithm = 0;
};

// Lagrange interpolation to `newDuration` (at least 1 frame, else kVostAudioProcFailed).
// A range that shrinks is first low-passed forwards and backwards (zero phase) into a
// scratch store, which the interpolation then reads.
VostErr OfflinePerformLagrangeResample(OfflineAudioProcessorParams& params, VostTime newDuration);

// Output frame i of a range of O frames is source frame trunc(i x (O - 1) / (N - 1)),
// any channel count. Needs N >= 2 and O >= 1, else kVostAudioProcFailed.
VostErr OfflinePerformNearestResample(OfflineAudioProcessorParams& params, VostTime newDuration);

// Overlap-add in blocks of 1024 output frames; `search` moves each block's source stretch
// to where it best matches the previous block's continuation. N >= 1, else
// kVostAudioProcFailed.
VostErr OfflinePerformWSOLA(OfflineAudioProcessorParams& params, VostTime newDuration, bool search);

// The longest reader duration (0 without clips), which the duration dialogs start from.
VostTime OfflineLongestDuration(const OfflineAudioProcessorParams& params);

// More than 50,000 samples over all ranges.
bool OfflineResamplingIsLengthy(const OfflineAudioProcessorParams& params);
