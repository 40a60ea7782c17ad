/*
 * Computes the rectangles and lines drawn or pressed on a representation, from sizes alone and
 * without any state. For zones, MIRepZoneAt asks MIRepRectForZone, which cuts the result of
 * MIRepRawZoneRect with MIRepIntersection and then moves it. The shadow pieces use the same
 * intersection for their clipping, while the muted hatch limits its diagonals by arithmetic on the
 * clip.
 */
#include "Source/MI/Model/MIRepGeometry.h"

#include <algorithm>
#include <cmath>

MIPixelRect MIRepIntersection(const MIPixelRect& a, const MIPixelRect& b) {
  // A rectangle turned inside out (a zone of an object smaller than its handles) is empty.
  if (a.width < 0 || a.height < 0 || b.width < 0 || b.height < 0)
    return {};
  // Ranges that only touch, such as 0 to 10 and 10 to 20, give the zero rectangle. A zero-width
  // rectangle strictly inside the other passes and keeps its position.
  if (a.maxX() <= b.x || b.maxX() <= a.x || a.maxY() <= b.y || b.maxY() <= a.y)
    return {};
  const double x = std::max(a.x, b.x);
  const double y = std::max(a.y, b.y);
  return {x, y, std::min(a.maxX(), b.maxX()) - x, std::min(a.maxY(), b.maxY()) - y};
}

// Hb is the top of the body, on which the handles are placed. With W 100, H 60, t 20 and both
// handle flags, the top handle is at x 12, y 28 and measures 76 by 12.
MIPixelRect MIRepRawZoneRect(int zone, const MIRepZoneShape& s) {
  const double W = s.width;
  const double H = s.height;
  const double t = s.titleHeight;
  const double b = s.titleBarHeight;
  const double Hb = H - t;
  const double k = kMIRepHandleSize;
  const bool both = s.topBottomHandles && s.leftRightHandles;
  const bool topBottomOnly = s.topBottomHandles && !s.leftRightHandles;
  const bool leftRightOnly = s.leftRightHandles && !s.topBottomHandles;
  switch (zone) {
    case kMIZoneTopHandle:
      return topBottomOnly ? MIPixelRect{0, Hb - k, W, k} : both ? MIPixelRect{k, Hb - k, W - 2 * k, k} : MIPixelRect{};
    case kMIZoneTopLeftHandle:
      return both ? MIPixelRect{0, Hb - k, k, k} : MIPixelRect{};
    case kMIZoneLeftHandle:
      return leftRightOnly ? MIPixelRect{0, 0, k, Hb} : both ? MIPixelRect{0, k, k, Hb - 2 * k} : MIPixelRect{};
    case kMIZoneBottomLeftHandle:
      return both ? MIPixelRect{0, 0, k, k} : MIPixelRect{};
    case kMIZoneBottomHandle:
      return topBottomOnly ? MIPixelRect{0, 0, W, k} : both ? MIPixelRect{k, 0, W - 2 * k, k} : MIPixelRect{};
    case kMIZoneBottomRightHandle:
      return both ? MIPixelRect{W - k, 0, k, k} : MIPixelRect{};
    case kMIZoneRightHandle:
      return leftRightOnly ? MIPixelRect{W - k, 0, k, Hb} : both ? MIPixelRect{W - k, k, k, Hb - 2 * k} : MIPixelRect{};
    case kMIZoneTopRightHandle:
      return both ? MIPixelRect{W - k, Hb - k, k, k} : MIPixelRect{};
    case kMIZoneTitleBar:
      // The bar takes the top b pixels and the title the rest of the band: H 60, t 20 and b 8 put
      // the bar at 52 to 60 and the title at 40 to 52.
      return {0, H - b, W, b};
    case kMIZoneTitle:
      return {0, Hb, W, t - b};
    case kMIZoneAutomation:
      return {0, Hb, W, 0};
    case kMIZoneBody:
      return {0, 0, W, Hb};
    case kMIZoneBodyWithoutEdges:
      return {k, 0, W - 2 * k, Hb};
    case kMIZoneRightEdge:
      return s.audioOrVideoClip ? MIPixelRect{W - k, k, k, Hb - k} : MIPixelRect{W - k, 0, k, Hb};
    case kMIZoneLeftEdge:
      return s.audioOrVideoClip ? MIPixelRect{0, k, k, Hb - k} : MIPixelRect{0, 0, k, Hb};
    case kMIZoneBottomRightSquare:
      return {W - k, 0, k, k};
    case kMIZoneBottomLeftSquare:
      return {0, 0, k, k};
    // The collapse, properties and on/off buttons have no rectangle here and end up with the
    // unknown zones.
    default:
      return {};
  }
}

