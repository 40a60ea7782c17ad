/*
 * Converts between pixels and curve coordinates in both directions: a pointer becomes a knot's
 * time and value, while a curve or knot becomes segments or a square to draw. The time scale is
 * applied relative to the area's left edge, and values are fractions of its height.
 */
#include "Source/MI/Model/MIAutomationKnotRules.h"

#include <algorithm>
#include <cmath>

#include "Source/Vost/cSpline.h"

namespace {

constexpr double kKnotSquare = 6.0;

}  // namespace

MIPixelPoint MIClampPointIntoRect(MIPixelPoint p, const MIPixelRect& r) {
  if (p.x < r.x)
    p.x = r.x;
  else if (p.x > r.maxX())
    p.x = r.maxX();
  if (p.y < r.y)
    p.y = r.y;
  else if (p.y > r.maxY())
    p.y = r.maxY();
  return p;
}

MIKnotPlacement MIKnotPlacementAt(MIPixelPoint p, const MIPixelRect& area, const MITimelineScale& scale) {
  const MIPixelPoint q = MIClampPointIntoRect(p, area);
  const float value = area.height > 0.0 ? static_cast<float>((q.y - area.y) / area.height) : 0.0f;
  return {scale.pixelToTime(q.x - area.x), value};
}

std::vector<MICurveSegment> MIAutomationCurveSegments(const cSpline& spline, const MIPixelRect& area,
                                                      const MITimelineScale& scale) {
  std::vector<MICurveSegment> segments;
  // Written as a negation so that NaN is refused too; an infinite width would make the cast to a
  // column count undefined.
  if (!(area.width >= 0.0) || !std::isfinite(area.width))
    return segments;
  const VostTime step = scale.pixelToTime(1.0);
  const VostTime range = scale.pixelToTime(area.maxX()) - scale.pixelToTime(area.x);
  // One column per pixel of the area at most, however the step and range come out.
  const int64_t columns = static_cast<int64_t>(std::floor(area.width)) + 1;
  bool flag = false;
  double previous = spline.splineValue(0, flag);
  for (int64_t k = 0; k < columns; ++k) {
    const VostTime t = k * step;
    // Ends the walk at the right edge's time. If one pixel converts to a step of 0, t stays 0 and
    // the column count ends the loop instead.
    if (t > range)
      break;
    const double value = spline.splineValue(t, flag);
    // The first segment is flat, as previous already holds the value at time 0, and it begins one
    // pixel left of the area.
    segments.push_back({{area.x + static_cast<double>(k) - 1.0, area.y + previous * area.height},
                        {area.x + static_cast<double>(k), area.y + value * area.height}});
    previous = value;
  }
  return segments;
}

MIPixelRect MIAutomationKnotSquare(const cSplineKnot& knot, const MIPixelRect& area, const MITimelineScale& scale) {
  const double x = area.x + scale.timeToPixel(knot.time());
  const double y = area.y + static_cast<double>(knot.value()) * area.height;
  return {x - kKnotSquare / 2.0, y - kKnotSquare / 2.0, kKnotSquare, kKnotSquare};
}
