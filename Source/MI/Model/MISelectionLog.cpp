#include "Source/MI/Model/MISelectionLog.h"

#include <cinttypes>
#include <cstdio>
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
  std::vector<std::string> lines;
  lines.reserve(static_cast<size_t>(selection->count()) + 1);
  if (selection->type() == MIWSSelection::kTimeSliceType) {
    char heading[96];
    std::snprintf(heading, sizeof heading, "- Selection (slice) from %" PRId64 " to %" PRId64 " in",
                  selection->startTime(), selection->endxTime());
    lines.emplace_back(heading);
  } else {
    lines.emplace_back("- Selection (objects) : ");
  }
  for (const MISelectionEntry& e : selection->objArray())
    if (e.object)
      lines.push_back(ObjectLine(*e.object));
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
