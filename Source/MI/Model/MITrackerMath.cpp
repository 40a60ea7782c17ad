/*
 * Turns drag input into frames, trims, verdicts and log text from the arguments alone, so nothing
 * is kept between calls and applying a result is left to the caller. A resize goes through
 * MIResizeFrame, whose result MIResizeChangesFrame compares with the frame before. A trim has one
 * more step: MITrimFrame clamps the dragged edge with the limits of MITrimLimitsFor, MITrimsFor
 * converts that frame into trims, and MITrimChanges compares them with the clip's own.
 */
#include "Source/MI/Model/MITrackerMath.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cmath>
#include <cstdio>

#include "Source/MI/Model/MIObject.h"

MIPixelPoint MIConstrainMovePoint(MIPixelPoint p, MIPixelPoint start, bool shift, bool horizontalLock) {
  if (shift) {
    // Travel of 30 across and 10 up resets y, which leaves a purely horizontal drag.
    const double dx = std::fabs(p.x - start.x);
    const double dy = std::fabs(p.y - start.y);
    if (dx < dy)
      p.x = start.x;
    else
      p.y = start.y;
  }
  // This comes after the Shift rule, so a locked object whose Shift drag kept the horizontal axis
  // ends exactly at the start point.
  if (horizontalLock)
    p.x = start.x;
  return p;
}

VostTime MIClampMoveOffset(VostTime offset, VostTime earliestStart) {
  // With the earliest start at 500, an offset of -800 becomes -500, while -200 passes unchanged.
  return offset < -earliestStart ? -earliestStart : offset;
}

namespace {

bool IsAncestor(const MIObject* ancestor, const MIObject* object) {
  // The walk begins at the parent, so an object is not its own ancestor; the caller tests equality
  // separately.
  for (const MIObject* o = object != nullptr ? object->parentObject() : nullptr; o != nullptr; o = o->parentObject())
    if (o == ancestor)
      return true;
  return false;
}

}  // namespace

MIObject* MIMoveDestination(MIObject* hit, const std::vector<MIObject*>& selected, MIObject* topLevel) {
  MIObject* k = hit;
  // Each change climbs at least one level, so the walk ends at the top level at the latest.
  while (k != nullptr && k != topLevel) {
    bool changed = false;
    // After a climb the scan restarts from the first selected object, since the new k may lie
    // inside one already passed. The break also matters because k may now be null, and the next
    // test would dereference it.
    for (MIObject* s : selected) {
      if (s == k || !k->isContainer()) {
        k = k->parentObject();
        changed = true;
        break;
      }
      // Every level between k and s is inside s as well, so the climb goes straight to the parent
      // of s.
      if (IsAncestor(s, k)) {
        k = s->parentObject();
        changed = true;
        break;
      }
    }
    if (!changed)
      break;
  }
  return k;
}

MIRect MIResizeFrame(const MIRect& start, const MIResizeEdges& edges, VostTime dt, MIVPos dv, const MISnapTimeFn& snapTime,
                     const MISnapVPosFn& snapVPos, VostTime minDuration, MIVPos minHeight) {
  MIRect f = start;
  if (edges.horizontal == 0) {
    // The end is taken once from the untouched frame, and the duration is derived from it, so
    // snapping the start cannot shift the end. For a start of 1000, duration 500, dt 600 and
    // minimum 100, s goes from 1600 to 1400 and the duration becomes 100.
    const VostTime maxX = MIMaxX(start);
    VostTime s = f.origin.time + dt;
    if (snapTime)
      s = snapTime(s);
    // The minimum is applied after snapping and wins over it, so the edge may end off the snap
    // position.
    if (minDuration > 0)
      s = std::min(s, maxX - minDuration);
    f.origin.time = s;
    f.size.duration = maxX - s;
  } else if (edges.horizontal == 2) {
    VostTime e = MIMaxX(start) + dt;
    if (snapTime)
      e = snapTime(e);
    if (minDuration > 0)
      e = std::max(e, f.origin.time + minDuration);
    f.size.duration = e - f.origin.time;
  }
  // Tested independently of the horizontal edge, so a corner drag changes both axes in one call.
  if (edges.vertical == 1) {
    const MIVPos maxY = start.origin.vpos + start.size.height;
    MIVPos v = f.origin.vpos + dv;
    if (snapVPos)
      v = snapVPos(v);
    if (minHeight > 0)
      v = std::min(v, maxY - minHeight);
    f.origin.vpos = v;
    f.size.height = maxY - v;
  } else if (edges.vertical == 3) {
    MIVPos top = start.origin.vpos + start.size.height + dv;
    if (snapVPos)
      top = snapVPos(top);
    if (minHeight > 0)
      top = std::max(top, f.origin.vpos + minHeight);
    f.size.height = top - f.origin.vpos;
  }
  return f;
}

bool MIResizeChangesFrame(bool hasMoved, const MIRect& before, const MIRect& after) {
  return hasMoved && !(before == after);
}

MITrimLimits MITrimLimitsFor(const MITrimClip& c) {
  // A clip shorter than the minimum uses its own duration: at 40 frames maxStart equals the
  // current start and minEndx the current end, so it can grow but not shrink.
  const VostTime minLength = std::min(kMIMinimalTrimLength, std::max<VostTime>(c.duration, 0));
  return {c.start - c.startTrim, c.start + c.duration - minLength, c.start + minLength,
          c.start + c.duration + c.endTrim};
}

