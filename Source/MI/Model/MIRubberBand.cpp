/*
 * Pure rectangle arithmetic for dragging a selection band: its shape, what to redraw, what it
 * catches and what ends up selected.
 */
#include "Source/MI/Model/MIRubberBand.h"

#include <algorithm>
#include <cmath>

MIPixelRect MIRectWithPoints(MIPixelPoint a, MIPixelPoint b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y)};
}

void MIRubberBandRedrawStrips(const MIPixelRect& o, const MIPixelRect& n, MIPixelRect* vRect, MIPixelRect* hRect) {
  // With both edges of an axis moved there is no fixed side to build strips from, so both whole
  // bands are redrawn.
  const bool bothX = n.x != o.x && n.maxX() != o.maxX();
  const bool bothY = n.y != o.y && n.maxY() != o.maxY();
  if (bothX || bothY) {
    *vRect = n;
    *hRect = o;
    return;
  }
  MIPixelRect v;
  MIPixelRect h;
  // The left edge stayed. If the right edge goes from 100 to 120, v is the column 100 to 120 and h
  // spans the shared 0 to 100, so the strips do not overlap.
  if (n.x == o.x) {
    v.x = std::min(n.maxX(), o.maxX());
    v.width = std::abs(n.maxX() - o.maxX());
    h.x = n.x;
    h.width = std::abs(std::min(n.maxX(), o.maxX()) - n.x);
  } else {
    v.x = std::min(n.x, o.x);
    v.width = std::abs(n.x - o.x);
    h.x = std::max(n.x, o.x);
    h.width = std::abs(n.maxX() - std::max(n.x, o.x));
  }
  if (n.y == o.y) {
    h.y = std::min(n.maxY(), o.maxY());
    h.height = std::abs(n.maxY() - o.maxY());
    v.y = n.y;
    v.height = std::abs(std::max(n.maxY(), o.maxY()) - n.y);
  } else {
    h.y = std::min(n.y, o.y);
    h.height = std::abs(n.y - o.y);
    v.y = std::min(n.y, o.y);
    v.height = std::abs(n.maxY() - std::min(n.y, o.y));
  }
  *vRect = v;
  *hRect = h;
}

bool MIRubberBandCatches(const MIPixelRect& band, const MIPixelRect& frame) {
  if (band.isEmpty() || frame.isEmpty())
    return false;
  const bool overlap = band.x < frame.maxX() && frame.x < band.maxX() && band.y < frame.maxY() && frame.y < band.maxY();
  if (!overlap)
    return false;
  // Edges count as inside, so a frame equal to the band is not caught.
  const bool frameHoldsBand = frame.x <= band.x && band.maxX() <= frame.maxX() && frame.y <= band.y &&
                              band.maxY() <= frame.maxY();
  return !frameHoldsBand;
}

bool MIRubberBandSelects(MIRubberBandMode mode, bool caught, bool wasSelected) {
  switch (mode) {
    case MIRubberBandMode::kReplace:
      return caught;
    case MIRubberBandMode::kToggle:
      // A caught object flips its state, and the others keep theirs.
      return caught != wasSelected;
    case MIRubberBandMode::kExtend:
      return caught || wasSelected;
  }
  return caught;
}
