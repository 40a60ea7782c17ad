#include "OfflineProcessing/OfflineAudioClipProcessing.h"

#include <algorithm>
#include <memory>
#include <set>

#include "OfflineProcessing/OfflineAudioClipReader.h"
#include "OfflineProcessing/OfflineAudioClipWriter.h"
#include "OfflineProcessing/OfflineAudioProcessingRun.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Source/Vost/_ME/MEAudioClipData.h"
#include "Zz/ZzSplitTask.h"

namespace {

// The clips' edit lists and trims as they were before the splice.
class ClipSnapshots {
 public:
  explicit ClipSnapshots(const std::vector<OfflineAudioClipRange>& ranges) {
    for (const OfflineAudioClipRange& range : ranges) {
      MEAudioClipData* data = range.clip->GetClipData();
      fSnapshots.push_back({data, std::unique_ptr<MEAudioClipDataMemento>(data->CreateMemento())});
    }
  }

  // Puts every list and trim back. The first `overviewed` clips already got the overview of
  // their new audio: it is dropped (and made again when next needed) and their owners told.
  void Restore(size_t overviewed) {
    for (size_t i = 0; i < fSnapshots.size(); ++i) {
      MEAudioClipData* data = fSnapshots[i].data;
      data->SetMementoWithoutPreviewComputing(fSnapshots[i].memento.get());
      if (i < overviewed) {
        data->InvalidateMainPreview();
        data->NotifyDataHasChanged();
      }
    }
  }

 private:
  struct Snapshot {
    MEAudioClipData* data;
    std::unique_ptr<MEAudioClipDataMemento> memento;
  };
  std::vector<Snapshot> fSnapshots;
};

// Puts the writer's chunk in place of the range. An output without frames leaves nothing in
// the edit list: the range is deleted (or, when it had no length either, nothing changes)
// and the file, holding only its header, is removed.
ZzSplitTask* SpliceOne(const OfflineAudioClipRange& range, OfflineAudioClipWriter& writer) {
  MEAudioClipData* data = range.clip->GetClipData();
  ZzSplitTask* task = nullptr;
  if (writer.GetChunk().GetDuration() > 0) {
    data->ReplaceRangeWithChunk(writer.GetChunk(), range.start, range.length, &task);
    return task;
  }
  writer.DiscardOutput();
  if (range.length > 0) data->DeleteSlice(range.start, range.length, &task);
  return task;
}

// Replaces every range with its writer's chunk, then makes the clips' overviews; after
// anything that stops it (a Cancel in the progress dialog, audio that cannot be read for
// an overview), puts the snapshots back and removes every new chunk file.
VostErr Splice(OfflineAudioProcessorParams& params, const std::vector<OfflineAudioClipRange>& ranges,
               ClipSnapshots& snapshots, MIProgressBarDlgManager* progress) {
  std::vector<std::unique_ptr<ZzSplitTask>> overviews;
  size_t overviewed = 0;
  bool cancelled = false;
  try {
    for (size_t i = 0; i < ranges.size(); ++i) {
      auto& writer = static_cast<OfflineAudioClipWriter&>(*params.GetWriter(long(i)));
      overviews.emplace_back(SpliceOne(ranges[i], writer));
    }
    for (; overviewed < overviews.size(); ++overviewed) MERunSplitTask(overviews[overviewed].release(), progress);
    return OfflineErr(kVostOK);
  } catch (ZzException* e) {
    cancelled = dynamic_cast<ZzExceptionCancel*>(e) != nullptr;
    delete e;
  } catch (...) {
  }
  overviews.clear();
  snapshots.Restore(overviewed);
  for (long i = 0; i < params.GetNbWriters(); ++i) params.GetWriter(i)->DiscardOutput();
  return OfflineErr(cancelled ? kVostAudioProcCancelled : kVostAudioProcFailed);
}

}  // namespace

std::optional<OfflineAudioClipRange> OfflineAudioClipProcessing::RangeOfSlice(MEAudioClip* clip, VostTime a,
                                                                              VostTime b) {
  const VostTime origin = clip->GetAbsoluteStartTime();
  const VostTime duration = clip->GetDuration();
  // Differences are taken after clamping, so that far-off slice ends cannot overflow.
  const auto local = [&](VostTime t) {
    return std::clamp<VostTime>(t, origin, origin + duration) - origin;
  };
  if (a > b) std::swap(a, b);
  if (a == b) return OfflineAudioClipRange{clip, local(a), 0};
  if (b <= origin || a >= origin + duration) return std::nullopt;
  const VostTime start = local(a);
  return OfflineAudioClipRange{clip, start, local(b) - start};
}

OfflineAudioClipRange OfflineAudioClipProcessing::WholeClip(MEAudioClip* clip) {
  return {clip, 0, clip->GetDuration()};
}

bool OfflineAudioClipProcessing::AreSpliceable(const OfflineAudioProcessorParams& params,
                                               const std::vector<OfflineAudioClipRange>& ranges) {
  if (params.GetNbClips() != 0 || params.GetNbWriters() != 0) return false;
  std::set<const MEAudioClipData*> edited;
  for (const OfflineAudioClipRange& range : ranges) {
    const MEAudioClipData* data = range.clip != nullptr ? range.clip->GetClipData() : nullptr;
    if (data == nullptr || !edited.insert(data).second) return false;
    if (range.start < 0 || range.length < 0 || range.start > range.clip->GetDuration() - range.length) return false;
  }
  return true;
}

VostErr OfflineAudioClipProcessing::Process(OfflineAudioProcessor& processor, OfflineAudioProcessorParams& params,
                                            const std::vector<OfflineAudioClipRange>& ranges,
                                            MIProgressBarDlgManager* progress) {
  if (!AreSpliceable(params, ranges)) return OfflineErr(kVostAudioProcFailed);
  for (const OfflineAudioClipRange& range : ranges) {
    params.AdoptReader(new OfflineAudioClipReader(range.clip, range.start, range.length));
    params.AdoptWriter(new OfflineAudioClipWriter(range.clip, range.start, range.length));
  }
  ClipSnapshots snapshots(ranges);
  const VostErr result = OfflineAudioProcessingRun::Execute(processor, params, progress);
  // The worker has ended: the files its reads opened are closed again.
  for (const OfflineAudioClipRange& range : ranges) range.clip->GetClipData()->CloseTmpFile(kMEOfflineProcessingThread);
  if (!result.IsOK()) return result;
  return Splice(params, ranges, snapshots, progress);
}
