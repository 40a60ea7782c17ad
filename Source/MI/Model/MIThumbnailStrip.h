#pragma once
// The arithmetic of a video clip's thumbnail strip: how many pictures fit in its body, where
// each one lies, which of them a redraw reaches, which clip time each shows and which slot
// (one per video frame of the clip) keeps it. Times stay 64-bit and positions double, so
// clips of any length and zoom come out exact enough to tell neighbouring frames apart.

#include <cstdint>
#include <optional>

#include "Source/MI/Model/MITimelineScale.h"
#include "Source/Vost/VostTime.h"

// The size thumbnails are made and kept at; drawing scales them.
inline constexpr int kMIThumbnailWidth = 133;
inline constexpr int kMIThumbnailHeight = 100;

struct MIThumbnailStrip {
  // One picture's width and height, and the gap between neighbours.
  double width = 0.0;
  double height = 0.0;
  double gap = 0.0;
  // How many pictures the body holds, and the first and last one the redraw reaches
  // (first > last when none).
  int64_t count = 0;
  int64_t first = 0;
  int64_t last = -1;
  bool operator==(const MIThumbnailStrip&) const = default;
};

// The strip of a body (y up) for a redraw of `clip`. None when the body is too low to show a
// picture one pixel high (its bottom pixel and two above the pictures stay the body's), or
// when the redraw is no wider or higher than a tenth of a pixel.
std::optional<MIThumbnailStrip> MIThumbnailStripLayout(const MIPixelRect& body, const MIPixelRect& clip);

// The rectangle of picture `index`: the first starts at the body's left edge and, with more
// than one, the last ends at its right edge.
MIPixelRect MIThumbnailRect(const MIThumbnailStrip& strip, const MIPixelRect& body, int64_t index);

// The clip time (before rounding to a video frame) picture `index` shows, for a clip of
// `duration`: its left edge's share of the body's width. A single picture shows time 0.
VostTime MIThumbnailClipTime(const MIThumbnailStrip& strip, const MIPixelRect& body, int64_t index, VostTime duration);

// The part of a thumbnail picture (kMIThumbnailWidth × kMIThumbnailHeight, y down as images
// count) that lands on `visible`, the part of `thumbnail` being drawn.
MIPixelRect MIThumbnailSourceRect(const MIPixelRect& thumbnail, const MIPixelRect& visible);

// Slots: one per video frame of the clip, at least one.
int64_t MIThumbnailSlotCount(VostTime duration, VostTime videoFrame);
// The slot of a clip time, within [0, slots).
int64_t MIThumbnailSlotOf(VostTime clipTime, VostTime videoFrame, int64_t slots);

// The completed strip's summary: the clip time between neighbouring pictures, and the time of
// the first drawn one given the last.
VostTime MIThumbnailStepDuration(const MIThumbnailStrip& strip, const MIPixelRect& body, VostTime duration);
