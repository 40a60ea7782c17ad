/*
 * Keeps clip audio as a full edit list of chunks plus two trims, and derives from them the trimmed
 * list that frame reads use. Edits change the full list under the document's write lock and bring
 * the trimmed list in line before the lock is released. Reads walk a chunk list through one file
 * reader per thread slot and put silence where no audio can be read. An overview of maximum and
 * minimum points per bin is computed by a split task, and drawing recomputes it when its bin count
 * no longer fits the duration. Owners are counted, and the last release deletes the object.
 */
#include "Source/Vost/_ME/MEAudioClipData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/_ME/MESplitTaskComputeAudioClipDataPreview.h"
#include "Zz/MIProgressBarDlgManager.h"

namespace {

// Just under full scale: a sample of 1.0 is shown as 0.99999, so a row or index scaled from it
// stays below the upper edge.
constexpr float kPreviewLimit = 0.99999f;

// The document's lock for a scope, when there is a document.
template <bool Write>
class DocLock {
 public:
  // Keeps its own pointer to the document, so the unlock reaches the document that was locked even
  // if the owner's pointer changes within the scope.
  explicit DocLock(TVostDoc* doc) : fDoc(doc) {
    if (fDoc == nullptr) return;
    if (Write) fDoc->LockWrite(); else fDoc->LockRead();
  }
  ~DocLock() {
    if (fDoc == nullptr) return;
    if (Write) fDoc->UnlockWrite(); else fDoc->UnlockRead();
  }
  // A copy would unlock the same document a second time.
  DocLock(const DocLock&) = delete;
  DocLock& operator=(const DocLock&) = delete;

 private:
  TVostDoc* fDoc;
};

// A sample that is not a number or is infinite (a damaged float file) shows as silence:
// every reader of the points may turn them into rows and indexes.
float Clamped(float value) {
  // Must come before the clamp: both comparisons in std::clamp are false for a NaN, which would
  // pass through unchanged.
  if (!std::isfinite(value)) return 0.0f;
  return std::clamp(value, -kPreviewLimit, kPreviewLimit);
}

// Counts frames, not samples: 3 frames of 2 channels clear 6 floats. A count of zero or less does
// nothing, which lets callers pass whatever remains without a test.
void Zero(float* buffer, long long frames, long channels) {
  if (frames > 0 && channels > 0) std::fill(buffer, buffer + frames * channels, 0.0f);
}

}  // namespace

// ---- memento ----

MEAudioClipDataMemento::MEAudioClipDataMemento(const MEAudioClipData* data)
    : fFullList(data->GetFullList()), fStartTrim(data->GetStartTrim()), fEndTrim(data->GetEndTrim()) {}

MEAudioClipDataMemento::MEAudioClipDataMemento(VostArchiveHandler* handler) : VostArchivable(handler) {
  fFullList.ReadFromArchive(handler);
  fStartTrim = handler->ReadVostTime();
  fEndTrim = handler->ReadVostTime();
  // Comparing against a difference avoids adding two trims that damaged data could make large
  // enough to overflow. With a duration of 100 and an end trim of 30, a start trim of 70 passes
  // and leaves nothing, while 71 is refused.
  if (fStartTrim < 0 || fEndTrim < 0 || fStartTrim > fFullList.GetDuration() - fEndTrim)
    handler->FailRead("clip data trims beyond their edit list");
}

// The order of the fields must match the reading constructor.
bool MEAudioClipDataMemento::WriteToArchive(VostArchiveHandler* handler) const {
  return VostArchivable::WriteToArchive(handler) && fFullList.WriteToArchive(handler) &&
         handler->WriteVostTime(fStartTrim) && handler->WriteVostTime(fEndTrim);
}

// ---- construction ----

MEAudioClipData::MEAudioClipData(TVostDoc* doc) : fName("untitled empty MEAudioClipData"), fDoc(doc) {
  // The null entry stands for the creator's reference; GiveBackCreatorReference looks for it.
  fOwners.Append(nullptr);
}

MEAudioClipData::MEAudioClipData(TVostDoc* doc, const MEAudioChunkList& list, long channels,
                                 MIProgressBarDlgManager* progress)
    : fNbChannels(CheckedNbChannels(channels)), fName("untitled MEAudioClipData from chunk list"), fDoc(doc) {
  fOwners.Append(nullptr);
  // The list has to be in place first, because the overview is computed from the trimmed list. A
  // failed computation throws out of the constructor.
  AdoptNewChunkList(list);
  ComputeMainPreview(progress);
}