MIPixelRect MIRepRectForZone(int zone, const MIRepZoneShape& shape, MIPixelPoint origin) {
  MIPixelRect r = MIRepRawZoneRect(zone, shape);
  const MIPixelRect frame{0, 0, shape.width, shape.height};
  // A zone that fits keeps its exact size. Others are cut, and one turned inside out, such as W -
  // 2k = -4 for W 20, becomes the zero rectangle.
  const bool inside = r.width > 0 && r.height > 0 && r.x >= frame.x && r.y >= frame.y && r.maxX() <= frame.maxX() &&
                      r.maxY() <= frame.maxY();
  if (!inside)
    r = MIRepIntersection(r, frame);
  // Moved only after the cut, because the frame used for cutting starts at 0, 0.
  r.x += origin.x;
  r.y += origin.y;
  return r;
}

// Zones may overlap, so the order given decides which one wins.
int MIRepZoneAt(MIPixelPoint p, const MIRepZoneShape& shape, MIPixelPoint origin, const std::vector<int>& order) {
  for (const int zone : order)
    if (MIPixelRectContains(MIRepRectForZone(zone, shape, origin), p))
      return zone;
  return -1;
}

std::vector<MIPixelSegment> MIMutedHatchSegments(const MIPixelRect& r, double L, const MIPixelRect& clip) {
  std::vector<MIPixelSegment> out;
  if (!(r.width > 0) || !(r.height > 0) || clip.isEmpty())
    return out;
  const double s = kMIMutedHatchSpacing;
  // Diagonal k runs from A, 8k down the left edge and then along the bottom, to B, 8k along
  // the top edge and then down the right one; every point of it has x - y = c0 + 8k.
  const double c0 = r.x - r.maxY();
  const double kEnd = std::ceil((r.width + r.height) / s);  // A leaves the rectangle there
  // Inside the clip, x - y lies between clip.x - clip.maxY() and clip.maxX() - clip.y, which gives
  // the range of k, widened by L and one step. For r 100 by 50 at 0, 0, L 5 and a clip of x 40 to
  // 60 over the full height, k runs from 3 to 16 instead of 0 to 19.
  double kFirst = std::floor((clip.x - clip.maxY() - L - c0) / s) - 1.0;
  double kLast = std::ceil((clip.maxX() - clip.y + L - c0) / s) + 1.0;
  kFirst = std::max(kFirst, 0.0);
  kLast = std::min(kLast, kEnd);
  for (double k = kFirst; k <= kLast; ++k) {
    const double d = s * k;
    MIPixelPoint A{r.x, r.maxY() - d};
    // Below the bottom edge the overshoot moves A to the right, which keeps x - y. In a 100 by 50
    // rectangle at 0, 0, d = 64 turns (0, -14) into (14, 0).
    if (A.y < r.y) {
      A.x += r.y - A.y;
      A.y = r.y;
    }
    // A only moves right as k grows, so no later diagonal can meet the rectangle.
    if (!(A.x < r.maxX()))
      break;
    MIPixelPoint B{r.x + d, r.maxY()};
    if (B.x > r.maxX()) {
      B.y -= B.x - r.maxX();
      B.x = r.maxX();
    }
    // On a diagonal shorter than L both pieces are clamped to its full length and coincide.
    out.push_back({A, {std::min(B.x, A.x + L), std::min(B.y, A.y + L)}});
    out.push_back({{std::max(A.x, B.x - L), std::max(A.y, B.y - L)}, B});
  }
  return out;
}

