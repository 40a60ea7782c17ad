#pragma once
// The user-command log lines that say what a command applies to, and the virtual output a
// selection is routed to (where a new enclosing container or processor is routed).

#include "Source/Vost/_ME/MEVAORouting.h"

class MIObject;
class MIWSSelection;

// "- no selection", or the kind line followed by one PrintObject line per entry.
void PrintSelection(const MIWSSelection* selection);
// "-- <name> (<type word>)".
void PrintObject(const MIObject* object);
// The word of the log for a workspace type code.
const char* MITypeWordForLog(int32_t type);
// The lowest stereo output among the outermost selected objects, else the lowest mono one,
// else stereo output 0.
MEVAORouting MIGetSelectionVAORouting(const MIWSSelection* selection);