MEAudioClipData::MEAudioClipData(MEAudioClipData* source) : fDoc(source->fDoc) {
  fOwners.Append(nullptr);
  {
    // Held only while the fields are copied, so that list and trims belong to the same moment. The
    // trimmed list is derived again below instead of being copied.
    DocLock<false> lock(source->fDoc);
    fName = source->fName;
    fNbChannels = source->fNbChannels;
    fFullList = source->fFullList;
    fStartTrim = source->fStartTrim;
    fEndTrim = source->fEndTrim;
    fDurationOverride = source->fDurationOverride;
  }
  RebuildTrimmedList();
  // A missing overview is computed in the source, so both objects have it afterwards.
  if (source->fPreview == nullptr) source->ComputeMainPreviewOrSilence(nullptr);
  // An overview that does not fit the duration is out of date and is not copied;
  // FillPreviewPointArray computes a new one when it is needed.
  if (source->fPreviewNbBins != GetPreviewNbBins()) return;
  // Each bin has one point per channel, side by side: 10 bins take 20 points in stereo and 10
  // otherwise.
  const size_t points = static_cast<size_t>(source->fPreviewNbBins * (fNbChannels == 2 ? 2 : 1));
  fPreview = std::make_unique<MEAudioClipDataPreviewPoint[]>(points);
  std::copy(source->fPreview.get(), source->fPreview.get() + points, fPreview.get());
  fPreviewNbBins = source->fPreviewNbBins;
}

MEAudioClipData::MEAudioClipData(VostArchiveHandler* handler) : VostArchivable(handler) {
  fOwners.Append(nullptr);
  fNbChannels = handler->ReadSInt32();
  if (fNbChannels < 0 || fNbChannels > kMaxNbChannels)
    handler->FailRead("clip data of " + std::to_string(fNbChannels) + " channels");
  fName = VostArchiveHandler::CutUTF8(handler->ReadFixedText(kMEAudioClipDataNameBytes), kMEAudioClipDataNameBytes - 1);
  fFullList.ReadFromArchive(handler);
  fStartTrim = handler->ReadVostTime();
  fEndTrim = handler->ReadVostTime();
  if (fStartTrim < 0 || fEndTrim < 0 || fStartTrim > fFullList.GetDuration() - fEndTrim)
    handler->FailRead("clip data trims beyond their edit list");
  VostArchivable* doc = handler->ReadCPPObject();
  fDoc = dynamic_cast<TVostDoc*>(doc);
  // A null document is accepted; only an object of another class is refused.
  if (doc != nullptr && fDoc == nullptr) handler->FailRead("the document of clip data is not a document");
  fDurationOverride = handler->ReadSInt64();
  if (fDurationOverride < 0) handler->FailRead("a negative clip data duration");
  // Neither the trimmed list nor the overview is archived. The first is rebuilt here, the second
  // on the first call of FillPreviewPointArray.
  RebuildTrimmedList();
}

MEAudioClipData::~MEAudioClipData() = default;

// Returns the count so that it can check within an initializer list. Zero passes, as it does when
// reading an archive.
long MEAudioClipData::CheckedNbChannels(long channels) {
  if (channels < 0 || channels > kMaxNbChannels)
    throw ZzGenericException::WithOwnedText(
        "Audio clips hold one or two channels; clip data of " + std::to_string(channels) + " channels cannot be made.",
        __FILE__, __LINE__);
  return channels;
}

// Makes the reader on first use. Slots have separate readers, so threads using different slots do
// not disturb each other's open chunk. The slot must already be a valid index.
MECompoundAudioFile& MEAudioClipData::Reader(MECallingThreadType slot) {
  std::unique_ptr<MECompoundAudioFile>& reader = fReaders[slot];
  if (reader == nullptr) reader = std::make_unique<MECompoundAudioFile>();
  return *reader;
}

void MEAudioClipData::ForgetArchivedObjects() {
  fFullList.ForgetDocument();
  fTrimmedList.ForgetDocument();
  fDoc = nullptr;
}

