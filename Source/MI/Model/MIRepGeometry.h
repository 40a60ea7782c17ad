#pragma once
// The rectangles a representation derives from its frame (y up: the title band is the top
// of the frame, the body lies below it), in timeline pixels.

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
