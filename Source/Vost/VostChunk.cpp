/*
 * Cuts, stretches and archives pieces of media, keeping source time in proportion to timeline
 * time. The slicing operations are all built on ExtractSlice, which scales the source range to the
 * part asked for. Each chunk holds one counted use of its file, which copying adds to, moving
 * hands over and destruction gives back.
 */
#include "Source/Vost/VostChunk.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/VostVideoDocumentServices.h"

namespace {

// a * b / c truncated toward zero, held within 64 bits; 0 for c == 0.
VostTime ScaleTime(VostTime a, VostTime b, VostTime c) {
  if (c == 0)
    return 0;
  // The first operand is widened before the multiplication, since the product of two 64-bit times
  // can overflow 64 bits even when the quotient fits.
  const __int128 q = static_cast<__int128>(a) * b / c;
  if (q > std::numeric_limits<int64_t>::max())
    return std::numeric_limits<int64_t>::max();
  if (q < std::numeric_limits<int64_t>::min())
    return std::numeric_limits<int64_t>::min();
  return static_cast<VostTime>(q);
}

}  // namespace

VostChunk::VostChunk(VostChunkFile* file, VostTime sourceStart, VostTime length)
    : fDataFileRef(file), fSourceStart(sourceStart), fSourceDuration(length), fDuration(length) {
  if (fDataFileRef)
    fDataFileRef->AddRef();
}

VostChunk::VostChunk(const VostChunk& other)
    : fDataFileRef(other.fDataFileRef),
      fSourceStart(other.fSourceStart),
      fSourceDuration(other.fSourceDuration),
      fDuration(other.fDuration) {
  if (fDataFileRef)
    fDataFileRef->AddRef();
}

// The moved-from chunk is left without a file, so its destructor releases nothing.
VostChunk::VostChunk(VostChunk&& other) noexcept
    : fDataFileRef(std::exchange(other.fDataFileRef, nullptr)),
      fSourceStart(other.fSourceStart),
      fSourceDuration(other.fSourceDuration),
      fDuration(other.fDuration) {}

VostChunk& VostChunk::operator=(const VostChunk& other) {
  if (this == &other)
    return *this;
  // The new use is taken before the old one is released, so that two chunks sharing one file do
  // not give it up in between.
  if (other.fDataFileRef)
    other.fDataFileRef->AddRef();
  if (fDataFileRef)
    fDataFileRef->Release();
  fDataFileRef = other.fDataFileRef;
  fSourceStart = other.fSourceStart;
  fSourceDuration = other.fSourceDuration;
  fDuration = other.fDuration;
  return *this;
}

VostChunk& VostChunk::operator=(VostChunk&& other) noexcept {
  if (this == &other)
    return *this;
  if (fDataFileRef)
    fDataFileRef->Release();
  fDataFileRef = std::exchange(other.fDataFileRef, nullptr);
  fSourceStart = other.fSourceStart;
  fSourceDuration = other.fSourceDuration;
  fDuration = other.fDuration;
  return *this;
}

VostChunk::~VostChunk() {
  if (fDataFileRef)
    fDataFileRef->Release();
}

bool VostChunk::operator==(const VostChunk& other) const {
  return fDataFileRef == other.fDataFileRef && fSourceStart == other.fSourceStart &&
         fSourceDuration == other.fSourceDuration && fDuration == other.fDuration;
}

// Brings both times into the piece but does not order them: a from greater than to can stay so,
// and callers compare them afterwards.
void VostChunk::Clamp(VostTime& from, VostTime& to) const {
  from = std::max<VostTime>(from, 0);
  to = std::min(to, fDuration);
  to = std::max<VostTime>(to, 0);
  from = std::min(from, fDuration);
}

int VostChunk::ExtractSlice(VostChunk* out, VostTime from, VostTime to) const {
  Clamp(from, to);
  if (from >= to)
    return 0;
  *out = *this;
  // With source start 1000, source duration 200 and duration 100, the slice from 25 to 75 lasts
  // 50, takes 200 * 50 / 100 = 100 of source and starts at 1000 + 200 * 25 / 100 = 1050.
  out->fDuration = to - from;
  out->fSourceDuration = ScaleTime(fSourceDuration, to - from, fDuration);
  out->fSourceStart = VostAddTimes(fSourceStart, ScaleTime(fSourceDuration, from, fDuration));
  return 1;
}

int VostChunk::Split(VostChunk* out, VostTime at) const {
  // An empty first part writes nothing, so the second then lands in slot 0. The output must not be
  // this chunk itself, as the first slice would overwrite the times the second is computed from.
  int n = ExtractSlice(out, 0, at);
  n += ExtractSlice(out + n, at, fDuration);
  return n;
}

int VostChunk::DeleteSlice(VostChunk* out, VostTime from, VostTime to) const {
  int n = ExtractSlice(out, 0, from);
  n += ExtractSlice(out + n, to, fDuration);
  return n;
}

int VostChunk::TimeStretch(VostChunk* out, VostTime from, VostTime to, VostTime newTo) const {
  Clamp(from, to);
  if (from == to)
    return 0;
  int n = ExtractSlice(out, 0, from);
  const int middle = ExtractSlice(out + n, from, to);
  // Only the timeline duration changes, so the same source plays at another speed: stretching 20
  // to 60 with newTo 100 makes those 40 units last 80. Without a middle piece this slot belongs to
  // the next slice and is left alone.
  if (middle)
    out[n].fDuration = newTo - from;
  n += middle;
  n += ExtractSlice(out + n, to, fDuration);
  return n;
}

void VostChunk::HasMoved(VostTime pos) {
  if (!fDataFileRef || !fDataFileRef->GetDoc())
    return;
  // The end is rounded rather than the length: at 1000 with duration 500, an end rounded from 1500
  // to 1520 gives duration 520. The source duration stays, so the speed shifts slightly.
  VostTime end = VostAddTimes(pos, fDuration);
  fDataFileRef->GetDoc()->RoundVostTimeToNearestVideoFrame(end);
  fDuration = end - pos;
}

VostTime VostChunk::GetSourceTimeAt(VostTime t) const {
  // The offset is not clamped, so a time outside the piece gives a source time outside its range.
  return VostAddTimes(fSourceStart, ScaleTime(t, fSourceDuration, fDuration));
}

void VostChunk::WriteFields(VostArchiveHandler* handler) const {
  const VostArchivable* file = fDataFileRef ? fDataFileRef->GetArchivable() : nullptr;
  handler->NoteWrittenFileRefUse(file);
  handler->WriteCPPObject(file);
  handler->WriteVostTime(fSourceStart);
  // The duration goes before the source duration, unlike the member order; ReadFields relies on
  // this.
  handler->WriteVostTime(fDuration);
  handler->WriteVostTime(fSourceDuration);
}

void VostChunk::ReadFields(VostArchiveHandler* handler) {
  VostChunkFile* file = VostChunkFile::FromArchivable(handler->ReadCPPObject());
  if (!file)
    handler->FailRead("a video chunk without a movie file reference");
  file->AddRef();
  if (fDataFileRef)
    fDataFileRef->Release();
  fDataFileRef = file;
  fSourceStart = handler->ReadVostTime();
  fDuration = handler->ReadVostTime();
  fSourceDuration = handler->ReadVostTime();
}

QTImage TVideoChunk::GetPict(VostTime t) const {
  if (!fDataFileRef || !fDataFileRef->GetDoc() || !fDataFileRef->GetDoc()->GetMasterMovie())
    return {};
  return fDataFileRef->GetDoc()->GetMasterMovie()->GetOriginalPict(fDataFileRef, GetSourceTimeAt(t));
}
