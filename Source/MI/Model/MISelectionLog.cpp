#include "Source/MI/Model/MISelectionLog.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostWSObj.h"
#include "Zz/ZzLocker.h"
#include "Zz/ZzUserCommandLog.h"

const char* MITypeWordForLog(int32_t type) {
  switch (type) {
    case kMITypeGroup: return "group";
    case kMITypeAudioProcessor: return "audio proc";
    case kMITypeTLC: return "tlc";
    case kMITypeAudioClip: return "audio clip";
    case kMITypeVideoClip: return "video clip";
    case kMITypeVideoEffect: return "video effect";
    case kMITypeTransition: return "video transition";
    case kMITypeTextClip: return "text clip";
    case kMITypeMIDIClip: return "midi clip";
    default: return "unknown type";
  }
}

namespace {

// "-- <name> (<kind>)". The log shows control characters of the name as "?", so a name
// cannot forge a line.
std::string ObjectLine(const MIObject& object) {
  const TVostWSObj* ws = object.WSObject();
  std::string name;
  if (ws != nullptr) {
    TVostDoc* doc = ws->GetDoc();
    if (doc != nullptr)
      doc->LockRead();
    name = ws->GetName();
    if (doc != nullptr)
      doc->UnlockRead();
  }
  return "-- " + name + " (" + MITypeWordForLog(object.getType()) + ")";
}

// "- and <n> more objects (<count> <kind>, ...)": the objects past the named ones, counted by
// kind in the order of the kind codes. It starts with a single dash, so that nothing reading
// the "-- " lines takes it for an object.
std::string OthersLine(const std::map<int32_t, long>& countsByType) {
  long total = 0;
  std::string kinds;
  for (const auto& [type, count] : countsByType) {
    total += count;
    kinds += (kinds.empty() ? "" : ", ") + std::to_string(count) + " " + MITypeWordForLog(type);
  }
  return "- and " + std::to_string(total) + " more objects (" + kinds + ")";
}

}  // namespace

void PrintObject(const MIObject* object) {
  if (object != nullptr)
    LogUserCommand(ObjectLine(*object).c_str());
}

void PrintSelection(const MIWSSelection* selection) {
  if (selection == nullptr || selection->count() == 0) {
    LogUserCommand("- no selection");
    return;
  }
  // One block for the whole selection: a selection of many objects is one write to the log.
  const std::vector<MISelectionEntry>& entries = selection->objArray();
  std::vector<std::string> lines;
  lines.reserve(std::min(entries.size(), kMILoggedSelectionObjects) + 2);
  if (selection->type() == MIWSSelection::kTimeSliceType) {
    char heading[96];
    std::snprintf(heading, sizeof heading, "- Selection (slice) from %" PRId64 " to %" PRId64 " in",
                  selection->startTime(), selection->endxTime());
    lines.emplace_back(heading);
  } else {
    lines.emplace_back("- Selection (objects) : ");
  }
  size_t named = 0;
  std::map<int32_t, long> others;
  for (const MISelectionEntry& e : entries) {
    if (!e.object)
      continue;
    if (named < kMILoggedSelectionObjects) {
      lines.push_back(ObjectLine(*e.object));
      ++named;
    } else {
      ++others[e.object->getType()];
    }
  }
  if (!others.empty())
    lines.push_back(OthersLine(others));
  LogUserCommands(lines);
}

MEVAORouting MIGetSelectionVAORouting(const MIWSSelection* selection) {
  std::optional<int32_t> stereo;
  std::optional<int32_t> mono;
  if (selection != nullptr) {
    for (const MISelectionEntry& e : selection->putRepsInArrayAndRemoveDescendants()) {
      const TVostWSObj* ws = e.object->WSObject();
      if (ws == nullptr)
        continue;
      const MEVAORouting routing = ws->GetVAORouting();
      std::optional<int32_t>& lowest = routing.bStereo ? stereo : mono;
      if (!lowest || routing.index < *lowest)
        lowest = routing.index;
    }
  }
  MEVAORouting result;
  if (stereo) {
    result.index = *stereo;
    result.bStereo = true;
  } else if (mono) {
    result.index = *mono;
    result.bStereo = false;
  } else {
    result.index = 0;
    result.bStereo = true;
  }
  return result;
}
