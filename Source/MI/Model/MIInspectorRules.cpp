/*
 * Turns a timeline selection into the palette's field values and into a text dump of audio clip
 * data. Both functions reach the selected objects through WSObject(), check it for null and keep
 * no state between calls. The values take one of three shapes: a title alone, the times of one
 * object, or a summary over several objects.
 */
#include "Source/MI/Model/MIInspectorRules.h"

#include <cstdio>
#include <limits>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/Vost/TVostWSObj.h"
#include "Source/Vost/_ME/MEAudioChunkList.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Source/Vost/_ME/MEAudioClipData.h"

namespace {

// Leaves the slice fields blank unless the selection is a time slice. The duration is the plain
// difference: 100 to 350 gives 250.
void SetSlice(MIInspectorValues& v, const MIWSSelection& selection) {
  if (selection.type() != MIWSSelection::kTimeSliceType) return;
  v.sliceStart = selection.startTime();
  v.sliceEnd = selection.endxTime();
  v.sliceDuration = selection.endxTime() - selection.startTime();
}

bool IsSolo(const TVostWSObj& object) { return object.IsTheVideoSolo() || object.IsTheAudioSolo(); }

// Text beyond 511 characters is cut, because snprintf keeps the last byte of the buffer for the
// ending zero. Callers cast 64-bit times to long long, since %lld needs exactly that type and
// int64_t may be a different one.
std::string Format(const char* format, auto... args) {
  char line[512];
  std::snprintf(line, sizeof line, format, args...);
  return line;
}

// The doc pointer is printed as an address and not dereferenced; it shows whether two chunks refer
// to the same document.
void AppendChunks(std::string& out, const MEAudioChunkList& list) {
  for (long i = 0; i < list.GetNbChunks(); ++i) {
    const MEAudioChunk& chunk = list.GetChunk(i);
    out += Format("    chunk %ld = (index = %ld startInFile = %lld duration = %lld doc = %p)\n", i,
                  static_cast<long>(chunk.GetFileIndex()), static_cast<long long>(chunk.GetStart()),
                  static_cast<long long>(chunk.GetDuration()), static_cast<const void*>(chunk.GetDoc()));
  }
}

} // namespace

MIInspectorValues MIComputeInspectorValues(const MIWSSelection* selection) {
  MIInspectorValues v;
  if (selection == nullptr) {
    v.title = "No document";
    return v;
  }
  const long count = selection->count();
  if (count == 0) {
    v.title = "Empty selection";
    return v;
  }
  if (count == 1) {
    const MIObject* object = selection->objectAtIndex(0).object.get();
    const TVostWSObj* ws = object != nullptr ? object->WSObject() : nullptr;
    // An entry with no object behind it reads as an empty selection, not as an element with blank
    // times.
    if (ws == nullptr) {
      v.title = "Empty selection";
      return v;
    }
    v.title = std::string("Selected element: ") + ws->GetName();
    const VostTime duration = ws->GetDuration();
    v.relativeStart = ws->GetStartTime();
    v.relativeEnd = *v.relativeStart + duration;
    v.absoluteStart = ws->GetAbsoluteStartTime();
    v.absoluteEnd = *v.absoluteStart + duration;
    v.duration = duration;
    v.mute = object->isMuted() ? kMICheckOn : kMICheckOff;
    v.solo = IsSolo(*ws) ? kMICheckOn : kMICheckOff;
    SetSlice(v, *selection);
    return v;
  }
  v.title = Format("%d elements selected", static_cast<int>(count));
  // These starting values reach the result only if at least one object was counted.
  VostTime earliest = std::numeric_limits<VostTime>::max();
  VostTime latest = std::numeric_limits<VostTime>::min() + 2;
  long muted = 0;
  // Counts only entries that have a WSObject. The mute state is compared with this number, not
  // with count, so an entry without one cannot turn "all muted" into mixed.
  long objects = 0;
  bool anySolo = false;
  for (const MISelectionEntry& entry : selection->objArray()) {
    const MIObject* object = entry.object.get();
    const TVostWSObj* ws = object != nullptr ? object->WSObject() : nullptr;
    if (ws == nullptr) continue;
    ++objects;
    const VostTime start = ws->GetAbsoluteStartTime();
    const VostTime end = start + ws->GetDuration();
    if (start < earliest) earliest = start;
    if (end > latest) latest = end;
    if (object->isMuted()) ++muted;
    if (IsSolo(*ws)) anySolo = true;
  }
  // The duration spans from the earliest start to the latest end, gaps included: objects at 100 to
  // 200 and 500 to 600 give 500.
  if (objects > 0) {
    v.absoluteStart = earliest;
    v.absoluteEnd = latest;
    v.duration = latest - earliest;
  }
  // Testing for zero first makes a selection without usable objects show off, although muted then
  // also equals objects. Two muted out of three give mixed.
  v.mute = muted == 0 ? kMICheckOff : (muted == objects ? kMICheckOn : kMICheckMixed);
  v.solo = anySolo ? kMICheckMixed : kMICheckOff;
  SetSlice(v, *selection);
  return v;
}

std::string MIAudioClipDump(const MIWSSelection& selection, size_t limit) {
  if (selection.count() == 0) return "Selection is empty.";
  std::string out;
  long index = 0;
  for (const MISelectionEntry& entry : selection.objArray()) {
    // Marks where this object's text begins, so that all of it can be taken back if it crosses the
    // limit.
    const size_t before = out.size();
    const TVostWSObj* ws = entry.object.get() != nullptr ? entry.object->WSObject() : nullptr;
    out += Format("object %ld is %s", index, ws != nullptr ? ws->GetName() : "");
    // A dynamic_cast of null gives null, so an entry without an object, another kind of object and
    // a clip without data all take the "not an audio clip" branch.
    const auto* clip = dynamic_cast<const MEAudioClip*>(ws);
    const MEAudioClipData* data = clip != nullptr ? clip->GetClipData() : nullptr;
    if (data != nullptr) {
      out += "\n";
      out += Format("  wsobj->GetDuration() = %lld\n", static_cast<long long>(clip->GetDuration()));
      out += Format("  wsobj->GetStartTrim() = %lld\n", static_cast<long long>(clip->GetStartTrim()));
      out += Format("  wsobj->GetEndTrim() = %lld\n", static_cast<long long>(clip->GetEndTrim()));
      out += Format("  data->GetDuration() = %lld\n", static_cast<long long>(data->GetDuration()));
      const MEAudioChunkList& full = data->GetFullList();
      out += Format("  preTrimChunkList.GetDuration() = %lld\n", static_cast<long long>(full.GetDuration()));
      out += Format("  preTrimChunkList.GetNbChunks() = %ld\n", full.GetNbChunks());
      AppendChunks(out, full);
      const MEAudioChunkList& trimmed = data->GetTrimmedList();
      out += Format("  trimmedChunkList.GetDuration() = %lld\n", static_cast<long long>(trimmed.GetDuration()));
      out += Format("  trimmedChunkList.GetNbChunks() = %ld\n", trimmed.GetNbChunks());
      AppendChunks(out, trimmed);
    } else {
      out += " (not an audio clip)\n";
    }
    if (out.size() > limit) {
      // The whole object's lines go, so the text never ends in the middle of one.
      out.resize(before);
      // The object just removed is counted as not shown: with 5 selected and the limit crossed at
      // index 2, the line reports 3.
      out += Format("(%ld more objects not shown)\n", selection.count() - index);
      break;
    }
    ++index;
  }
  return out;
}
