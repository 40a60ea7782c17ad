#pragma once
// The rectangles a representation derives from its frame (y up: the title band is the top
// of the frame, the body lies below it), in timeline pixels.

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "Source/MI/Model/MITimelineScale.h"

// The frame less the title band; the origin stays.
inline MIPixelRect MIRepBodyRect(const MIPixelRect& frame, double titleHeight) {
  return {frame.x, frame.y, frame.width, frame.height - titleHeight};
}

// The top slice of the frame, `titleHeight` high.
inline MIPixelRect MIRepTitleRect(const MIPixelRect& frame, double titleHeight) {
  return {frame.x, frame.maxY() - titleHeight, frame.width, titleHeight};
}

// The drop shadow's widths around a representation.
struct MIShadowExtent {
  double left = 0.0;
  double right = 0.0;
  double bottom = 0.0;
};

// Only children of the top-level container cast a shadow, and only while shadows are on.
inline MIPixelRect MIRepFrameIncludingShadow(const MIPixelRect& frame, bool shadowsOn, bool parentIsTLC,
                                             const MIShadowExtent& shadow) {
  if (!shadowsOn || !parentIsTLC)
    return frame;
  return {frame.x - shadow.left, frame.y - shadow.bottom, frame.width + shadow.left + shadow.right,
          frame.height + shadow.bottom};
}

// The frame whose width (or height) shrinks by `factor`; the origin stays.
inline MIPixelRect MIRepFrameWithHZoom(const MIPixelRect& frame, double factor) {
  return {frame.x, frame.y, frame.width / factor, frame.height};
}
inline MIPixelRect MIRepFrameWithVZoom(const MIPixelRect& frame, double factor) {
  return {frame.x, frame.y, frame.width, frame.height / factor};
}

// --- zones: the named rectangles of a representation that drawing, cursors and presses use.
enum MIRepZone : int {
  kMIZoneTopHandle = 0,
  kMIZoneTopLeftHandle = 1,
  kMIZoneLeftHandle = 2,
  kMIZoneBottomLeftHandle = 3,
  kMIZoneBottomHandle = 4,
  kMIZoneBottomRightHandle = 5,
  kMIZoneRightHandle = 6,
  kMIZoneTopRightHandle = 7,
  kMIZoneTitleBar = 8,
  kMIZoneTitle = 9,
  kMIZoneAutomation = 10,
  kMIZoneBody = 11,
  kMIZoneCollapseButton = 12,
  kMIZonePropertiesButton = 13,
  kMIZoneOnOffButton = 14,
  kMIZoneBodyWithoutEdges = 15,
  kMIZoneRightEdge = 16,
  kMIZoneLeftEdge = 17,
  kMIZoneBottomRightSquare = 18,
  kMIZoneBottomLeftSquare = 19,
};

// Handles are this wide at every zoom.
inline constexpr double kMIRepHandleSize = 12.0;

// What the zones of one representation depend on: its frame size, its title band and title
// bar heights in pixels, its handle flags, and whether it is an audio or video clip (whose
// edge strips leave the corner squares to trimming).
struct MIRepZoneShape {
  double width = 0.0;
  double height = 0.0;
  double titleHeight = 0.0;
  double titleBarHeight = 0.0;
  bool topBottomHandles = false;
  bool leftRightHandles = false;
  bool audioOrVideoClip = false;
};

// The intersection as the zones take it: empty (the zero rectangle) unless the two overlap
// with some area or, for a rectangle of zero width or height, lie across each other.
MIPixelRect MIRepIntersection(const MIPixelRect& a, const MIPixelRect& b);
// The zone in the object's own coordinates (origin at its lower-left corner), before it is
// cut to the frame; unknown zones are the zero rectangle.
MIPixelRect MIRepRawZoneRect(int zone, const MIRepZoneShape& shape);
// The zone cut to the frame (0, 0, W, H) when it reaches outside it, then moved to `origin`.
// An empty zone is a rectangle of zero size at the origin.
MIPixelRect MIRepRectForZone(int zone, const MIRepZoneShape& shape, MIPixelPoint origin = {});
// The first zone of `order` whose rectangle (at `origin`) holds the point (half-open), or -1.
int MIRepZoneAt(MIPixelPoint p, const MIRepZoneShape& shape, MIPixelPoint origin, const std::vector<int>& order);

// --- the muted mark: the two ends of each 45-degree diagonal across a rectangle, 8 pixels
// apart, each end `length` pixels long in both axes.
struct MIPixelSegment {
  MIPixelPoint a;
  MIPixelPoint b;
  bool operator==(const MIPixelSegment&) const = default;
};
inline constexpr double kMIMutedHatchSpacing = 8.0;
// Only the diagonals that can meet `clip` are made (none for an empty clip), so a body
// billions of pixels wide costs what its visible part costs.
std::vector<MIPixelSegment> MIMutedHatchSegments(const MIPixelRect& r, double length, const MIPixelRect& clip);

// --- the drop shadow: nine pieces around the frame, in drawing order.
enum MIShadowPiece : int {
  kMIShadowTopLeft = 0,
  kMIShadowLeft,
  kMIShadowBottomLeftCorner,
  kMIShadowBottomLeft,
  kMIShadowBottomCenter,
  kMIShadowBottomRight,
  kMIShadowBottomRightCorner,
  kMIShadowTopRight,
  kMIShadowRight,
  kMINbShadowPieces
};
struct MIPixelSize {
  double width = 0.0;
  double height = 0.0;
};
// Where each piece goes for a frame of `size` at `origin`, clipped to `clip` where the pieces
// stretch along the frame; none for a piece that is not drawn.
std::array<std::optional<MIPixelRect>, kMINbShadowPieces> MIShadowPieceRects(
    const std::array<MIPixelSize, kMINbShadowPieces>& pieces, MIPixelPoint origin, MIPixelSize size,
    const MIPixelRect& clip);

// --- a time slice over a clip: where a press starts the slice tracker. A press within 5
// pixels of one edge of the slice (`start`, `end` in pixels) moves that edge: the tracker
// starts at the other one; the start edge wins when both are near.
double MISliceTrackerStartX(double x, std::optional<std::pair<double, double>> slice);
