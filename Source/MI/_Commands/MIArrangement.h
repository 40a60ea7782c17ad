#pragma once
// Chain, stack and align: the selected objects rearranged with one undoable composite of
// moves, each object staying in its own container. Chain puts them end to end in selection
// order, align left and align right give them the first object's start or end, stack piles
// them downward so that objects overlapping in time no longer overlap in height. Video
// transitions are never moved: they are dropped from the selection first, and with fewer
// than two objects left nothing runs and nothing reaches the undo stack. Main thread only.

#include <vector>

#include "Source/MI/Model/MIGeometry.h"
#include "Source/Vost/Archive/VostObjCArchivable.h"

class MICommandDispatchContext;
class MIMacroCommand;
class MIObject;
class MIWSSelection;

enum class MIArrangeKind { kChain, kStack, kAlignLeft, kAlignRight };

// The composite ("Chain", "Stack", "Align Left", "Align Right"), or null when the selection
// holds fewer than two objects that are not video transitions.
VostObjCPtr<MIMacroCommand> MIMakeArrangeCommand(MIArrangeKind kind, const MIWSSelection* selection);

// Logs the arrangement and the selection and runs its composite on the context; false when
// there was nothing to arrange.
bool MIArrange(MIArrangeKind kind, MICommandDispatchContext& context);

// The frame an object stacks with: its absolute frame, and for a container one that reaches
// up to the upper edge of its highest descendant (a container without children keeps its
// own frame).
MIRect MIStackingFrame(MIObject* object);
// The object whose stacking frame has the highest upper edge (the earlier on a tie); null
// for none.
MIObject* MIHighestObject(const std::vector<MIObject*>& objects);
// The frame moved down under the lowest of the placed frames that overlap it in time (and
// lie no higher than it); unchanged when none does.
MIRect MIStackRectUnderLowest(const MIRect& rect, const std::vector<MIRect>& placed);
