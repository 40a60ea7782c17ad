/*
 * Computes palette frames by arithmetic on y-up rectangles, with no window or state behind it. The
 * lay-out fills columns from the top right of the first screen in the list and falls back to
 * centring; the variant that avoids the document's head runs the same lay-out again on a shortened
 * visible frame. The remaining functions test frames against screens or against each other, and
 * turn a frame into saved text and back.
 */
#include "Source/MI/Model/MIPaletteLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

bool PointOnScreen(const MIScreenList& screens, float x, float y) {
  for (const MIScreenFrames& screen : screens)
    if (IsNSPointInRect(NSPoint{x, y}, screen.visibleFrame)) return true;
  return false;
}

// Uses the centre of the given rectangle: on a 1000 x 800 screen at the origin, a 200 x 100
// palette lands at x 400, y 350.
NSRect Centred(const NSRect& screen, float w, float h) {
  return {(screen.x + screen.width * 0.5f) - w * 0.5f, (screen.y + screen.height * 0.5f) - h * 0.5f, w, h};
}

} // namespace

bool MIFrameContainsFrame(const NSRect& outer, const NSRect& inner) {
  return outer.x <= inner.x && outer.y <= inner.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

// Each corner is tested by itself, so a frame that straddles two adjoining screens can pass
// although neither holds it whole.
bool MIIsFrameOnScreen(const MIScreenList& screens, const NSRect& frame) {
  const float right = frame.x + frame.width;
  const float top = frame.y + frame.height;
  return PointOnScreen(screens, frame.x, frame.y) && PointOnScreen(screens, right, frame.y) &&
         PointOnScreen(screens, frame.x, top) && PointOnScreen(screens, right, top);
}

bool MIPaletteFrameNeedsRelayout(const MIScreenList& screens, const NSRect& frame) {
  const float s = kMIPaletteCornerSquare;
  // In y-up coordinates the top edge is y + height, so the squares start one side length below it.
  const NSRect left{frame.x, frame.y + frame.height - s, s, s};
  const NSRect right{frame.x + frame.width - s, frame.y + frame.height - s, s, s};
  for (const MIScreenFrames& screen : screens)
    if (MIFrameContainsFrame(screen.visibleFrame, left) || MIFrameContainsFrame(screen.visibleFrame, right))
      return false;
  return true;
}

std::vector<NSRect> MILayOutPalettes(const MIScreenList& screens, const std::vector<NSRect>& sizes) {
  std::vector<NSRect> frames;
  frames.reserve(sizes.size());
  if (screens.empty()) {
    for (const NSRect& size : sizes) frames.push_back({0, 0, size.width, size.height});
    return frames;
  }
  const NSRect S = screens.front().frame;
  const NSRect V = screens.front().visibleFrame;
  const float m = kMIPaletteMargin;
  const float top = V.y + V.height;
  // Left edge of everything placed so far; it starts at the visible frame's right edge, so the
  // first column and later ones share one formula.
  float left = V.x + V.width;
  // Once set, it stays set for the rest of the loop, so no later palette returns to the columns.
  bool centring = false;
  NSRect previous;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const float w = sizes[i].width;
    const float h = sizes[i].height;
    NSRect r;
    if (i == 0) {
      r = {left - w - m, top - h - m, w, h};
    } else {
      r = {previous.x + previous.width - w, previous.y - h - m, w, h};
      // In a visible frame of 1000 x 700 at the origin, a 200 x 300 palette goes to (796, 396). A
      // 200 x 500 one below it would need y -108, so it opens a column at x 796 - 200 - 4 = 592, y
      // 196.
      if (!MIFrameContainsFrame(V, r)) r = {left - w - m, top - h - m, w, h};
    }
    if (centring || !MIIsFrameOnScreen(screens, r)) {
      centring = true;
      r = Centred(S, w, h);
    }
    frames.push_back(r);
    previous = r;
    if (r.x < left) left = r.x;
  }
  return frames;
}

std::optional<float> MIPaletteColumnLeft(const std::vector<NSRect>& frames, const NSRect& visibleFrame) {
  std::optional<float> left;
  for (const NSRect& frame : frames)
    if (IsNSPointInRect(NSPoint{frame.x, frame.y + frame.height}, visibleFrame) && (!left || frame.x < *left))
      left = frame.x;
  return left;
}

bool MIFramesOverlap(const NSRect& a, const NSRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

std::vector<NSRect> MILayOutPalettesClearOf(const MIScreenList& screens, const std::vector<NSRect>& sizes,
                                            const NSRect& head) {
  std::vector<NSRect> frames = MILayOutPalettes(screens, sizes);
  const bool covers =
      std::any_of(frames.begin(), frames.end(), [&head](const NSRect& frame) { return MIFramesOverlap(frame, head); });
  if (!covers || screens.empty()) return frames;
  MIScreenList below = screens;
  NSRect& V = below.front().visibleFrame;
  // The smaller value wins, so a head lying above the visible frame does not stretch it. Only
  // visibleFrame is cut; centring still uses the whole screen frame.
  const float top = std::min(V.y + V.height, head.y);
  if (top <= V.y) return frames;
  V.height = top - V.y;
  return MILayOutPalettes(below, sizes);
}

NSRect MIFrameClearOfHead(const NSRect& frame, const NSRect& head, const NSRect& visibleFrame) {
  if (!MIFramesOverlap(frame, head)) return frame;
  NSRect moved = frame;
  // Puts the top edge at the head's bottom: with head.y 650, a height of 300 gives y 350. A height
  // of 700 would give -50, so a visible frame starting at 0 holds it at 0 and the palette still
  // overlaps the head.
  moved.y = std::max(head.y - frame.height, visibleFrame.y);
  return moved;
}

std::string MIStringWithSavedFrame(const NSRect& frame, const NSRect& screen) {
  char text[160];
  std::snprintf(text, sizeof text, "%.0f %.0f %.0f %.0f %.0f %.0f %.0f %.0f ", std::round(frame.x),
                std::round(frame.y), std::round(frame.width), std::round(frame.height), std::round(screen.x),
                std::round(screen.y), std::round(screen.width), std::round(screen.height));
  return text;
}

std::optional<NSRect> MISavedFrameFromString(const std::string& saved) {
  std::istringstream in(saved);
  double v[4];
  for (double& value : v) {
    // Negative positions pass, as a screen may lie left of or below the main one. The magnitude
    // limit is checked before the values are narrowed to float. The screen numbers that follow the
    // first four are not read.
    if (!(in >> value) || !std::isfinite(value) || std::fabs(value) > 1e7) return std::nullopt;
  }
  if (v[2] <= 0 || v[3] <= 0) return std::nullopt;
  return NSRect{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                static_cast<float>(v[3])};
}