bool MEAudioClipData::WriteToArchive(VostArchiveHandler* handler) const {
  return VostArchivable::WriteToArchive(handler) && handler->WriteSInt32(fNbChannels) &&
         handler->WriteFixedText(fName, kMEAudioClipDataNameBytes) && fFullList.WriteToArchive(handler) &&
         handler->WriteVostTime(fStartTrim) && handler->WriteVostTime(fEndTrim) && handler->WriteCPPObject(fDoc) &&
         handler->WriteSInt64(fDurationOverride);
}

// ---- references ----

void MEAudioClipData::Retain(MEAudioClip* clip) {
  // One entry per reference: a clip that retains twice is listed twice, and Release takes out one
  // entry at a time.
  fOwners.Append(clip);
  ++fRefCount;
}

void MEAudioClipData::Release(MEAudioClip* clip) {
  fOwners.RemoveFirst(clip);
  if (fRefCount > 0) --fRefCount;
  // After this the object may be gone, so a caller must not touch it without holding another
  // reference.
  if (fRefCount == 0) delete this;
}

void MEAudioClipData::GiveBackCreatorReference() {
  // A second call finds no null entry and does nothing, provided a clip still keeps the object
  // alive.
  if (fOwners.Contains(nullptr)) Release(nullptr);
}

// Null can mean an index out of range or the creator's entry, so a loop over the owners must not
// stop at the first null.
MEAudioClip* MEAudioClipData::GetOwningClip(long index) const {
  if (index < 0 || index >= GetOwnerCount()) return nullptr;
  return fOwners.At(index);
}

void MEAudioClipData::NotifyDataHasChanged() {
  if (fDoc == nullptr) return;
  for (MEAudioClip* clip : fOwners.Entries()) {
    if (clip != nullptr) fDoc->NotifyAudioClipDataHasChanged(clip);
  }
}

void MEAudioClipData::SetDoc(TVostDoc* doc) { fDoc = doc; }

void MEAudioClipData::SetNameCopy(const char* name) {
  fName = VostArchiveHandler::CutUTF8(name == nullptr ? "" : name, kMEAudioClipDataNameBytes - 1);
}

VostTime MEAudioClipData::GetDuration() const {
  // Zero means no override. An override longer than the trimmed list is filled up with silence
  // when read.
  return fDurationOverride != 0 ? fDurationOverride : fTrimmedList.GetDuration();
}

long MEAudioClipData::GetPreviewNbBins() const {
  const VostTime d = GetDuration();
  // Rounds up: a duration of exactly one bin gives 1, one frame more gives 2. With bins longer
  // than one frame, an empty clip also gets 1, since -1 divided by the bin length truncates to 0.
  return static_cast<long>((d - 1) / kMEPreviewBinFrames + 1);
}

// ---- edits ----

void MEAudioClipData::RebuildTrimmedList() {
  // A full list of 1000 frames with trims of 100 and 200 gives the 700 frames from 100. Trims that
  // exceed a shortened list give a negative length, which becomes an empty slice.
  const int64_t length = fFullList.GetDuration() - fStartTrim - fEndTrim;
  fTrimmedList = fFullList.ExtractSlice(fStartTrim, std::max<int64_t>(0, length));
}

ZzSplitTask* MEAudioClipData::NewTask(ZzSplitTask** task) {
  ZzSplitTask* made = new MESplitTaskComputeAudioClipDataPreview(this, nullptr);
  if (task != nullptr) *task = made;
  return made;
}

// After an edit: the overview task goes to a caller who asked for it; nobody else would run
// or delete it.
void MEAudioClipData::HandOverPreviewTask(ZzSplitTask** task) {
  if (task != nullptr) NewTask(task);
}

void MEAudioClipData::InsertChunk(const MEAudioChunk& chunk, long long position, ZzSplitTask** task) {
  InsertChunkList(MEAudioChunkList(chunk), position, task);
}

void MEAudioClipData::InsertChunkList(const MEAudioChunkList& list, long long position, ZzSplitTask** task) {
  {
    DocLock<true> lock(fDoc);
    // Positions count from the start of the trimmed audio: position 50 behind a start trim of 100
    // is 150 in the full list.
    fFullList.InsertChunkList(list, position + fStartTrim);
    RebuildTrimmedList();
  }
  HandOverPreviewTask(task);
}

void MEAudioClipData::ReplaceRangeWithChunk(const MEAudioChunk& chunk, long long start, long long length,
                                            ZzSplitTask** task) {
  {
    DocLock<true> lock(fDoc);
    fFullList.ReplaceRangeWithChunk(chunk, start + fStartTrim, length);
    RebuildTrimmedList();
  }
  HandOverPreviewTask(task);
}

