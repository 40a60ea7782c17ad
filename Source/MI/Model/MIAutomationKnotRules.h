#pragma once
// The arithmetic of dragging one knot of an automation curve inside the automation area of
// a representation, and of drawing that area while the drag lasts. The area's left edge is
// curve time 0, its bottom edge value 0 and its top edge value 1; pixels are y-up.

#include <cstdint>
#include <vector>

#include "Source/MI/Model/MITimelineScale.h"

class cSpline;
class cSplineKnot;

struct MIKnotPlacement {
  VostTime time = 0;
  float value = 0.0f;
  bool operator==(const MIKnotPlacement&) const = default;
};

// The point moved onto the nearest edge when outside the rectangle.
MIPixelPoint MIClampPointIntoRect(MIPixelPoint p, const MIPixelRect& r);
// The knot's time and value for a pointer at `p`: clamped into the area, the value the
// height fraction (0 in an area without height), the time that of the pixels from the left edge.
MIKnotPlacement MIKnotPlacementAt(MIPixelPoint p, const MIPixelRect& area, const MITimelineScale& scale);

struct MICurveSegment {
  MIPixelPoint from;
  MIPixelPoint to;
};

// The curve as one segment per pixel column of the area, from curve time 0 to the time of
// the area's right edge. The number of columns is bounded by the area's width, whatever
// the zoom, so a curve is never walked in steps of no time.
std::vector<MICurveSegment> MIAutomationCurveSegments(const cSpline& spline, const MIPixelRect& area,
                                                      const MITimelineScale& scale);
// The 6 x 6 square centred on a knot.
MIPixelRect MIAutomationKnotSquare(const cSplineKnot& knot, const MIPixelRect& area, const MITimelineScale& scale);
