/*
 * Decides which tracker a press asks for, without creating it. Hit tests use the local point,
 * while the start in the answer is in view coordinates.
 */
#include "Source/MI/Model/MIRepPress.h"

namespace {

// Measured with titleImageHeight, not the shape's titleHeight: a height of 60 and a picture of 10
// start the band at y 50.
bool InTitleBand(const MIRepPressInput& in) { return in.local.y >= in.shape.height - in.titleImageHeight; }

MIPixelPoint InView(const MIRepPressInput& in) { return {in.local.x + in.origin.x, in.local.y + in.origin.y}; }

MIRepPressAnswer Slice(MIPixelPoint start, std::optional<VostTime> startTime = std::nullopt) {
  return {2, MIRepPressTracker::SliceSelection, start, -1, startTime};
}

}  // namespace

MIRepPressAnswer MIClipPressAnswer(const MIRepPressInput& in, bool textClip) {
  if (textClip || InTitleBand(in))
    return {};
  MIPixelPoint p = InView(in);
  // Done after the move to view coordinates, because the slice edges are view pixels.
  p.x = MISliceTrackerStartX(p.x, in.slice);
  return Slice(p);
}

MIRepPressAnswer MIContainerPressAnswer(const MIRepPressInput& in) {
  if (InTitleBand(in) || !in.option)
    return {};
  return Slice(InView(in));
}

std::optional<MIRepPressAnswer> MIAudioClipEndPress(const MIRepPressInput& in, VostTime absoluteStart,
                                                    VostTime duration) {
  const MIPixelPoint p = InView(in);
  const MIRepPressTracker corner = in.option ? MIRepPressTracker::TimeStretch : MIRepPressTracker::Trim;
  // The squares are listed first so that they win where an edge strip covers the same corner, as
  // it does when audioOrVideoClip is false.
  switch (MIRepZoneAt(in.local, in.shape, {}, {kMIZoneBottomRightSquare, kMIZoneBottomLeftSquare, kMIZoneRightEdge,
                                               kMIZoneLeftEdge})) {
    case kMIZoneBottomRightSquare:
      return MIRepPressAnswer{2, corner, p, 2, std::nullopt};
    case kMIZoneBottomLeftSquare:
      return MIRepPressAnswer{2, corner, p, 0, std::nullopt};
    case kMIZoneRightEdge:
      return Slice(p, absoluteStart + duration);
    case kMIZoneLeftEdge:
      return Slice(p, absoluteStart);
    default:
      return std::nullopt;
  }
}
