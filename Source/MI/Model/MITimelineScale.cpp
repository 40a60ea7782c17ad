/*
 * Converts between timeline units and pixels through two zoom tables, and holds the scrolling
 * arithmetic built on pixels. A MITimelineScale stores only two table indexes; each conversion
 * looks up the zoom value and passes it to MIUnitsToPixels or MIPixelsToUnits. Conversions back to
 * whole units go through MITruncateTowardZero, which absorbs rounding error. The scroll functions
 * keep no state, while MIScrollBarMapping fixes its step and maximum once, at construction.
 */
#include "Source/MI/Model/MITimelineScale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// Twenty powers of two with four multiples each give 80 values; leaving out 320 (5 << 6) and
// adding the last four gives 83, exactly kMINbHZoomIndices. The values fall strictly, so a higher
// index is a closer view.
constexpr std::array<int32_t, kMINbHZoomIndices> MakeHZoomTable() {
  std::array<int32_t, kMINbHZoomIndices> table{};
  size_t i = 0;
  for (int k = 19; k >= 0; --k)
    for (int32_t m : {8, 7, 6, 5}) {
      const int32_t v = m << k;
      if (v != 320)
        table[i++] = v;
    }
  for (int32_t v : {4, 3, 2, 1})
    table[i++] = v;
  return table;
}

constexpr std::array<int32_t, kMINbHZoomIndices> kHZoomTable = MakeHZoomTable();
constexpr std::array<int32_t, kMINbVZoomIndices> kVZoomTable{3, 2, 1, -2, -5};

// Entry 44 is 8 << 8, after eleven full groups of four. Entries 52 and 82 lie on either side of
// the omitted 320, so a change to the gap or the order stops the build.
static_assert(kHZoomTable[0] == 4194304 && kHZoomTable[44] == 2048 && kHZoomTable[52] == 512 &&
              kHZoomTable[82] == 1);

// Neither table may contain 0, which would divide by zero here. An entry of -5 gives 0.2 units per
// pixel.
double PerPixel(int32_t v) { return v > 0 ? static_cast<double>(v) : 1.0 / static_cast<double>(-v); }

}  // namespace

// Units to pixels: divide by a positive value, multiply by the pixels per unit otherwise.
double MIUnitsToPixels(double units, int32_t v) {
  // At 2048, 4096 frames are 2 pixels; at -5, 10 positions are 50 pixels.
  return v > 0 ? units / static_cast<double>(v) : units * static_cast<double>(-v);
}

double MIPixelsToUnits(double pixels, int32_t v) {
  return v > 0 ? pixels * static_cast<double>(v) : pixels / static_cast<double>(-v);
}

int32_t MIHZoomPNValue(uint32_t index) {
  // The MITimelineScale constructor stores its indexes unchecked, so this fallback is what keeps
  // the table access in bounds.
  return kHZoomTable[index < kMINbHZoomIndices ? index : kMIDefaultHZoomIndex];
}

int32_t MIVZoomPNValue(uint32_t index) {
  return kVZoomTable[index < kMINbVZoomIndices ? index : kMIDefaultVZoomIndex];
}

double MIFramesPerPixel(uint32_t hIndex) { return PerPixel(MIHZoomPNValue(hIndex)); }
double MIVPosPerPixel(uint32_t vIndex) { return PerPixel(MIVZoomPNValue(vIndex)); }

uint32_t MIClampHZoomIndex(int64_t index) {
  // The signed 64-bit parameter lets a negative index be recognised before narrowing. The result
  // is the default, not the nearest end: both -1 and 83 become 44.
  return index >= 0 && index < kMINbHZoomIndices ? static_cast<uint32_t>(index) : kMIDefaultHZoomIndex;
}

uint32_t MIClampVZoomIndex(int64_t index) {
  return index >= 0 && index < kMINbVZoomIndices ? static_cast<uint32_t>(index) : kMIDefaultVZoomIndex;
}