std::array<std::optional<MIPixelRect>, kMINbShadowPieces> MIShadowPieceRects(
    const std::array<MIPixelSize, kMINbShadowPieces>& p, MIPixelPoint o, MIPixelSize size, const MIPixelRect& Q) {
  std::array<std::optional<MIPixelRect>, kMINbShadowPieces> out;
  const double W = size.width;
  const double H = size.height;
  auto verticalClip = [&](MIPixelRect r) -> std::optional<MIPixelRect> {
    // The second rectangle borrows the piece's own x range, so Q cuts it only in height. A frame
    // lower than its corner piece gives a negative height and no piece.
    const MIPixelRect c = MIRepIntersection(r, {r.x, Q.y, r.width, Q.height});
    return c.width > 0 && c.height > 0 ? std::optional(c) : std::nullopt;
  };
  {
    const MIPixelSize s = p[kMIShadowTopLeft];
    out[kMIShadowTopLeft] = MIPixelRect{o.x - s.width, o.y + H - s.height, s.width, s.height};
  }
  {
    const MIPixelSize s = p[kMIShadowLeft];
    out[kMIShadowLeft] = verticalClip({o.x - s.width, o.y, s.width, H - p[kMIShadowTopLeft].height});
  }
  {
    const MIPixelSize s = p[kMIShadowBottomLeftCorner];
    if (s.width > 0)
      out[kMIShadowBottomLeftCorner] = MIPixelRect{o.x - s.width, o.y - s.height, s.width, s.height};
  }
  const MIPixelSize bl = p[kMIShadowBottomLeft];
  // A corner piece wider than the frame is left out, and the centre piece then starts at the
  // frame's left edge.
  const double w4 = bl.width > W ? 0.0 : bl.width;
  if (w4 > 0)
    out[kMIShadowBottomLeft] = MIPixelRect{o.x, o.y - bl.height, w4, bl.height};
  {
    const MIPixelSize s = p[kMIShadowBottomCenter];
    // The centre leaves w4 free at both ends. If that makes its width negative, the intersection
    // is empty and nothing is drawn.
    const MIPixelRect r{o.x + w4, o.y - s.height, W - 2 * w4, s.height};
    const MIPixelRect c = MIRepIntersection(r, {Q.x, r.y, Q.width, r.height});
    if (c.width > 0)
      out[kMIShadowBottomCenter] = c;
  }
  {
    const MIPixelSize s = p[kMIShadowBottomRight];
    const double w6 = o.x + W - s.width < o.x ? 0.0 : s.width;
    if (w6 > 0)
      out[kMIShadowBottomRight] = MIPixelRect{o.x + W - s.width, o.y - s.height, w6, s.height};
  }
  {
    const MIPixelSize s = p[kMIShadowBottomRightCorner];
    if (s.width > 0)
      out[kMIShadowBottomRightCorner] = MIPixelRect{o.x + W, o.y - s.height, s.width, s.height};
  }
  {
    const MIPixelSize s = p[kMIShadowTopRight];
    out[kMIShadowTopRight] = MIPixelRect{o.x + W, o.y + H - s.height, s.width, s.height};
  }
  {
    const MIPixelSize s = p[kMIShadowRight];
    out[kMIShadowRight] = verticalClip({o.x + W, o.y, s.width, H - p[kMIShadowTopRight].height});
  }
  return out;
}

// With a slice from 100 to 200, a press at 103 answers 200, one at 198 answers 100 and one at 150
// stays.
double MISliceTrackerStartX(double x, std::optional<std::pair<double, double>> slice) {
  if (!slice)
    return x;
  const auto [xs, xe] = *slice;
  if (std::abs(x - xs) <= 5.0)
    return xe;
  if (std::abs(x - xe) <= 5.0)
    return xs;
  return x;
}
