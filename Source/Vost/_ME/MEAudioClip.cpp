/*
 * Places clip data on the document's time line and edits it there in absolute times. The clip
 * holds one reference on its MEAudioClipData, under its own address, from construction to
 * destruction; the chunks, trims and overview live in that data and may be shared with other
 * clips. Slicing turns absolute times into positions within the data, changes the data, and then
 * runs the split task the change handed back. Undo and the archive both treat the clip as two
 * parts, the workspace object and its data, each with its own memento.
 */
#include "Source/Vost/VostDataFileRef.h"
#include "Source/Vost/_ME/MEAudioClip.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/_ME/MEAudioChunkList.h"
#include "Source/Vost/_ME/MEAudioClipData.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Source/Vost/_ME/MEAudioExportInMTGAOrTrack.h"
#include "Source/Vost/_ME/MECompoundAudioFile.h"
#include "Zz/MIProgressBarDlgManager.h"
#include "Zz/ZzException.h"
#include "Zz/ZzSplitTask.h"


// ---- memento ----

MEAudioClipMemento::MEAudioClipMemento(VostArchiveHandler* handler) : TVostWSObjMemento(handler) {
  VostArchivable* object = handler->ReadCPPObject();
  fDataMemento = dynamic_cast<MEAudioClipDataMemento*>(object);
  if (fDataMemento == nullptr) handler->FailRead("an audio clip memento without its clip data memento");
}

MEAudioClipMemento::~MEAudioClipMemento() { delete fDataMemento; }

// The pointer is cleared so that the destructor does not delete an object the read made, which the
// handler deletes.
void MEAudioClipMemento::ForgetArchivedObjects() {
  fDataMemento = nullptr;
  TVostWSObjMemento::ForgetArchivedObjects();
}

bool MEAudioClipMemento::WriteToArchive(VostArchiveHandler* handler) const {
  // The base part comes first because the reading constructor takes the two in that order.
  return TVostWSObjMemento::WriteToArchive(handler) && handler->WriteCPPObject(fDataMemento);
}

// ---- construction ----

MEAudioClip::MEAudioClip(TVostDoc* doc, MEAudioClipData* data) : MEAudioClip(doc, data, false) {}

// With copy set, the clip makes clip data of its own and gives back the creator's reference once
// it holds one itself. Without it the clip shares the data passed in, and the caller still has its
// creator's reference to give back.
MEAudioClip::MEAudioClip(TVostDoc* doc, MEAudioClipData* data, bool copy) : TVostWSObj("", doc, nullptr) {
  fClipData = copy ? new MEAudioClipData(data) : data;
  fClipData->Retain(this);
  if (copy) fClipData->Release(nullptr);
  AnnounceRouting();
  InvalidateTrackIndices();
}

MEAudioClip::MEAudioClip(const MEAudioChunk& chunk, long channels, MIProgressBarDlgManager* progress)
    : TVostWSObj("", dynamic_cast<TVostDoc*>(chunk.GetDoc()), nullptr) {
  auto* data = new MEAudioClipData(GetDoc(), MEAudioChunkList(chunk), channels, progress);
  fClipData = data;
  fClipData->Retain(this);
  fClipData->Release(nullptr);
  InvalidateTrackIndices();
}

namespace {

// Gives back the creator's reference of clip data that no clip took.
struct ClipDataCreatorRelease {
  void operator()(MEAudioClipData* data) const { data->Release(nullptr); }
};

}  // namespace

