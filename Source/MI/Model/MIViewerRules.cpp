/*
 * Works out the viewer's picture size, accepted magnification and window position from the
 * arguments alone.
 */
#include "Source/MI/Model/MIViewerRules.h"

MIViewerPictureSize MIViewerPictureSizeForCodec(int32_t codecType) {
  switch (codecType) {
    case 0: return {768, 576, 0.5f};
    case 1: return {720, 540, 0.5f};
    case 2: return {320, 240, 1.0f};
    case 3: return {160, 120, 1.0f};
    case 4: return {1024, 576, 0.5f};
    case 5: return {960, 540, 0.5f};
    default: return {320, 240, 1.0f};
  }
}

bool MIIsViewerMagnification(double m) { return m >= 0.1 && m <= 4.0; }

NSRect MIViewerFrameForSize(const NSRect& old, float w, float h, const NSRect& v) {
  // With y pointing up, a frame at y 100 and 300 high, resized to 200, moves to y 200 and keeps
  // its top at 400.
  NSRect r{old.x, old.y + old.height - h, w, h};
  if (r.x < v.x) r.x = v.x;
  if (r.x + r.width > v.x + v.width) r.x = v.x + v.width - r.width;
  if (r.y < v.y) r.y = v.y;
  // Coming last, this wins for a frame taller than the screen: its top stays visible and its
  // bottom hangs below.
  if (r.y + r.height > v.y + v.height) r.y = v.y + v.height - r.height;
  return r;
}