MIRect MITrimFrame(const MIRect& proposed, int32_t edge, const MITrimClip& clip) {
  const MITrimLimits l = MITrimLimitsFor(clip);
  MIRect f = proposed;
  VostTime start = clip.start;
  VostTime endx = clip.start + clip.duration;
  // std::clamp is undefined when its low bound exceeds the high one. If a negative trim makes the
  // limits cross, the bounds collapse to maxStart here and to minEndx below.
  if (edge == 0)
    start = std::clamp(proposed.origin.time, std::min(l.minStart, l.maxStart), l.maxStart);
  else if (edge == 2)
    endx = std::clamp(MIMaxX(proposed), l.minEndx, std::max(l.minEndx, l.maxEndx));
  // The undragged edge comes from the clip, not from the proposal; only the vertical placement is
  // carried over from the proposed frame.
  f.origin.time = start;
  f.size.duration = endx - start;
  return f;
}

MITrims MITrimsFor(const MITrimClip& c, const MIRect& frame) {
  // Trims and visible length keep a constant sum. A clip at 1000 lasting 500 with trims 200 and
  // 50, given a frame from 900 to 1500, gets trims 100 and 50: 750 before and after.
  return {c.startTrim + (frame.origin.time - c.start), c.endTrim + ((c.start + c.duration) - MIMaxX(frame))};
}

bool MITrimChanges(bool hasMoved, const MITrimClip& clip, const MITrims& trims) {
  return hasMoved && (trims.start != clip.startTrim || trims.end != clip.endTrim);
}

MIStretchVerdict MIDecideStretch(MIStretchClipKind kind, VostTime d1, VostTime d0, VostTime rounded) {
  // The refusals precede the equality test, so an empty duration is refused even when it equals
  // the old one.
  if (kind == MIStretchClipKind::kAudio && d1 <= 0)
    return MIStretchVerdict::kRefuseEmpty;
  if (kind != MIStretchClipKind::kAudio && (rounded <= 0 || d1 <= 0))
    return MIStretchVerdict::kRefuseUnderOneFrame;
  if (d1 == d0)
    return MIStretchVerdict::kUnchanged;
  // The half is an integer division: for d0 = 1001 it is 500, so d1 = 500 stretches without the
  // question and 499 asks.
  if (kind == MIStretchClipKind::kVideo && d1 < d0 / 2)
    return MIStretchVerdict::kAskRender;
  return MIStretchVerdict::kStretch;
}

std::optional<MIStretchSource> MIStretchedImageSource(double imageWidth, const MIPixelRect& frame,
                                                      const MIPixelRect& clip) {
  // The negated comparisons also turn away NaN, which a plain <= 0 test would let through.
  if (!(imageWidth > 0.0) || !(frame.width > 0.0) || !(clip.width > 0.0))
    return std::nullopt;
  // An image 200 wide, with a frame of 400 and a clip of 100, gives ratio 4 and width 50, taken
  // from x 0 when the left edges coincide and from x 150 otherwise.
  const double ratio = frame.width / clip.width;
  const double width = imageWidth / ratio;
  return MIStretchSource{clip.x == frame.x ? 0.0 : imageWidth - width, width};
}

int32_t MILocatorAvoidIndex(MILocatorType type) {
  switch (type) {
    case MILocatorType::kLeft:
      return -3;
    case MILocatorType::kPlayBar:
      return -2;
    case MILocatorType::kRight:
      return -1;
    default:
      return 0;
  }
}

MIMarkerRelease MIDecideMarkerRelease(bool create, MIRulerBand band, bool live, VostTime initial, VostTime t) {
  // Rewriting the band first means the switch sees kOutside only when no live marker exists.
  if (band == MIRulerBand::kOutside && live)
    band = MIRulerBand::kLower;
  switch (band) {
    case MIRulerBand::kLower:
      if (create)
        return {MIMarkerRelease::kCreate, t, t};
      // A marker released at the time it was grabbed yields kNothing, so no move is reported.
      return initial == t ? MIMarkerRelease{} : MIMarkerRelease{MIMarkerRelease::kMove, initial, t};
    case MIRulerBand::kUpper:
      if (create)
        return {};
      return {MIMarkerRelease::kDelete, initial, initial};
    case MIRulerBand::kOutside:
      break;
  }
  return {};
}

namespace {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  // vsnprintf cuts longer text at the buffer's end; the lines built here, with at most two 64-bit
  // numbers, fit.
  char buffer[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

}  // namespace

std::string MIMoveLogLine(bool copy, VostTime offset) {
  return copy ? Format("Create Clip From Selection with offset = %" PRId64, offset)
              : Format("Move (through main view), offset = %" PRId64, offset);
}

std::string MITrimLogLine(VostTime s, VostTime e) {
  return Format("Trim, startTrim = %" PRId64 ", endTrim = %" PRId64, s, e);
}

std::string MIStretchLogLine(VostTime d) { return Format("TimeStretch, new duration = %" PRId64, d); }

std::string MIMarkerLogLine(const MIMarkerRelease& r) {
  switch (r.kind) {
    case MIMarkerRelease::kCreate:
      return Format("Create Marker at time = %" PRId64, r.to);
    case MIMarkerRelease::kMove:
      return Format("Move Marker from %" PRId64 " to %" PRId64, r.from, r.to);
    case MIMarkerRelease::kDelete:
      return Format("Delete Marker at time = %" PRId64, r.from);
    case MIMarkerRelease::kNothing:
      break;
  }
  return {};
}