// Renders the objects into a new internal file and builds the clip on the result. The table entry
// and the file come first, then the render, then a chunk covering the whole file.
MEAudioClip::MEAudioClip(TVostDoc* doc, ZzArchPtrArray* objects, MIProgressBarDlgManager* progress)
    : TVostWSObj("", doc, nullptr) {
  SetVAORouting(MEVAORouting{0, true});
  // Held by a guard until the end: when a constructor throws, the class's destructor does not run,
  // so a reference already stored in fClipData would never be given back.
  std::unique_ptr<MEAudioClipData, ClipDataCreatorRelease> data(new MEAudioClipData(doc));
  MEAudioChunkFileManager* files = doc->GetAudioChunkFileManager();
  const MEAudioChunkFileIndex index = files->AllocateNewZeroRefMTGAChunkIndex();
  const std::string path = files->GetPath(index);
  // No path: the folder the document holds is gone, and the render has nowhere to go.
  if (path.empty()) throw new ZzGenericException(kVostProjectFolderLostMessage, __FILE__, __LINE__);
  // Noted before the render starts writing, so that a file left by a stop half-way is already
  // known as a render and is removed rather than set aside as a lost recording.
  VostNoteDocumentFileOrigin(doc, path, VostFileOrigin::kRender);
  try {
    MEVAORouting routing;
    MEAudioExportInMTGAFile(path.c_str(), objects, false, 0, 0, &routing, progress);
    SetVAORouting(routing);
    NotifyVAORoutingChange();
    // The length and channel count are read back from the finished file, and the chunk is made
    // from these.
    MECompoundAudioFile file;
    ThrowOnVostErr(file.OpenReadMTGA(path.c_str()));
    const long long frames = file.GetNbFrames();
    const long channels = file.GetNbChannels();
    file.Close();
    if (channels != (routing.bStereo ? 2 : 1))
      throw new ZzAudioClipImportException("Serious rendering problem", __FILE__, __LINE__);
    data->AdoptNewChunkList(MEAudioChunkList(MEAudioChunk(doc, index, 0, frames)));
    data->SetNbChannels(channels);
    data->ComputeMainPreview(progress);
  } catch (...) {
    // The clip data's chunk on the file goes first, then the file and its table entry.
    data.reset();
    doc->RemoveOwnFile(path);
    files->DiscardUnusedEntry(index);
    throw;
  }
  fClipData = data.release();
  fClipData->Retain(this);
  fClipData->Release(nullptr);
  InvalidateTrackIndices();
}

// The workspace object is complete once its part is read, so a damaged clip part must
// leave it forgetting the objects the read made: the handler deletes those.
MEAudioClip::MEAudioClip(VostArchiveHandler* handler) : TVostWSObj(handler) {
  MEAudioClipData* data = nullptr;
  try {
    data = ReadClipData(handler);
  } catch (...) {
    ForgetArchivedObjects();
    throw;
  }
  fClipData = data;
  fClipData->Retain(this);
  fClipData->GiveBackCreatorReference();
  InvalidateTrackIndices();
}

MEAudioClipData* MEAudioClip::ReadClipData(VostArchiveHandler* handler) const {
  VostArchivable* object = handler->ReadCPPObject();
  auto* data = dynamic_cast<MEAudioClipData*>(object);
  if (data == nullptr) handler->FailRead("the audio clip \"" + std::string(GetName()) + "\" has no clip data");
  // Chunks count their references in their own document's file table, so a clip and its data must
  // agree on the document.
  if (data->GetDoc() != GetDoc()) handler->FailRead("an audio clip and its clip data belong to different documents");
  return data;
}

MEAudioClip::~MEAudioClip() {
  if (fClipData != nullptr) fClipData->Release(this);
}

void MEAudioClip::ForgetArchivedObjects() {
  // With the pointer cleared, the destructor gives back no reference on data that the handler
  // deletes.
  fClipData = nullptr;
  TVostWSObj::ForgetArchivedObjects();
}

bool MEAudioClip::WriteToArchive(VostArchiveHandler* handler) const {
  return TVostWSObj::WriteToArchive(handler) && handler->WriteCPPObject(fClipData);
}

void MEAudioClip::AnnounceRouting() {
  SetVAORouting(MEVAORouting{0, fClipData->GetNbChannels() == 2});
}

// ---- what it holds ----

VostTime MEAudioClip::GetDuration() const { return fClipData == nullptr ? 0 : fClipData->GetDuration(); }

// The trims belong to the clip data, so clips sharing it share them too.
void MEAudioClip::SetStartTrim(VostTime trim) { fClipData->SetStartTrim(trim, true); }

void MEAudioClip::SetEndTrim(VostTime trim) { fClipData->SetEndTrim(trim, true); }

VostTime MEAudioClip::GetStartTrim() const { return fClipData->GetStartTrim(); }

VostTime MEAudioClip::GetEndTrim() const { return fClipData->GetEndTrim(); }

long MEAudioClip::GetAudioTrackForPlayer(unsigned long playerIndex) const {
  return playerIndex < kMEMaxAudioPlayers ? fTrackIndices[playerIndex] : -1;
}

void MEAudioClip::SetAudioTrackForPlayer(unsigned long playerIndex, long track) {
  if (playerIndex < kMEMaxAudioPlayers) fTrackIndices[playerIndex] = static_cast<int32_t>(track);
}

void MEAudioClip::InvalidateTrackIndices() { fTrackIndices.fill(-1); }

void MEAudioClip::SetOuttaHierarchy() {
  if (TVostDoc* doc = GetDoc()) {
    // The indices are reset under the document's write lock, so a thread holding the read lock
    // cannot see them half reset. The lock is let go before the base class goes on.
    ZzWriteLockGuard guard(*doc);
    InvalidateTrackIndices();
  } else {
    InvalidateTrackIndices();
  }
  TVostWSObj::SetOuttaHierarchy();
}

