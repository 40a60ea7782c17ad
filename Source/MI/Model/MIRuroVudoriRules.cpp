/*
 * Converts between slider fractions and parameter values, cleans up typed numbers, and places the
 * pad's cursor. The functions share no state, so they can be called in any order.
 * ValueFromFraction and FractionFromValue are inverses that both ask LogLowerEnd whether a log
 * scale is possible, so they agree on the curve. In the same way SourceX and SourceY undo
 * CursorOriginForSources, all three measuring in the room the cursor leaves free.
 */
#include "Source/MI/Model/MIRuroVudoriRules.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace mi_rv {

namespace {

// The lower end of a log range: an end too close to zero stands for max x 0.0001. No
// value when the range cannot be mapped logarithmically.
std::optional<double> LogLowerEnd(double min, double max) {
  double m = min;
  // For 0 to 20000 the lower end becomes 2, since a log scale cannot start at zero.
  if (std::fabs(min) < std::fabs(max) * 0.0001) m = max * 0.0001;
  // Ends of opposite sign, a zero end or NaN fail the product test; equal ends would later divide
  // by log(1), which is zero.
  if (!(m * max > 0.0) || m == max) return std::nullopt;
  return m;
}

float Finite(double v, float fallback) {
  return std::isfinite(v) ? static_cast<float>(v) : fallback;
}

}  // namespace

float ValueFromFraction(float fraction, float min, float max, bool linear) {
  if (!std::isfinite(fraction)) fraction = 0.0f;
  if (min == max) return min;
  if (!linear) {
    if (const auto m = LogLowerEnd(min, max)) {
      // Equal fractions multiply by equal factors: from 2 to 20000, fraction 0.5 gives 2 x
      // 10000^0.5 = 200.
      return Finite(*m * std::pow(double(max) / *m, double(fraction)), min);
    }
  }
  return Finite(double(fraction) * max + (1.0 - double(fraction)) * min, min);
}

float FractionFromValue(float value, float min, float max, bool linear) {
  if (min == max || !std::isfinite(value)) return 0.0f;
  if (!linear) {
    if (const auto m = LogLowerEnd(min, max)) {
      const double ratio = double(value) / *m;
      // A value on the other side of zero has no place on a log scale: the low end.
      if (!(ratio > 0.0)) return 0.0f;
      // The inverse of the power above: 200 in that range gives log(100) / log(10000) = 0.5.
      return Finite(std::log(ratio) / std::log(double(max) / *m), 0.0f);
    }
  }
  return Finite((double(value) - min) / (double(max) - min), 0.0f);
}

float ClampValue(float typed, float min, float max) {
  return std::clamp(typed, std::min(min, max), std::max(min, max));
}

float ClampMin(float typed, float absMin, float absMax) {
  return std::clamp(typed, std::min(absMin, absMax), std::max(absMin, absMax));
}

float ClampMax(float typed, float absMin, float absMax) { return std::max(std::min(typed, absMax), absMin); }

std::optional<float> ParseTypedValue(std::string_view text) {
  // The copy supplies the terminating zero that strtod needs and a string_view may lack.
  std::string s(text);
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  const char* begin = s.c_str() + first;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(begin, &end);
  if (end == begin) return std::nullopt;
  while (*end == ' ' || *end == '\t') ++end;
  // Trailing blanks are allowed but other text is not, so "12 x" gives nothing. The magnitude
  // limit keeps the conversion to float in range.
  if (*end != '\0' || !std::isfinite(v) || std::fabs(v) > 3.4e38) return std::nullopt;
  return static_cast<float>(v);
}

int PresetItemForName(std::string_view name, const std::vector<std::string>& factoryTitles) {
  for (size_t k = 0; k < factoryTitles.size(); ++k) {
    if (factoryTitles[k] == name) return static_cast<int>(k);
  }
  return static_cast<int>(factoryTitles.size());
}

const char* LinkImageName(int source) {
  switch (source) {
    case 1: return "RVHorizontalSmall";
    case 2: return "RVVerticalSmall";
    case 3: return "RVPressureSmall";
    default: return "RVNoneSmall";
  }
}

PadPoint CursorOriginForClick(PadPoint p, const PadGeometry& pad) {
  p.x = std::clamp(p.x, 0.0, std::max(0.0, pad.width));
  p.y = std::clamp(p.y, 0.0, std::max(0.0, pad.height));
  PadPoint origin{p.x - pad.cursorWidth / 2.0, p.y - pad.cursorHeight / 2.0};
  // Taking the maximum last gives 0 when the cursor is wider than the pad. With a pad of 100 and a
  // cursor of 20, a click at 95 gives 85, then 80.
  origin.x = std::max(0.0, std::min(origin.x, pad.width - pad.cursorWidth));
  origin.y = std::max(0.0, std::min(origin.y, pad.height - pad.cursorHeight));
  return origin;
}

double SourceX(double originX, const PadGeometry& pad) {
  const double room = pad.width - pad.cursorWidth;
  return room > 0.0 ? std::clamp(originX / room, 0.0, 1.0) : 0.0;
}

double SourceY(double originY, const PadGeometry& pad) {
  const double room = pad.height - pad.cursorHeight;
  return room > 0.0 ? std::clamp(originY / room, 0.0, 1.0) : 0.0;
}

PadPoint CursorOriginForSources(double x, double y, const PadGeometry& pad) {
  const auto unit = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
  return {unit(x) * std::max(0.0, pad.width - pad.cursorWidth), unit(y) * std::max(0.0, pad.height - pad.cursorHeight)};
}

}  // namespace mi_rv