bool MEAudioClipData::DeleteSlice(long long start, long long length, ZzSplitTask** task) {
  bool whole = false;
  {
    DocLock<true> lock(fDoc);
    // Tested under the lock, against the same trimmed list that is about to be edited. With 700
    // frames left after trimming, only start 0 and length 700 count as the whole.
    whole = start == 0 && length == fTrimmedList.GetDuration();
    if (whole) {
      // Deleting all that is audible also discards the audio hidden by the trims; the result tells
      // the caller about it.
      fFullList.Clear();
      fTrimmedList.Clear();
    } else {
      fFullList.DeleteSlice(start + fStartTrim, length);
      RebuildTrimmedList();
    }
  }
  HandOverPreviewTask(task);
  return whole;
}

void MEAudioClipData::AdoptNewChunkList(const MEAudioChunkList& list) {
  {
    DocLock<true> lock(fDoc);
    fFullList = list;
    fStartTrim = 0;
    fEndTrim = 0;
    fTrimmedList = fFullList;
  }
  // A new list of the same length would have the same bin count, and FillPreviewPointArray would
  // take the old overview for current.
  InvalidateMainPreview();
}

void MEAudioClipData::SetStartTrim(VostTime trim, bool recompute) {
  {
    DocLock<true> lock(fDoc);
    // With 1000 frames and an end trim of 200, a trim of 900 becomes 800 and -5 becomes 0. The
    // inner maximum keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow.
    fStartTrim = std::clamp<VostTime>(trim, 0, std::max<VostTime>(0, fFullList.GetDuration() - fEndTrim));
    RebuildTrimmedList();
  }
  // Runs after the lock is released; if it throws, the new trim stays set.
  if (recompute) ComputeMainPreview(nullptr);
}

void MEAudioClipData::SetEndTrim(VostTime trim, bool recompute) {
  {
    DocLock<true> lock(fDoc);
    fEndTrim = std::clamp<VostTime>(trim, 0, std::max<VostTime>(0, fFullList.GetDuration() - fStartTrim));
    RebuildTrimmedList();
  }
  if (recompute) ComputeMainPreview(nullptr);
}

bool MEAudioClipData::IsEmpty() {
  DocLock<false> lock(fDoc);
  // Asks the full list, so a clip trimmed down to nothing does not count as empty.
  return fFullList.IsEmpty();
}

MEAudioChunkList MEAudioClipData::ExtractSlice(long long start, long long length) {
  DocLock<false> lock(fDoc);
  return fTrimmedList.ExtractSlice(start, length);
}

// ---- frames ----

VostErr MEAudioClipData::OpenTmpFileForThreadForChunk(MECallingThreadType slot, const MEAudioChunk& chunk) {
  MECompoundAudioFile& reader = Reader(slot);
  // Successive reads from one chunk keep its file open.
  if (reader.GetOpenMode() != MECompoundAudioFile::kClosed && reader.GetOpenChunk() == chunk) return VostErr{kVostOK};
  reader.Close();
  VostErr err = reader.OpenReadChunk(fDoc, chunk);
  // The buffers are laid out for this object's channel count, so a file with another count would
  // misplace samples or overrun them.
  if (err.IsOK() && reader.GetNbChannels() != fNbChannels) err = VostErr{kVostErrFormatUnsupported};
  // A refused reader left open would be accepted by the test above on the next call.
  if (!err.IsOK()) reader.Close();
  return err;
}

void MEAudioClipData::CloseTmpFile(MECallingThreadType slot) {
  if (fReaders[slot] != nullptr) fReaders[slot]->Close();
}

VostErr MEAudioClipData::ReadFloatFramesToFlatBuffer(float* buffer, VostTime start, VostTime frames,
                                                     MECallingThreadType slot) {
  // Takes no lock, so the caller has to keep edits out while the list is walked.
  return ReadFloatFramesFromAChunkListToFlatBuffer(buffer, start, frames, fTrimmedList, slot);
}

