#pragma once
// Timeline geometry: time along the horizontal axis (VostTime, audio frames) and vertical
// position (MIVPos, the timeline's own units), the values built from them, and the small
// helpers over floating-point view rectangles that views and palettes share. Everything
// here is a pure value function; nothing is normalised and sizes may be negative.

#include <cstdint>
#include <string>

// A time position or duration in audio sample frames.
using VostTime = int64_t;
// A vertical position or height on the timeline.
using MIVPos = int32_t;
// The vertical gap left below each clip that an import or a render stacks.
inline constexpr MIVPos kBetweenClipsHeight = 10;

struct MIPoint {
  VostTime time = 0;
  MIVPos vpos = 0;
  bool operator==(const MIPoint&) const = default;
};

struct MISize {
  VostTime duration = 0;
  MIVPos height = 0;
  bool operator==(const MISize&) const = default;
};

struct MIRect {
  MIPoint origin;
  MISize size;
  bool operator==(const MIRect&) const = default;
};

inline constexpr MIPoint MIZeroPoint{};
inline constexpr MISize MIZeroSize{};
inline constexpr MIRect MIZeroRect{};

// Sums wrap like the machine integers instead of being undefined on overflow.
constexpr VostTime MIWrapAdd(VostTime a, VostTime b) {
  return static_cast<VostTime>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
constexpr MIVPos MIWrapAdd32(MIVPos a, MIVPos b) {
  return static_cast<MIVPos>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

constexpr MIPoint MIMakePoint(VostTime time, MIVPos vpos) { return {time, vpos}; }
constexpr MISize MIMakeSize(VostTime duration, MIVPos height) { return {duration, height}; }
constexpr MIRect MIMakeRect(VostTime time, MIVPos vpos, VostTime duration, MIVPos height) {
  return {{time, vpos}, {duration, height}};
}
constexpr VostTime MIMinX(const MIRect& r) { return r.origin.time; }
constexpr VostTime MIMaxX(const MIRect& r) { return MIWrapAdd(r.origin.time, r.size.duration); }
constexpr VostTime MIWidth(const MIRect& r) { return r.size.duration; }
constexpr MIVPos MIMinY(const MIRect& r) { return r.origin.vpos; }
constexpr MIVPos MIMaxY(const MIRect& r) { return MIWrapAdd32(r.origin.vpos, r.size.height); }
constexpr MIVPos MIHeight(const MIRect& r) { return r.size.height; }
constexpr MIPoint TranslateMIPoint(const MIPoint& p, const MIPoint& d) {
  return {MIWrapAdd(p.time, d.time), MIWrapAdd32(p.vpos, d.vpos)};
}
constexpr bool MIEqualPoints(const MIPoint& a, const MIPoint& b) { return a == b; }
constexpr bool MIEqualSizes(const MISize& a, const MISize& b) { return a == b; }
constexpr bool MIEqualRects(const MIRect& a, const MIRect& b) { return a == b; }

// Whether inner lies inside outer, edges included.
constexpr bool MIContainsRect(const MIRect& outer, const MIRect& inner) {
  return outer.origin.time <= inner.origin.time && outer.origin.vpos <= inner.origin.vpos &&
         MIMaxX(inner) <= MIMaxX(outer) && MIMaxY(inner) <= MIMaxY(outer);
}

// The smallest rectangle holding both. Only a rectangle with zero duration and zero height
// counts as empty and is left out; with both empty the answer is b.
constexpr MIRect MIUnionRect(const MIRect& a, const MIRect& b) {
  if (a.size.duration == 0 && a.size.height == 0)
    return b;
  if (b.size.duration == 0 && b.size.height == 0)
    return a;
  const VostTime time = a.origin.time < b.origin.time ? a.origin.time : b.origin.time;
  const MIVPos vpos = a.origin.vpos < b.origin.vpos ? a.origin.vpos : b.origin.vpos;
  const VostTime maxX = MIMaxX(a) > MIMaxX(b) ? MIMaxX(a) : MIMaxX(b);
  const MIVPos maxY = MIMaxY(a) > MIMaxY(b) ? MIMaxY(a) : MIMaxY(b);
  return {{time, vpos}, {MIWrapAdd(maxX, -time), MIWrapAdd32(maxY, -vpos)}};
}

// View geometry in single-precision floats, y-up like the timeline.
struct NSPoint {
  float x = 0.0f;
  float y = 0.0f;
  bool operator==(const NSPoint&) const = default;
};

struct NSRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  bool operator==(const NSRect&) const = default;
};

// An integer rectangle with 16-bit edges, as the picture-mapping helpers compute it.
struct QDRect {
  int16_t top = 0;
  int16_t left = 0;
  int16_t bottom = 0;
  int16_t right = 0;
  bool operator==(const QDRect&) const = default;
};

// r moved into bounds at its near edges, then trimmed at the far edges of bounds: a
// rectangle that starts before bounds is shifted, not shortened.
NSRect ClipNSRect(NSRect r, const NSRect& bounds);
NSRect TranslateNSRect(const NSRect& r, const NSPoint& p);
NSRect ScaleNSRect(const NSRect& r, float sx, float sy);
NSPoint TranslateNSPoint(const NSPoint& p, const NSPoint& d);
NSRect RectWithPoints(const NSPoint& a, const NSPoint& b);
// All four edges count as inside.
bool IsNSPointInRect(const NSPoint& p, const NSRect& r);
// Each field truncated toward zero separately; the edges kept to 16 bits.
QDRect NSRect2Rect(const NSRect& r);
// Maps r from the rectangle `from` to the rectangle `to` through their integer forms.
NSRect MapNSRect(const NSRect& r, const NSRect& from, const NSRect& to);
// src scaled to fit dst keeping its proportions; with center the origin becomes the offsets
// that centre it inside dst (relative to dst's own origin).
NSRect ScaleNSRectToNSRect(const NSRect& src, const NSRect& dst, bool center);
// The integer point mapping of the integer rectangles: a point of src lands in dst at the
// same proportion, with integer truncation. An empty source maps everything to dst's corner.
QDRect MIMapRect(const QDRect& r, const QDRect& src, const QDRect& dst);

// A colour with components from 0 to 1.
struct MIRGBAColor {
  float red = 0.0f;
  float green = 0.0f;
  float blue = 0.0f;
  float alpha = 1.0f;
  bool operator==(const MIRGBAColor&) const = default;
};

// The colour with red, green and blue each replaced by 1 minus itself and alpha kept; no
// colour (null) gives white.
MIRGBAColor NegativeOfColor(const MIRGBAColor* color);

// "%lld" of the time.
std::string MIStringFromVostTime(VostTime t);
// The text read as strtoll does in base 10: leading blanks, an optional sign, digits up to
// the first non-digit; no digits give 0 and values beyond 64 bits saturate.
VostTime MIVostTimeFromString(const std::string& text);
