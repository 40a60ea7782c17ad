/*
 * Stores a media as runs laid end to end on one timeline, with tables of file paths and
 * descriptions that the runs reach through 1-based indices. Runs are only ever appended, and a
 * parallel list of run starts lets a time be found by binary search. Copying from another media
 * cuts its runs to whole samples, rescales them and re-enters their paths and descriptions here,
 * since indices mean nothing outside their own media.
 */
#include "Platform/Movie/QTMedia.h"

#include "Platform/LeftBehind.h"

#include <algorithm>
#include <cstdio>
#include <utility>

bool QTSampleRun::operator==(const QTSampleRun& other) const
{
  // Inline bytes are compared by content, so equal runs need not share one buffer; a run without a
  // buffer equals only another without one.
  const bool sameData = (!data && !other.data) || (data && other.data && *data == *other.data);
  return sampleDuration == other.sampleDuration && count == other.count &&
         descIndex == other.descIndex && sourceStart == other.sourceStart &&
         sourceStep == other.sourceStep && sourceScale == other.sourceScale && sameData;
}

// Noted while it exists, so that a process killed meanwhile does not leave it for good; the
// note goes after the file.
struct QTMedia::ScratchFile {
  explicit ScratchFile(std::string file) : path(std::move(file)), note(path) {}
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile() { std::remove(path.c_str()); }
  std::string path;
  PlatformLeftBehindNote note;
};

void QTMedia::AdoptScratchFile(const std::string& path)
{
  // Shared ownership lets CopySamplesFrom hand the same file to other media; the last holder to go
  // removes it.
  fScratchFiles.push_back(std::make_shared<const ScratchFile>(path));
}

void QTMedia::SetDescriptionDataRef(uint32_t descIndex, uint16_t dataRefIndex)
{
  if (descIndex >= 1 && descIndex <= fDescriptions.size())
    fDescriptions[descIndex - 1].dataRefIndex = dataRefIndex;
}

QTMedia::QTMedia(QTFourCC type, QTTimeScale timeScale) : fType(type), fTimeScale(timeScale > 0 ? timeScale : 600) {}

uint16_t QTMedia::AddDataRef(const std::string& path)
{
  const auto found = std::find(fDataRefs.begin(), fDataRefs.end(), path);
  // A path already listed keeps its index, so descriptions naming the same file also compare equal
  // in AddSampleDescription.
  if (found != fDataRefs.end())
    return uint16_t(found - fDataRefs.begin() + 1);
  fDataRefs.push_back(path);
  return uint16_t(fDataRefs.size());
}

int QTMedia::ReplaceDataRef(const std::string& oldPath, const std::string& newPath)
{
  int changed = 0;
  for (auto& ref : fDataRefs) {
    if (ref == oldPath) {
      // Changed in place, so the indices held by descriptions stay valid.
      ref = newPath;
      ++changed;
    }
  }
  return changed;
}

uint32_t QTMedia::AddSampleDescription(const QTSampleDescription& desc)
{
  const auto found = std::find(fDescriptions.begin(), fDescriptions.end(), desc);
  if (found != fDescriptions.end())
    return uint32_t(found - fDescriptions.begin() + 1);
  fDescriptions.push_back(desc);
  return uint32_t(fDescriptions.size());
}

const QTSampleDescription* QTMedia::GetSampleDescription(uint32_t index) const
{
  if (index < 1 || index > fDescriptions.size())
    return nullptr;
  return &fDescriptions[index - 1];
}

QTTimeValue QTMedia::AddSampleRun(const QTSampleRun& run)
{
  const QTTimeValue start = fDuration;
  QTSampleRun copy = run;
  // With both factors at least 1, each run has a positive length. Run starts therefore strictly
  // increase, and FindSample never divides by zero.
  copy.sampleDuration = std::max<QTTimeValue>(1, copy.sampleDuration);
  copy.count = std::max<int64_t>(1, copy.count);
  fRuns.push_back(copy);
  fRunStarts.push_back(start);
  fDuration += copy.sampleDuration * copy.count;
  return start;
}

QTTimeValue QTMedia::AddMediaSample(std::vector<uint8_t> data, QTTimeValue duration, uint32_t descIndex,
                                    int64_t count)
{
  QTSampleRun run;
  run.sampleDuration = duration;
  run.count = count;
  run.descIndex = descIndex;
  // The bytes cover all `count` samples together, not one sample to be repeated.
  run.data = std::make_shared<const std::vector<uint8_t>>(std::move(data));
  return AddSampleRun(run);
}