MIPixelRect MIUnionPixelRect(const MIPixelRect& a, const MIPixelRect& b) {
  if (a.isEmpty())
    return b;
  if (b.isEmpty())
    return a;
  const double x = std::min(a.x, b.x);
  const double y = std::min(a.y, b.y);
  return {x, y, std::max(a.maxX(), b.maxX()) - x, std::max(a.maxY(), b.maxY()) - y};
}

bool MIPixelRectsIntersect(const MIPixelRect& a, const MIPixelRect& b) {
  // The comparisons are strict, so rectangles that only share an edge do not intersect.
  return !a.isEmpty() && !b.isEmpty() && a.x < b.maxX() && b.x < a.maxX() && a.y < b.maxY() && b.y < a.maxY();
}

bool MIPixelRectContains(const MIPixelRect& r, const MIPixelPoint& p) {
  return p.x >= r.x && p.x < r.maxX() && p.y >= r.y && p.y < r.maxY();
}

NSRect MIToNSRect(const MIPixelRect& r) {
  // A float holds every whole number only up to 2^24 (16777216), so larger pixel coordinates may
  // be rounded here.
  return {static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
          static_cast<float>(r.height)};
}

MIPixelRect MIFromNSRect(const NSRect& r) { return {r.x, r.y, r.width, r.height}; }

std::string MIStringFromPixelPoint(const MIPixelPoint& p) {
  char text[80];
  // Seventeen significant digits are enough to restore any double exactly, and two such numbers
  // with the punctuation fit in the 80 bytes.
  std::snprintf(text, sizeof text, "{%.17g, %.17g}", p.x, p.y);
  return text;
}

std::optional<MIPixelPoint> MIPixelPointFromString(std::string_view text) {
  const std::string s(text);
  const char* c = s.c_str();
  auto skipBlanks = [&] {
    while (*c == ' ' || *c == '\t')
      ++c;
  };
  auto number = [&](double* out) {
    skipBlanks();
    char* end = nullptr;
    *out = std::strtod(c, &end);
    // strtod also accepts "inf" and "nan" and returns infinity on overflow; the finite check
    // refuses them all.
    if (end == c || !std::isfinite(*out))
      return false;
    c = end;
    skipBlanks();
    return true;
  };
  MIPixelPoint p;
  skipBlanks();
  // The first mismatch ends the chain, so the pointer is never read after stepping past the
  // terminating zero.
  if (*c++ != '{' || !number(&p.x) || *c++ != ',' || !number(&p.y) || *c++ != '}')
    return std::nullopt;
  skipBlanks();
  if (*c != '\0')
    return std::nullopt;
  return p;
}

int64_t MITruncateTowardZero(double value) {
  if (std::isnan(value))
    return 0;
  // Casting a double outside the int64_t range is undefined, so values from 2^63 on saturate
  // before any cast.
  constexpr double kLimit = 9.2233720368547748e18;  // 2^63
  if (value >= kLimit)
    return std::numeric_limits<int64_t>::max();
  if (value <= -kLimit)
    return std::numeric_limits<int64_t>::min();
  const double nearest = std::nearbyint(value);
  // A few units of the last place: what a division followed by a multiplication can lose.
  const double tolerance = std::max(1.0, std::fabs(value)) * 0x1p-44;
  // A quotient that comes out as 2.9999999999999996 becomes 3, where plain truncation would give
  // 2; 2.9 still becomes 2.
  if (std::fabs(value - nearest) <= tolerance)
    return static_cast<int64_t>(nearest);
  return static_cast<int64_t>(std::trunc(value));
}

bool MITimelineScale::setHZoomIndex(uint32_t index) {
  if (index >= kMINbHZoomIndices)
    return false;
  fHIndex = index;
  return true;
}

bool MITimelineScale::setVZoomIndex(uint32_t index) {
  if (index >= kMINbVZoomIndices)
    return false;
  fVIndex = index;
  return true;
}

double MITimelineScale::doubleTimeToPixel(double t) const { return MIUnitsToPixels(t, currentHZoomPNValue()); }

VostTime MITimelineScale::pixelToTime(double x) const { return MITruncateTowardZero(pixelToDoubleTime(x)); }

double MITimelineScale::pixelToDoubleTime(double x) const { return MIPixelsToUnits(x, currentHZoomPNValue()); }