VostErr MEAudioClipData::ReadFloatFramesFromAChunkListToFlatBuffer(float* buffer, long long start, long long frames,
                                                                   const MEAudioChunkList& list,
                                                                   MECallingThreadType slot) {
  if (slot < 0 || slot >= kMENbCallingThreadTypes) return VostErr{kVostErrUnknown};
  const long channels = fNbChannels;
  // Frames before zero are silence. A stereo read of 300 frames from -100 clears 200 floats, then
  // reads 200 frames from 0.
  if (start < 0) {
    if (start + frames < 0) {
      Zero(buffer, frames, channels);
      return VostErr{kVostOK};
    }
    Zero(buffer, -start, channels);
    buffer += -start * channels;
    frames += start;
    start = 0;
  }
  if (frames <= 0) return VostErr{kVostOK};
  VostErr result = VostErr{kVostOK};
  // Position of the current chunk's first frame in the list. With chunks of 100 and 200 frames, a
  // read of 100 frames from 150 skips the first chunk, then reads the second from 50 frames past
  // its own start.
  int64_t s = 0;
  for (long i = 0; i < list.GetNbChunks() && frames > 0; ++i) {
    const MEAudioChunk& chunk = list.GetChunk(i);
    const int64_t e = s + chunk.GetDuration();
    if (e <= start) {
      s = e;
      continue;
    }
    const long long n = std::min<long long>(frames, e - start);
    VostErr err = VostErr{kVostOK};
    if (chunk.IsSilentChunk()) {
      Zero(buffer, n, channels);
    } else {
      err = OpenTmpFileForThreadForChunk(slot, chunk);
      if (err.IsOK()) err = Reader(slot).ReadFloat32ContentToFlatBuffer(buffer, chunk.GetStart() + start - s, n);
      // An unreadable chunk becomes silence and the walk goes on, so the buffer is filled to its
      // end; the first error is the one returned.
      if (!err.IsOK()) {
        CloseTmpFile(slot);
        Zero(buffer, n, channels);
      }
    }
    if (!err.IsOK() && result.IsOK()) result = err;
    buffer += n * channels;
    frames -= n;
    start += n;
    s = e;
  }
  // Whatever lies beyond the end of the list is silent and is not an error.
  Zero(buffer, frames, channels);
  return result;
}

// ---- overview ----

void MERunSplitTask(ZzSplitTask* task, MIProgressBarDlgManager* progress) {
  if (task == nullptr) return;
  VostErr err;
  try {
    // If the run throws, the task is deleted here before the exception travels on. An error code
    // that is returned becomes an exception too, so callers have one kind of failure to handle.
    err = ZzSplitTask::ExecuteInProgressManagerContext(task, progress);
  } catch (...) {
    delete task;
    throw;
  }
  ThrowOnVostErrFunction(err, __FILE__, __LINE__);
}

ZzSplitTask* MEAudioClipData::ComputeMainPreviewSplitTask(ZzSplitTask** task) { return NewTask(task); }

void MEAudioClipData::ComputeMainPreview(MIProgressBarDlgManager* progress) {
  std::unique_ptr<MIProgressBarDlgManager> own;
  if (progress == nullptr) {
    own = std::make_unique<MIProgressBarDlgManager>("Computing preview...", false);
    progress = own.get();
  }
  MERunSplitTask(NewTask(nullptr), progress);
}

void MEAudioClipData::ComputeMainPreviewOrSilence(MIProgressBarDlgManager* progress) {
  try {
    ComputeMainPreview(progress);
  } catch (ZzException* exception) {
    // The exception is thrown as a pointer, so the handler has to delete it. Exceptions of other
    // types pass through.
    delete exception;
    CloseTmpFile(kMEMainThread);
    const long bins = GetPreviewNbBins();
    // The blank overview gets the bin count that fits the duration, so drawing does not repeat the
    // failed computation each time.
    AdoptMainPreview(new MEAudioClipDataPreviewPoint[static_cast<size_t>(bins * (fNbChannels == 2 ? 2 : 1))](), bins);
  }
}

void MEAudioClipData::AdoptMainPreview(MEAudioClipDataPreviewPoint* points, long bins) {
  // Takes ownership: the points must come from an array new and hold one point per bin and
  // channel.
  fPreview.reset(points);
  fPreviewNbBins = bins;
}

void MEAudioClipData::InvalidateMainPreview() {
  fPreview.reset();
  fPreviewNbBins = 0;
}

