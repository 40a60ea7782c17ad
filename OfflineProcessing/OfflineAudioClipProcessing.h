#pragma once
// Runs one offline processor over ranges of audio clips and splices its output into the
// clips: one reader and one writer per range, the run itself (OfflineAudioProcessingRun),
// then every range of every clip replaced by its writer's new chunk. All or nothing: after
// any failure, a cancel or a splice that could not be finished, every clip has the edit
// list and trims it had before and no new chunk file is left on disk.
#include <optional>
#include <vector>

#include "OfflineProcessing/OfflineAudioProcessor.h"

class MEAudioClip;
class MIProgressBarDlgManager;

// Frames start .. start + length - 1 of a clip (frame 0 being the first frame it plays).
struct OfflineAudioClipRange {
  MEAudioClip* clip;
  VostTime start;
  VostTime length;
};

class OfflineAudioClipProcessing {
 public:
  // The part of the clip that the time slice between the absolute times a and b (the
  // later one excluded, in either order) covers, cut to the clip's frames; none when the
  // slice misses the clip. A slice of no length is an insertion point, moved into the clip.
  static std::optional<OfflineAudioClipRange> RangeOfSlice(MEAudioClip* clip, VostTime a, VostTime b);
  static OfflineAudioClipRange WholeClip(MEAudioClip* clip);

  // Adopts a reader and then a writer for every range into params (which must hold no
  // clip range yet), runs the processor and splices. Ranges must lie inside their clips and
  // no two may edit the same clip data; otherwise nothing is done (kVostAudioProcFailed).
  // kVostOK when every range now holds the processor's output; `progress` may be null.
  static VostErr Process(OfflineAudioProcessor& processor, OfflineAudioProcessorParams& params,
                         const std::vector<OfflineAudioClipRange>& ranges, MIProgressBarDlgManager* progress);

 private:
  static bool AreSpliceable(const OfflineAudioProcessorParams& params,
                            const std::vector<OfflineAudioClipRange>& ranges);
};
