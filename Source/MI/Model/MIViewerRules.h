#pragma once
// The viewer palette's size and place rules: the picture size of each working codec type,
// the magnification a document gets when it stored none, where the window goes when its
// magnification changes (top edge kept, then pulled inside the screen's visible frame) and
// which title bar it needs. Frames are y-up screen rectangles.

#include <cstdint>

#include "Source/MI/Model/MIGeometry.h"

struct MIViewerPictureSize {
  int32_t width = 320;
  int32_t height = 240;
  // The magnification of a document without a stored one.
  float defaultMagnification = 1.0f;
  bool operator==(const MIViewerPictureSize&) const = default;
};

// 0: 768 x 576, 1: 720 x 540, 4: 1024 x 576, 5: 960 x 540 (each shown at one half by
// default); 2: 320 x 240, 3: 160 x 120 and any other type 320 x 240 (shown at 1.0).
MIViewerPictureSize MIViewerPictureSizeForCodec(int32_t codecType);

// Whether a magnification read from a document's settings is used: a finite value from
// 0.1 to 4 (a settings file may come from anyone; a huge value would make a huge window).
bool MIIsViewerMagnification(double magnification);

// The frame after a size change: the new size with the old top edge and left edge, then
// kept inside the visible frame in this order: left edge raised to the visible left; a
// right edge past the visible right moves x to right - width; bottom raised to the visible
// bottom; a top past the visible top moves y to top - height. Only the position changes:
// a frame larger than the screen stays that large.
NSRect MIViewerFrameForSize(const NSRect& oldFrame, float newWidth, float newHeight, const NSRect& visible);

// Narrower than 180 points the viewer's title bar has no close box.
inline constexpr float kMIViewerCloseBoxMinWidth = 180.0f;
inline bool MIViewerNeedsCloseBox(float frameWidth) { return frameWidth >= kMIViewerCloseBoxMinWidth; }
