/*
 * Spaces pictures of fixed proportions evenly across a clip's body and maps them to clip times and
 * slots. The layout fixes size, gap and reachable range once; the rectangle, clip time and step
 * functions then all work from the same pitch, width plus gap, so a picture's place and its time
 * agree.
 */
#include "Source/MI/Model/MIThumbnailStrip.h"

#include <algorithm>
#include <cmath>

namespace {

// NaN is the one value unequal to itself; it gives 0, since clamp would pass it through.
int64_t Trunc(double v) {
  if (!(v == v))
    return 0;
  // Clamped well inside int64 so that the conversion is defined for any body.
  return static_cast<int64_t>(std::clamp(v, -9.0e18, 9.0e18));
}

}  // namespace

std::optional<MIThumbnailStrip> MIThumbnailStripLayout(const MIPixelRect& body, const MIPixelRect& clip) {
  // The negated comparisons turn away NaN as well as small sizes.
  if (!(clip.width > 0.1) || !(clip.height > 0.1))
    return std::nullopt;
  MIThumbnailStrip s;
  s.height = body.height - 3.0;
  // Below one pixel the count would divide by a width that truncates to nothing.
  if (!(s.height >= 1.0) || !(body.width > 0.0))
    return std::nullopt;
  s.width = s.height * 1.333;
  // At least two pixels separate pictures, and with a height of 1 or more the step is 3 or more,
  // never zero. A body of 500 by 103 gives height 100, width 133.3, step 135, count 3 and gap
  // 50.05.
  const int64_t step = Trunc(s.width + 2.0);
  s.count = Trunc(body.width) / step;
  // Handled apart because the gap below divides by count - 1.
  if (s.count <= 1) {
    s.count = 1;
    s.gap = 0.0;
    s.first = 0;
    s.last = 0;
    return s;
  }
  s.gap = (body.width - static_cast<double>(s.count) * s.width) / static_cast<double>(s.count - 1);
  const double pitch = s.width + s.gap;
  // With a pitch of 183.35, a clip from 190 to 200 gives first 1 and last 2: the range runs one
  // picture past the clip's right edge, capped at the final one.
  s.first = std::max<int64_t>(0, Trunc((clip.x - body.x) / pitch));
  s.last = std::min(s.count - 1, Trunc((clip.x - body.x + clip.width) / pitch) + 1);
  return s;
}

MIPixelRect MIThumbnailRect(const MIThumbnailStrip& strip, const MIPixelRect& body, int64_t index) {
  return {body.x + static_cast<double>(index) * (strip.width + strip.gap), body.y + 1.0, strip.width, strip.height};
}

VostTime MIThumbnailClipTime(const MIThumbnailStrip& strip, const MIPixelRect& body, int64_t index, VostTime duration) {
  if (strip.count <= 1 || !(body.width > 0.0))
    return 0;
  const double x = static_cast<double>(index) * (strip.width + strip.gap);
  return Trunc((x / body.width) * static_cast<double>(duration));
}

MIPixelRect MIThumbnailSourceRect(const MIPixelRect& thumbnail, const MIPixelRect& visible) {
  if (!(thumbnail.width > 0.0) || !(thumbnail.height > 0.0))
    return {};
  const double sx = thumbnail.width / kMIThumbnailWidth;
  const double sy = thumbnail.height / kMIThumbnailHeight;
  // Flips y: the top edge of the thumbnail becomes source row 0. A fully visible thumbnail gives
  // 0, 0, 133, 100.
  return {(visible.x - thumbnail.x) / sx, (thumbnail.maxY() - visible.maxY()) / sy, visible.width / sx,
          visible.height / sy};
}

int64_t MIThumbnailSlotCount(VostTime duration, VostTime videoFrame) {
  if (videoFrame <= 0 || duration <= 0)
    return 1;
  // A partial frame at the end gets no slot: 1050 at 100 per frame makes 10.
  return std::max<int64_t>(1, duration / videoFrame);
}

int64_t MIThumbnailSlotOf(VostTime clipTime, VostTime videoFrame, int64_t slots) {
  if (slots <= 0)
    return 0;
  if (videoFrame <= 0 || clipTime <= 0)
    return 0;
  // To the nearest frame, as the working movie rounds a time to its frames.
  const int64_t slot = clipTime / videoFrame + (clipTime % videoFrame >= (videoFrame + 1) / 2 ? 1 : 0);
  // Rounding up can step past the end: time 990 at 100 per frame rounds to 10, which ten slots
  // bring back to 9.
  return std::min(slot, slots - 1);
}

VostTime MIThumbnailStepDuration(const MIThumbnailStrip& strip, const MIPixelRect& body, VostTime duration) {
  if (!(body.width > 0.0))
    return 0;
  return Trunc(((strip.width + strip.gap) / body.width) * static_cast<double>(duration));
}
