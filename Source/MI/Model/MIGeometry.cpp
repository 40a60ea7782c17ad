/*
 * Rectangle, point, colour and time-text helpers. Moving and scaling work in floats, while mapping
 * one rectangle into another goes through whole-number rectangles with 16-bit edges, so fractions
 * are dropped there. NSRect2Rect makes that conversion, MIMapRect maps each edge by itself, and
 * FromQDRect turns the result back into floats. ScaleNSRectToNSRect uses the same path to fit a
 * box with its proportions kept.
 */
#include "Source/MI/Model/MIGeometry.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

NSRect ClipNSRect(NSRect r, const NSRect& bounds) {
  if (r.x < bounds.x)
    r.x = bounds.x;
  if (r.y < bounds.y)
    r.y = bounds.y;
  if (r.x + r.width > bounds.x + bounds.width)
    r.width = bounds.x + bounds.width - r.x;
  if (r.y + r.height > bounds.y + bounds.height)
    r.height = bounds.y + bounds.height - r.y;
  return r;
}

NSRect TranslateNSRect(const NSRect& r, const NSPoint& p) {
  return {r.x + p.x, r.y + p.y, r.width, r.height};
}

// The origin is scaled along with the size, so the rectangle also moves unless it starts at (0,
// 0).
NSRect ScaleNSRect(const NSRect& r, float sx, float sy) {
  return {r.x * sx, r.y * sy, r.width * sx, r.height * sy};
}

NSPoint TranslateNSPoint(const NSPoint& p, const NSPoint& d) { return {p.x + d.x, p.y + d.y}; }

// The corners may come in either order; the size is never negative.
NSRect RectWithPoints(const NSPoint& a, const NSPoint& b) {
  return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fabs(a.x - b.x), std::fabs(a.y - b.y)};
}

bool IsNSPointInRect(const NSPoint& p, const NSRect& r) {
  return r.x <= p.x && p.x <= r.x + r.width && r.y <= p.y && p.y <= r.y + r.height;
}

namespace {

// Truncation toward zero to an integer; out-of-range and NaN values give 0 instead of
// undefined behaviour.
int32_t Truncated(float v) {
  // The negated test also catches NaN, for which both comparisons are false.
  if (!(v > -2147483648.0f && v < 2147483648.0f))
    return 0;
  return static_cast<int32_t>(v);
}

int32_t Truncated(double v) {
  if (!(v > -2147483648.0 && v < 2147483648.0))
    return 0;
  return static_cast<int32_t>(v);
}

// Keeps the low 16 bits, so a value out of range wraps instead of saturating: 70000 becomes 4464.
int16_t Edge(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

int32_t MapCoordinate(int32_t v, int32_t srcLow, int32_t srcHigh, int32_t dstLow, int32_t dstHigh) {
  const int64_t srcSpan = static_cast<int64_t>(srcHigh) - srcLow;
  // A source without extent puts every coordinate on the low edge of the target and avoids
  // dividing by zero.
  if (srcSpan == 0)
    return dstLow;
  const int64_t dstSpan = static_cast<int64_t>(dstHigh) - dstLow;
  // Multiplies before dividing, in 64 bits, to keep precision: 50 in 0..200 mapped to 10..110
  // gives 50 * 100 / 200 + 10 = 35.
  return static_cast<int32_t>((static_cast<int64_t>(v) - srcLow) * dstSpan / srcSpan + dstLow);
}

NSRect FromQDRect(const QDRect& q) {
  return {static_cast<float>(q.left), static_cast<float>(q.top), static_cast<float>(q.right - q.left),
          static_cast<float>(q.bottom - q.top)};
}

}  // namespace

QDRect NSRect2Rect(const NSRect& r) {
  const int32_t x = Truncated(r.x);
  const int32_t y = Truncated(r.y);
  // The size is truncated apart from the origin, so it does not vary with the position's fraction:
  // x 10.6 and width 20.6 give edges 10 and 30, not 31.
  const int32_t w = Truncated(r.width);
  const int32_t h = Truncated(r.height);
  QDRect q;
  q.left = Edge(x);
  q.top = Edge(y);
  q.right = Edge(x + w);
  q.bottom = Edge(y + h);
  return q;
}

QDRect MIMapRect(const QDRect& r, const QDRect& src, const QDRect& dst) {
  QDRect out;
  out.left = Edge(MapCoordinate(r.left, src.left, src.right, dst.left, dst.right));
  out.right = Edge(MapCoordinate(r.right, src.left, src.right, dst.left, dst.right));
  out.top = Edge(MapCoordinate(r.top, src.top, src.bottom, dst.top, dst.bottom));
  out.bottom = Edge(MapCoordinate(r.bottom, src.top, src.bottom, dst.top, dst.bottom));
  return out;
}

NSRect MapNSRect(const NSRect& r, const NSRect& from, const NSRect& to) {
  return FromQDRect(MIMapRect(NSRect2Rect(r), NSRect2Rect(from), NSRect2Rect(to)));
}

NSRect ScaleNSRectToNSRect(const NSRect& src, const NSRect& dst, bool center) {
  const QDRect q = NSRect2Rect(src);
  QDRect d = NSRect2Rect(dst);
  const float sx = dst.width / src.width;
  const float sy = dst.height / src.height;
  // The smaller factor decides. A 400 x 300 box in 800 x 500 has factors 2 and 1.667, so the width
  // becomes 666 and the height stays 500; centring then gives x = 67.
  if (sx > sy)
    d.right = Edge(d.left + Truncated(static_cast<double>(sy) * src.width));
  else
    d.bottom = Edge(d.top + Truncated(static_cast<double>(sx) * src.height));
  NSRect result = FromQDRect(MIMapRect(q, q, d));
  // Centring replaces the target's origin with an offset from (0, 0); without it the result stays
  // at the target's corner.
  if (center) {
    result.x = std::floor((dst.width - result.width) * 0.5f);
    result.y = std::floor((dst.height - result.height) * 0.5f);
  }
  return result;
}

// A null colour gives opaque white; otherwise alpha is kept and only the three colour parts are
// inverted.
MIRGBAColor NegativeOfColor(const MIRGBAColor* color) {
  if (color == nullptr)
    return {1.0f, 1.0f, 1.0f, 1.0f};
  return {1.0f - color->red, 1.0f - color->green, 1.0f - color->blue, color->alpha};
}

std::string MIStringFromVostTime(VostTime t) {
  // The longest 64-bit value takes 20 characters with its sign, so the text and its terminator
  // fit.
  char text[32];
  std::snprintf(text, sizeof text, "%" PRId64, t);
  return text;
}

// Reading stops at the first character that is not part of the number: "120abc" gives 120, and
// text without a leading number gives 0.
VostTime MIVostTimeFromString(const std::string& text) {
  // strtoll saturates at the 64-bit limits (and sets ERANGE), which is the answer wanted.
  return static_cast<VostTime>(std::strtoll(text.c_str(), nullptr, 10));
}