void MEAudioClip::_NotifyParentPosHasChanged() { InvalidateCachedTimeInfo(); }

// Both ends count as touching, and from must not lie after to. For a clip from 100 to 150, the
// range 150 to 200 answers true and 151 to 200 false; 50 to 100 answers true and 50 to 99 false.
bool MEAudioClip::ContainsAudioDuring(VostTime from, VostTime to, bool includeMuted) const {
  if (!includeMuted && IsMuted()) return false;
  const VostTime s = GetAbsoluteStartTime();
  const VostTime e = VostAddTimes(s, GetDuration());
  const bool openFrom = from == kVostUndefinedTime, openTo = to == kVostUndefinedTime;
  if (openFrom && openTo) return true;
  if (openFrom) return s <= to;
  if (openTo) return from <= e;
  if (from > s) return from <= e;
  return s <= to;
}

// One task per clip, even when the overview turns out to be made already;
// RecreateNonArchivedCachedData enters and leaves its sub-task in that case too, so the two stay
// in step.
void MEAudioClip::CountPostUnarchivingLengthyTasks(unsigned long* count) { ++*count; }

void MEAudioClip::RecreateNonArchivedCachedData(MIProgressBarDlgManager* progress) {
  if (progress != nullptr) progress->EnterSubTask();
  // Clips sharing one clip data share its overview, which no archive holds: the first of them
  // makes it, and the others find it made. Each making tells every owner, so making it once
  // per clip would cost clips × owners.
  if (fClipData->GetMainPreview() == nullptr) fClipData->ComputeMainPreviewOrSilence(progress);
  if (progress != nullptr) progress->LeaveSubTask();
}

void MEAudioClip::CheckAudioDataNeedsPreviewComputingRecursive() {
  if (fClipData->GetMainPreview() == nullptr) fClipData->ComputeMainPreviewOrSilence(nullptr);
}

// ---- slicing ----

VostTime MEAudioClip::ParentAbsoluteStart() const {
  return GetParent() == nullptr ? 0 : GetParent()->GetAbsoluteStartTime();
}

// Answers a parentless copy of the part of the clip within the range, or null when they share no
// frames; merely touching is not enough. The copy's start time is the gap between the start of the
// range and the clip. With the parent at 1000, the clip from 1200 to 1500 and a range of 1100 to
// 1300, the copy starts at 100 and holds the clip's first 100 frames.
TVostWSObj* MEAudioClip::GetSliceCopy(VostTime from, VostTime to, const char*, MIProgressBarDlgManager* progress) const {
  const VostTime s = GetAbsoluteStartTime();
  const VostTime duration = GetDuration();
  const VostTime e = VostAddTimes(s, duration);
  const bool openFrom = VostIsOpenStart(from), openTo = VostIsOpenEnd(to);
  if ((!openFrom && e <= from) || (!openTo && to <= s)) return nullptr;
  VostTime copyStart = 0;
  if (openFrom)
    copyStart = GetStartTime();
  else if (from < s)
    copyStart = s - std::max(from, ParentAbsoluteStart());
  // The range is narrowed to the clip only after copyStart is worked out, which needs the original
  // start.
  if (openFrom || from < s) from = s;
  if (openTo || to > e) to = e;
  const bool whole = from == s && to == e;
  if (from == to) return nullptr;
  VostTime rf = std::max<VostTime>(0, from - s), rt = std::min<VostTime>(duration, to - s);
  if (rf > rt) std::swap(rf, rt);
  if (rf == rt) return nullptr;
  MEAudioClipData* data = whole ? new MEAudioClipData(fClipData)
                                : new MEAudioClipData(fClipData->GetDoc(), fClipData->ExtractSlice(rf, rt - rf),
                                                      fClipData->GetNbChannels(), progress);
  // The constructor copies the data once more for the new clip, so the local data's creator
  // reference is given back right after.
  auto* copy = new MEAudioClip(GetDoc(), data, true);
  data->Release(nullptr);
  copy->SetMuted(IsMutedFlag());
  copy->SetNameCopy(GetName());
  copy->SetVAORouting(GetVAORouting());
  copy->__SetPos(TVostWSObjPos{nullptr, 0, copyStart, 0});
  // Without a parent the absolute start cannot be derived from the position, so it is set by hand.
  copy->_SetCachedAbsoluteStartTime(from);
  return copy;
}

