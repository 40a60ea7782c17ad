#pragma once
// The edit trackers of the timeline view, and what they share: the tracker a press asks for
// is made here, and each tracker reaches the window (commands, transport, selection) through
// the view's host.

#include <memory>
#include <vector>

#include "Source/MI/Model/MIGeometry.h"
#include "Source/MI/Model/MIPressDecision.h"
#include "Source/MI/Model/MITimelineScale.h"

class MIMouseTracker;
class MIObject;
class MIObjectRep;
class MITopLevelContainerRep;

// The tracker of an edit kind (move, resize, slice, trim, time stretch); null for the kinds
// made elsewhere.
std::unique_ptr<MIMouseTracker> MIMakeEditTracker(MITrackerKind kind, MITopLevelContainerRep* view, MIPixelPoint p,
                                                  uint32_t modifiers);

// The selected objects of the view's window, in selection order, that this view shows.
std::vector<MIObjectRep*> MISelectedRepresentations(const MITopLevelContainerRep* view);

// The two 3-pixel columns of the ruler at a feedback rectangle's edges are redrawn.
void MIRulerGuidesNeedDisplay(const MITopLevelContainerRep* view, const MIPixelRect& r);