double MITimelineScale::vposToPixel(MIVPos v) const {
  return MIUnitsToPixels(static_cast<double>(v), currentVZoomPNValue());
}

MIVPos MITimelineScale::pixelToVPos(double y) const {
  const int64_t v = MITruncateTowardZero(MIPixelsToUnits(y, currentVZoomPNValue()));
  // Clamped while still 64 bits wide, since narrowing first would wrap a far position round to an
  // unrelated one.
  return static_cast<MIVPos>(std::clamp<int64_t>(v, std::numeric_limits<MIVPos>::min(),
                                                 std::numeric_limits<MIVPos>::max()));
}

MIPixelRect MITimelineScale::rectToPixels(const MIRect& r) const {
  const MIPixelPoint origin = pointToPixels(r.origin);
  return {origin.x, origin.y, timeToPixel(r.size.duration), vposToPixel(r.size.height)};
}

MIRect MITimelineScale::pixelsToRect(const MIPixelRect& r) const {
  // At five pixels per position, y 3 with height 3 gives position 0 and height 0, although the top
  // edge at pixel 6 lies in position 1.
  return {pixelsToPoint({r.x, r.y}), {pixelToTime(r.width), pixelToVPos(r.height)}};
}

int64_t MITimelineScale::columnOfTime(VostTime t) const {
  const double x = timeToPixel(t);
  if (std::isnan(x))
    return 0;
  return static_cast<int64_t>(std::clamp(std::trunc(x), -9.2e18, 9.2e18));
}

std::optional<double> MIFollowPlayBarOrigin(double b, double visibleX, double visibleWidth) {
  // For a view at 1000 that is 500 wide, a bar at 1500 gives 1495. The result is not limited to
  // the document: a bar at 0 gives -5 when it lies outside the view.
  if (b < visibleX || b - visibleX >= 0.99 * visibleWidth)
    return b - 0.01 * visibleWidth;
  return std::nullopt;
}

double MICenteredOrigin(double pixel, double size) { return std::max(0.0, pixel - 0.5 * size); }

double MIClampScrollOrigin(double origin, double start, double extent, double visible) {
  // The inner maximum keeps last from falling below start, which std::clamp requires. Start 0,
  // extent 1000 and visible 300 give 700.
  const double last = start + std::max(0.0, extent - visible);
  if (std::isnan(origin))
    return start;
  return std::clamp(origin, start, last);
}

std::optional<MIPixelRect> MILocatorMoveRect(double p0, double p1, const MIPixelRect& frame) {
  if (p0 == p1)
    return std::nullopt;
  // Going from 10 to 14 gives x 9 and width 6, which covers both the old and the new locator line.
  return MIPixelRect{std::min(p0, p1) - 1.0, frame.y, std::fabs(p0 - p1) + 2.0, frame.height};
}

// An infinite range would keep the loop below from ending, so any range that is not finite becomes
// 0. A range of 2^31 pixels ends with step 2 and maximum 2^30.
MIScrollBarMapping::MIScrollBarMapping(double range) : fRange(std::isfinite(range) ? std::max(0.0, range) : 0.0) {
  // Whole pixels per step up to 2^30 pixels; beyond, the smallest power-of-two step that
  // keeps the count inside the bar's range.
  while (fRange / fStep > static_cast<double>(kMaxSteps))
    fStep *= 2.0;
  fMaximum = static_cast<int>(std::ceil(fRange / fStep));
}

int MIScrollBarMapping::valueForOffset(double offset) const {
  // Written as a negation so that NaN also gives 0.
  if (!(offset > 0.0))
    return 0;
  if (offset >= fRange)
    return fMaximum;
  return std::min(fMaximum, static_cast<int>(std::llround(offset / fStep)));
}

double MIScrollBarMapping::offsetForValue(int value) const {
  if (value <= 0)
    return 0.0;
  // The maximum is rounded up, so multiplying could overshoot: a range of 10.5 has maximum 11,
  // which must give 10.5.
  if (value >= fMaximum)
    return fRange;
  return static_cast<double>(value) * fStep;
}