VostTime MEAudioClip::InsertSlice(VostTime at, const TVostWSObj* source, MIProgressBarDlgManager* progress) {
  const auto* slice = dynamic_cast<const MEAudioClip*>(source);
  // A source that is not an audio clip inserts nothing, and the unchanged time tells the caller
  // so.
  if (slice == nullptr) return at;
  ZzSplitTask* task = nullptr;
  fClipData->InsertChunkList(slice->fClipData->GetTrimmedList(), at - GetAbsoluteStartTime(), &task);
  MERunSplitTask(task, progress);
  return at + slice->GetDuration();
}

// Removes a range of absolute time and closes the gap, for a clip that the range cuts as well as
// for one lying after it. True means the range covers the whole clip, which is then left untouched
// for the caller to deal with.
bool MEAudioClip::DeleteSlice(VostTime from, VostTime to, MIProgressBarDlgManager* progress) {
  const VostTime clipStart = GetAbsoluteStartTime();
  const VostTime clipEnd = VostAddTimes(clipStart, GetDuration());
  if (VostIsOpenStart(from)) from = clipStart;
  if (VostIsOpenEnd(to)) to = clipEnd;
  VostTime s = std::max(from, clipStart), e = std::min(to, clipEnd);
  // Kept apart because e may grow by the end trim below, while the moves need the end on the time
  // line.
  const VostTime sliceEnd = e;
  if (s == clipStart && e == clipEnd) return true;
  const bool reachesStart = s <= clipStart && clipStart < e;
  const bool reachesEnd = s < clipEnd && clipEnd <= e;
  VostTime newStart = clipStart;
  // A cut that reaches the clip's start takes the frames hidden by the start trim as well. With
  // the clip at 1000, a trim of 20 and a range of 950 to 1030, s and newStart both become 980, and
  // 50 frames go from position 0: 20 hidden and 30 heard.
  if (reachesStart) {
    const VostTime trim = GetStartTrim();
    s -= trim;
    newStart -= trim;
    SetStartTimeLocked(GetStartTime() - trim);
    fClipData->SetStartTrim(0, false);
  }
  if (reachesEnd) {
    e += GetEndTrim();
    fClipData->SetEndTrim(0, false);
  }
  ZzSplitTask* task = nullptr;
  if (s < e) fClipData->DeleteSlice(s - newStart, e - s, &task);
  // They differ when the range begins before the clip, or when a start trim was taken in above. A
  // clip that was cut now starts where the range began, but not before its parent. One lying after
  // the range moves back by the range's length, counted from the parent's start if the range
  // begins earlier: a clip at 500 goes to 400 when 100 to 200 is deleted.
  if (s != from) {
    const VostTime parentStart = ParentAbsoluteStart();
    if (clipStart < sliceEnd)
      SetStartTimeLocked(std::max<VostTime>(0, from - parentStart));
    else if (parentStart <= from)
      SetStartTimeLocked(GetStartTime() - (sliceEnd - from));
    else if (parentStart < sliceEnd)
      SetStartTimeLocked(GetStartTime() - (sliceEnd - parentStart));
    if (GetParent() != nullptr) GetParent()->_NotifyChildPosHasChanged();
    InvalidateCachedTimeInfo();
  }
  // Run last, once the position and the cached times are settled.
  MERunSplitTask(task, progress);
  return false;
}

// ---- undo ----

TVostWSObjMemento* MEAudioClip::GetMemento() const {
  auto* memento = new MEAudioClipMemento;
  _FillMemento(memento);
  return memento;
}

void MEAudioClip::_FillMemento(TVostWSObjMemento* memento) const {
  TVostWSObj::_FillMemento(memento);
  if (auto* clipMemento = dynamic_cast<MEAudioClipMemento*>(memento)) {
    // The memento owns its data memento, so one left from an earlier fill is deleted before it is
    // replaced.
    delete clipMemento->fDataMemento;
    clipMemento->fDataMemento = fClipData->CreateMemento();
  }
}

void MEAudioClip::SetMemento(TVostWSObjMemento* memento) {
  auto* clipMemento = dynamic_cast<MEAudioClipMemento*>(memento);
  // A memento without a clip data part restores only the workspace object's state and leaves the
  // audio as it is.
  if (clipMemento != nullptr && clipMemento->fDataMemento != nullptr) {
    ZzSplitTask* task = nullptr;
    fClipData->SetMemento(clipMemento->fDataMemento, &task);
    MIProgressBarDlgManager progress("Applying changes", false);
    MERunSplitTask(task, &progress);
  }
  TVostWSObj::SetMemento(memento);
}
