#include "Source/MI/Model/MITimelineGrid.h"

#include <algorithm>
#include <cmath>

double MIHorizontalGridUnit(int32_t spacing, MITime zero) {
  zero.setDoubleTime(0.0);
  switch (spacing) {
    case 2:
      zero.setSeconds(10);
      break;
    case 3:
      zero.setSeconds(30);
      break;
    case 4:
      zero.setMinutes(1);
      break;
    case 5:
      zero.setMinutes(2);
      break;
    default:
      zero.setSeconds(1);
      break;
  }
  return zero.getDoubleTime();
}

MIVPos MIGridVSpacing(int32_t index) {
  static constexpr MIVPos kSpacings[4] = {27, 55, 110, 100};
  return kSpacings[std::clamp(index, 0, 3)];
}

std::optional<double> MIGridTimeUnit(double unitFrames, const MITimelineScale& scale) {
  if (!std::isfinite(unitFrames) || !(unitFrames > 0.0))
    return std::nullopt;
  double unit = unitFrames;
  double width = scale.doubleTimeToPixel(unit);
  // Sixty-four doublings reach any width a finite scale can give.
  for (int i = 0; i < 64 && width < 10.0; ++i) {
    unit *= 2.0;
    width *= 2.0;
  }
  if (!(width >= 10.0) || !std::isfinite(unit))
    return std::nullopt;
  return unit;
}

std::vector<double> MIGridTimeLines(double t0, double t1, double unit, size_t maxLines) {
  std::vector<double> lines;
  if (!(unit > 0.0) || !std::isfinite(unit) || !std::isfinite(t0) || !std::isfinite(t1))
    return lines;
  // Truncation: a view that starts at time zero (its grown rectangle a pixel left of it)
  // draws no line at zero, only from one unit on.
  for (double t = (std::trunc(t0 / unit) + 1.0) * unit; t < t1 && lines.size() < maxLines; t += unit)
    lines.push_back(t);
  return lines;
}

std::vector<MIVPos> MIGridVPosLines(MIVPos bottom, MIVPos top, MIVPos spacing, size_t maxLines) {
  std::vector<MIVPos> lines;
  if (spacing <= 0)
    return lines;
  const int64_t s = spacing;
  // Integer division (toward zero): a view whose bottom is position zero draws no line there.
  const int64_t q = static_cast<int64_t>(bottom) / s;
  for (int64_t v = (q + 1) * s; v < top && lines.size() < maxLines; v += s)
    lines.push_back(static_cast<MIVPos>(v));
  return lines;
}