void MEAudioClipData::FillPointsFromAudio(MEAudioClipDataPreviewPoint* out, long framesPerPoint, long first, long last,
                                          MECallingThreadType slot) {
  const long channels = fNbChannels == 2 ? 2 : 1;
  std::vector<float> scratch(static_cast<size_t>(framesPerPoint) * 2);
  const VostTime duration = GetDuration();
  for (long i = first; i <= last; ++i) {
    const long long from = static_cast<long long>(i) * framesPerPoint;
    // The last point may cover less: at 100 frames per point and a duration of 250, point 2 covers
    // 200 to 250.
    const long long to = std::min<long long>(from + framesPerPoint, duration);
    MEAudioClipDataPreviewPoint points[2];
    if (to > from && fNbChannels == channels) {
      // The error is not needed here, since unreadable parts arrive as silence.
      ReadFloatFramesToFlatBuffer(scratch.data(), from, to - from, slot);
      // Starts from the first frame instead of zero, so that a signal between 0.2 and 0.5 keeps
      // its minimum of 0.2.
      for (long c = 0; c < channels; ++c) points[c] = {scratch[static_cast<size_t>(c)], scratch[static_cast<size_t>(c)]};
      for (long long f = 1; f < to - from; ++f) {
        for (long c = 0; c < channels; ++c) {
          const float v = scratch[static_cast<size_t>(f * channels + c)];
          points[c].max = std::max(points[c].max, v);
          points[c].min = std::min(points[c].min, v);
        }
      }
    }
    for (long c = 0; c < channels; ++c) *out++ = {Clamped(points[c].max), Clamped(points[c].min)};
  }
}

void MEAudioClipData::FillPointsFromBins(MEAudioClipDataPreviewPoint* out, long framesPerPoint, long first,
                                         long last) const {
  const long channels = fNbChannels == 2 ? 2 : 1;
  const long binsPerPoint = framesPerPoint / kMEPreviewBinFrames;
  const long lastBin = fPreviewNbBins - 1;
  for (long i = first; i <= last; ++i) {
    // At 4 bins per point, point 3 covers bins 12 to 15, or 12 to 13 when there are only 14.
    // Points past the end repeat the last bin.
    const long from = std::min(i * binsPerPoint, lastBin);
    const long to = std::min(i * binsPerPoint + binsPerPoint - 1, lastBin);
    for (long c = 0; c < channels; ++c) {
      MEAudioClipDataPreviewPoint point = fPreview[static_cast<size_t>(from * channels + c)];
      for (long b = from + 1; b <= to; ++b) {
        point.max = std::max(point.max, fPreview[static_cast<size_t>(b * channels + c)].max);
        point.min = std::min(point.min, fPreview[static_cast<size_t>(b * channels + c)].min);
      }
      *out++ = {Clamped(point.max), Clamped(point.min)};
    }
  }
}

void MEAudioClipData::FillPreviewPointArray(MEAudioClipDataPreviewPoint* out, long, long framesPerPoint, long,
                                            long first, long last, MECallingThreadType slot) {
  // Cannot leave the overview missing after a failed computation, because the blank one takes its
  // place.
  if (fPreviewNbBins != GetPreviewNbBins() || fPreview == nullptr) ComputeMainPreviewOrSilence(nullptr);
  if (first > last || first < 0 || framesPerPoint <= 0) return;
  // Below two bins per point the bins are too coarse, so the points are taken from the audio
  // itself.
  if (framesPerPoint < 2 * kMEPreviewBinFrames) {
    FillPointsFromAudio(out, framesPerPoint, first, last, slot);
    return;
  }
  FillPointsFromBins(out, framesPerPoint, first, last);
}

// ---- undo ----

MEAudioClipDataMemento* MEAudioClipData::CreateMemento() {
  // The memento's constructor takes no lock, so it is held here to get list and trims of the same
  // moment. The caller owns the result.
  DocLock<false> lock(fDoc);
  return new MEAudioClipDataMemento(this);
}

void MEAudioClipData::SetMementoWithoutPreviewComputing(MEAudioClipDataMemento* memento) {
  // List and trims change under one lock, so no reader holding the lock sees one without the
  // other. The overview is left as it was.
  DocLock<true> lock(fDoc);
  fFullList = memento->fFullList;
  fStartTrim = memento->fStartTrim;
  fEndTrim = memento->fEndTrim;
  RebuildTrimmedList();
}

void MEAudioClipData::SetMemento(MEAudioClipDataMemento* memento, ZzSplitTask** task) {
  SetMementoWithoutPreviewComputing(memento);
  // Without a task pointer no overview is computed here.
  HandOverPreviewTask(task);
}
