#pragma once
// Two trackers of the timeline that nothing in the interface starts yet (the Debug menu and
// the tests drive them): choosing a time slice inside one audio clip, and dragging one knot
// of an automation curve inside a representation's automation area while drawing the
// curve. Neither builds a command: the selection, or the curve itself, changes directly.

#include <cstdint>

#include "Source/MI/Model/MIGeometry.h"
#include "Source/MI/Timeline/MIMouseTracker.h"

class cSpline;
class cSplineKnot;
class MIObjectRep;

// Drags a time slice inside one clip: the press empties the selection and starts a slice
// of that clip at the pointer's time; moves set its end.
class MIAudioClipFrameSelectorTracker final : public MIMouseTracker {
public:
  MIAudioClipFrameSelectorTracker(MIObjectRep* rep, MITopLevelContainerRep* view, MIPixelPoint start,
                                  uint32_t modifiers);
  void start(MIPixelPoint p, uint32_t modifiers) override;
  void moved(MIPixelPoint p, uint32_t modifiers) override;

private:
  MIObjectRep* fObjRep;
};

// Drags a knot of a curve (neither owned) shown in the automation area `boundRect` of a
// representation, in timeline pixels: its left edge is curve time 0, its bottom edge value
// 0 and its top edge value 1.
class MIMoveAutomationKnotTracker final : public MIMouseTracker {
public:
  using MIMouseTracker::MIMouseTracker;
  void setSpline(cSpline* spline, cSplineKnot* knot, MIObjectRep* obj, const MIPixelRect& boundRect);
  void moved(MIPixelPoint p, uint32_t modifiers) override;
  void stop(MIPixelPoint p, uint32_t modifiers) override;
  void draw(MITimelinePainter& painter, const MIPixelRect& dirty) override;
  VostTime objMinX() const { return fObjMinX; }

private:
  cSpline* fTheSpline = nullptr;
  cSplineKnot* fTheKnot = nullptr;
  MIObjectRep* fInObj = nullptr;
  MIPixelRect fBoundRect;
  VostTime fObjMinX = 0;
};
