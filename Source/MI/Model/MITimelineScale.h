#pragma once
// The zoom of a timeline and the conversions between timeline values (VostTime across,
// MIVPos up) and view pixels. Pixel 0 is time 0 and position 0: the conversions are pure
// scale factors. Pixels are doubles and pixel columns 64-bit, so that a day-long document
// at one frame per pixel (more than 2^31 pixels wide) keeps whole-frame precision.
//
// A zoom value v (a table entry) counts units per pixel when positive and pixels per unit
// (−v) otherwise; a higher index is always a closer view.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Source/MI/Model/MIGeometry.h"

inline constexpr uint32_t kMINbHZoomIndices = 83;
inline constexpr uint32_t kMINbVZoomIndices = 5;
inline constexpr uint32_t kMIDefaultHZoomIndex = 44;  // 2048 frames per pixel
inline constexpr uint32_t kMIDefaultVZoomIndex = 2;   // 1 position per pixel

// The horizontal table: for k from 19 down to 0 the values 8, 7, 6 and 5 times 2^k (320
// left out), then 4, 3, 2, 1. An index outside the table reads the default entry.
int32_t MIHZoomPNValue(uint32_t index);
// The vertical table: 3, 2, 1, −2, −5.
int32_t MIVZoomPNValue(uint32_t index);
// v when v > 0, else 1 / (−v).
double MIFramesPerPixel(uint32_t hIndex);
double MIVPosPerPixel(uint32_t vIndex);
// The two rules for one zoom value v, in double precision.
double MIUnitsToPixels(double units, int32_t v);
double MIPixelsToUnits(double pixels, int32_t v);
// A stored index brought into the table: anything outside becomes the default.
uint32_t MIClampHZoomIndex(int64_t index);
uint32_t MIClampVZoomIndex(int64_t index);

// A point, size or rectangle in timeline pixels (y up).
struct MIPixelPoint {
  double x = 0.0;
  double y = 0.0;
  bool operator==(const MIPixelPoint&) const = default;
};

struct MIPixelRect {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
  bool operator==(const MIPixelRect&) const = default;
  double maxX() const { return x + width; }
  double maxY() const { return y + height; }
  bool isEmpty() const { return !(width > 0.0) || !(height > 0.0); }
};

// The smallest rectangle holding both; an empty one is left out.
MIPixelRect MIUnionPixelRect(const MIPixelRect& a, const MIPixelRect& b);
// `r` with `by` pixels more on every side.
inline MIPixelRect MIGrownPixelRect(const MIPixelRect& r, double by) {
  return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by};
}
bool MIPixelRectsIntersect(const MIPixelRect& a, const MIPixelRect& b);
// Half-open: the left and bottom edges are inside, the right and top ones are not.
bool MIPixelRectContains(const MIPixelRect& r, const MIPixelPoint& p);
NSRect MIToNSRect(const MIPixelRect& r);
MIPixelRect MIFromNSRect(const NSRect& r);

// The visible origin as the document settings keep it ("scrollPoint"): "{x, y}", each
// number written so that it reads back exactly.
std::string MIStringFromPixelPoint(const MIPixelPoint& p);
// That form read back; none for anything but two finite numbers (the settings file is
// outside input).
std::optional<MIPixelPoint> MIPixelPointFromString(std::string_view text);

// The truncation toward zero of a product or quotient that should have been whole: a result
// that lies within rounding error of an integer is that integer, so a time converted to
// pixels and back comes back unchanged.
int64_t MITruncateTowardZero(double value);

class MITimelineScale {
public:
  MITimelineScale() = default;
  MITimelineScale(uint32_t hIndex, uint32_t vIndex) : fHIndex(hIndex), fVIndex(vIndex) {}

  uint32_t hZoomIndex() const { return fHIndex; }
  uint32_t vZoomIndex() const { return fVIndex; }
  // Indexes outside the tables are refused (false) and the scale is left as it was.
  bool setHZoomIndex(uint32_t index);
  bool setVZoomIndex(uint32_t index);
  int32_t currentHZoomPNValue() const { return MIHZoomPNValue(fHIndex); }
  int32_t currentVZoomPNValue() const { return MIVZoomPNValue(fVIndex); }
  double framesPerPixel() const { return MIFramesPerPixel(fHIndex); }
  double vposPerPixel() const { return MIVPosPerPixel(fVIndex); }

  double timeToPixel(VostTime t) const { return doubleTimeToPixel(static_cast<double>(t)); }
  double doubleTimeToPixel(double t) const;
  // Truncated toward zero.
  VostTime pixelToTime(double x) const;
  double pixelToDoubleTime(double x) const;
  double vposToPixel(MIVPos v) const;
  // Truncated toward zero to 32 bits; values beyond saturate.
  MIVPos pixelToVPos(double y) const;

  MIPixelPoint pointToPixels(const MIPoint& p) const { return {timeToPixel(p.time), vposToPixel(p.vpos)}; }
  MIPoint pixelsToPoint(const MIPixelPoint& p) const { return {pixelToTime(p.x), pixelToVPos(p.y)}; }
  // Origin and size convert separately: the end of the converted rectangle is the converted
  // origin plus the converted size, not the conversion of the pixel end.
  MIPixelRect rectToPixels(const MIRect& r) const;
  MIRect pixelsToRect(const MIPixelRect& r) const;

  // The whole pixel column of a time (truncated toward zero, 64-bit).
  int64_t columnOfTime(VostTime t) const;

private:
  uint32_t fHIndex = kMIDefaultHZoomIndex;
  uint32_t fVIndex = kMIDefaultVZoomIndex;
};

// --- scrolling rules (all in timeline pixels)

// Where the visible rectangle must start to follow a play bar at pixel b: nothing while
// the bar is inside [x, x + 0.99 w); otherwise 1 % of the width before the bar.
std::optional<double> MIFollowPlayBarOrigin(double b, double visibleX, double visibleWidth);

// The scroll origin that centres `pixel` in a visible extent of `size`, raised to 0.
double MICenteredOrigin(double pixel, double size);

// A scroll origin kept inside [start, start + extent − visible]; a visible part larger
// than the extent keeps the start.
double MIClampScrollOrigin(double origin, double start, double extent, double visible);

// What the rectangle to redraw is when a locator goes from pixel p0 to p1: a strip one
// pixel wider on each side, over the frame's full height; none when p0 equals p1.
std::optional<MIPixelRect> MILocatorMoveRect(double p0, double p1, const MIPixelRect& frame);

// Scroll bars count in int; an extent past what they can count is walked in steps of
// several pixels. The last step always reaches the far end exactly.
class MIScrollBarMapping {
public:
  // `range` is extent − visible size, in pixels (≥ 0).
  explicit MIScrollBarMapping(double range);
  int maximum() const { return fMaximum; }
  double pixelsPerStep() const { return fStep; }
  int valueForOffset(double offset) const;
  double offsetForValue(int value) const;

  // The most steps a bar is given; a power of two, well below INT_MAX so that page and
  // single steps added to a value never overflow.
  static constexpr int kMaxSteps = 1 << 30;

private:
  double fRange;
  double fStep = 1.0;
  int fMaximum = 0;
};
