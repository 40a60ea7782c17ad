#pragma once
// The user-command log lines that say what a command applies to, and the virtual output a
// selection is routed to (where a new enclosing container or processor is routed).

#include <cstddef>
#include <cstdint>

#include "Source/Vost/_ME/MEVAORouting.h"

class MIObject;
class MIWSSelection;

// How many objects of a selection PrintSelection names one by one.
inline constexpr size_t kMILoggedSelectionObjects = 100;

// "- no selection", or the kind line followed by one PrintObject line per entry, for the
// first kMILoggedSelectionObjects entries; the entries past those are counted by kind in
// one line, so that a selection of a hundred thousand objects costs the log a few lines.
void PrintSelection(const MIWSSelection* selection);
// "-- <name> (<type word>)".
void PrintObject(const MIObject* object);
// The word of the log for a workspace type code.
const char* MITypeWordForLog(int32_t type);
// The lowest stereo output among the outermost selected objects, else the lowest mono one,
// else stereo output 0.
MEVAORouting MIGetSelectionVAORouting(const MIWSSelection* selection);