bool QTMedia::FindSample(QTTimeValue mediaTime, QTSampleLookup& out) const
{
  if (mediaTime < 0 || mediaTime >= fDuration)
    return false;
  // Finds the first run starting after mediaTime; the one before it holds the time. With starts 0,
  // 100 and 250, time 100 gives run 1. The first start is 0, so the step back is always possible.
  const auto next = std::upper_bound(fRunStarts.begin(), fRunStarts.end(), mediaTime);
  const size_t index = size_t(next - fRunStarts.begin()) - 1;
  const QTSampleRun& run = fRuns[index];
  out.run = index;
  out.sample = (mediaTime - fRunStarts[index]) / run.sampleDuration;
  out.sampleStart = fRunStarts[index] + out.sample * run.sampleDuration;
  out.sampleDuration = run.sampleDuration;
  return true;
}

namespace {

std::shared_ptr<const std::vector<uint8_t>> SliceData(const QTSampleRun& run, int64_t first, int64_t count)
{
  // A slice of the whole run shares its buffer instead of copying it.
  if (!run.data || (first == 0 && count == run.count))
    return run.data;
  // Samples of a run are taken to be equally large: 400 bytes in 100 samples give 4 each.
  const size_t perSample = run.data->size() / size_t(run.count);
  const auto begin = run.data->begin() + ptrdiff_t(size_t(first) * perSample);
  return std::make_shared<const std::vector<uint8_t>>(begin, begin + ptrdiff_t(size_t(count) * perSample));
}

} // namespace

QTTimeValue QTMedia::CopySamplesFrom(const QTMedia& from, QTTimeValue mediaStart, QTTimeValue mediaDuration)
{
  // An empty or negative span still covers one unit, so it picks the sample at mediaStart.
  const QTTimeValue end = mediaStart + std::max<QTTimeValue>(mediaDuration, 1);
  QTTimeValue result = -1;
  // The copied samples may lie in a file of `from`'s own: it stays while they are here.
  if (&from != this)
    fScratchFiles.insert(fScratchFiles.end(), from.fScratchFiles.begin(), from.fScratchFiles.end());
  for (size_t i = 0; i < from.fRuns.size(); ++i) {
    const QTSampleRun& run = from.fRuns[i];
    const QTTimeValue runStart = from.fRunStarts[i];
    const QTTimeValue runEnd = runStart + run.sampleDuration * run.count;
    if (runEnd <= mediaStart || runStart >= end)
      continue;
    // Rounds the start down and the end up to whole samples. For a run at 0 with samples of 10,
    // the span 25 to 47 gives first 2 and last 5, so samples 2 to 4 are copied.
    const int64_t first = (std::max(mediaStart, runStart) - runStart) / run.sampleDuration;
    const int64_t last = (std::min(end, runEnd) - runStart + run.sampleDuration - 1) / run.sampleDuration;
    QTSampleRun slice = run;
    slice.count = last - first;
    slice.sourceStart = run.sourceStart + first * run.sourceStep;
    slice.data = SliceData(run, first, slice.count);
    slice.sampleDuration = std::max<QTTimeValue>(1, QTRescale(run.sampleDuration, fTimeScale, from.fTimeScale));
    if (const QTSampleDescription* desc = from.GetSampleDescription(run.descIndex)) {
      QTSampleDescription copy = *desc;
      const size_t ref = size_t(desc->dataRefIndex);
      // A reference index outside the source's list becomes an empty path instead of reading past
      // the end.
      copy.dataRefIndex = AddDataRef(ref >= 1 && ref <= from.fDataRefs.size() ? from.fDataRefs[ref - 1] : std::string());
      slice.descIndex = AddSampleDescription(copy);
    }
    const QTTimeValue sliceSourceStart = runStart + first * run.sampleDuration;
    const QTTimeValue here = AddSampleRun(slice);
    // Only the first copied run sets the answer. If mediaStart falls inside a sample, the offset
    // into it is kept: in the example above, 5 units past `here` at equal time scales.
    if (result < 0)
      result = here + QTRescale(std::max(mediaStart, sliceSourceStart) - sliceSourceStart, fTimeScale, from.fTimeScale);
  }
  return result;
}

bool QTMedia::operator==(const QTMedia& other) const
{
  // Run starts follow from the runs, and scratch files concern only ownership, so neither is
  // compared.
  return fType == other.fType && fTimeScale == other.fTimeScale && fDuration == other.fDuration &&
         fPlayHints == other.fPlayHints && fDataRefs == other.fDataRefs &&
         fDescriptions == other.fDescriptions && fRuns == other.fRuns;
}
