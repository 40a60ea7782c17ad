/*
 * Pulls a time or a vertical position to the nearest candidate inside the snap radius, measured in
 * pixels at the current zoom. MISnapperDB flattens the object tree into records of absolute edges,
 * which stay as they were until the next whole rebuild. snapTime and snapVPos read the context's
 * options and offer grid lines, positions and recorded edges to one Best, which keeps the nearest.
 * snapRectByShifting runs both on opposite edges of a rectangle and moves it by the better result
 * on each axis.
 */
#include "Source/MI/Model/MISnapper.h"

#include <cmath>
#include <cstdlib>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MITimelineGrid.h"
#include "Source/Vost/TVostWSObj.h"

// Takes absolute positions, so edges of objects at different nesting depths can be compared
// directly. An object without a workspace object keeps 0 for both times.
MIObjectBoundsInfo MIObjectBoundsInfo::initWithMIObject(MIObject* object) {
  MIObjectBoundsInfo info;
  info.fObj = object;
  info.fIsContainer = object->isContainer();
  if (const TVostWSObj* ws = object->WSObject()) {
    info.fStart = ws->GetAbsoluteStartTime();
    info.fEndx = info.fStart + ws->GetDuration();
  }
  const MIVPos v = object->getAbsoluteVerticalPos();
  info.fBottom = v;
  info.fTopx = v + object->getHeight();
  // The lower edge of the title strip is a snapping place too: bottom 100, height 50 and title 10
  // give top 150 and body top 140.
  info.fBodyTopx = info.fTopx - object->getTitleHeight();
  return info;
}

// The old records go first, so a null container leaves the database empty; the rebuild is counted
// even then.
void MISnapperDB::refreshWholeSnapDB(MIObject* topLevelContainer) {
  ++fRebuilds;
  fRecords.clear();
  if (topLevelContainer == nullptr)
    return;
  for (const VostObjCPtr<MIObject>& child : topLevelContainer->getChildren())
    refreshSnapDBRecursive(child.get());
}

void MISnapperDB::refreshSnapDBRecursive(MIObject* object) {
  fRecords.push_back(MIObjectBoundsInfo::initWithMIObject(object));
  for (const VostObjCPtr<MIObject>& child : object->getChildren())
    refreshSnapDBRecursive(child.get());
}

namespace {

// The running best: a candidate is taken strictly inside the radius and strictly nearer
// than the one held, so on a tie the one tested first stays.
template <class Value>
struct Best {
  Value value;
  float distance = kMINoSnapDistance;

  // The starting distance of 2000 lies far outside the radius, so the first candidate within it is
  // accepted. A NaN distance fails both comparisons and is never taken.
  void test(Value candidate, double d) {
    const float df = static_cast<float>(d);
    if (df < kMISnapRadius && df < distance) {
      distance = df;
      value = candidate;
    }
  }
};

// A bound, in model units, beyond which no candidate can lie within the radius: records
// are skipped with one subtraction before any conversion.
double Reach(double unitsAtRadius) {
  if (!std::isfinite(unitsAtRadius))
    return HUGE_VAL;
  // The slack keeps rounding from dropping a candidate just inside the radius: 1400 units become
  // 1402.4. This only filters; Best::test still decides. A non-finite conversion turns the filter
  // off.
  return std::abs(unitsAtRadius) * 1.001 + 1.0;
}

}  // namespace

// Candidates are tested in the order grid, locators and play position, markers, object edges, and
// that order settles ties. A null pixDelta is allowed.
VostTime MISnapper::snapTime(VostTime t, float* pixDelta, uint32_t modifiers, int32_t avoidLocatorIndex) const {
  Best<VostTime> best{t};
  if ((modifiers & kMISnapOffModifier) != 0 || fContext == nullptr) {
    if (pixDelta != nullptr)
      *pixDelta = kMINoSnapDistance;
    return t;
  }
  const MISnapContext& c = *fContext;
  const uint32_t options = c.snapOptionsMask();
  const double td = static_cast<double>(t);
  if ((options & kMISnapTimeGrid) != 0) {
    const double u = c.gridTimeUnit();
    if (u > 0.0 && std::isfinite(u)) {
      // Floor keeps the two lines on either side of a negative time: -130 with a unit of 100 gives
      // -200 and -100.
      const double lower = u * std::floor(td / u);
      const double upper = lower + u;
      const double dl = std::abs(c.doubleTimeToPixel(td - lower));
      const double du = std::abs(c.doubleTimeToPixel(upper - td));
      // The distance is measured to the exact line, which may be fractional, while the value kept
      // is cut to a whole frame.
      best.test(static_cast<VostTime>(std::trunc(lower)), dl);
      best.test(static_cast<VostTime>(std::trunc(upper)), du);
    }
  }
  auto timeDistance = [&](VostTime candidate) {
    const double diff = std::abs(td - static_cast<double>(candidate));
    return std::abs(c.doubleTimeToPixel(diff));
  };
  if ((options & kMISnapPositions) != 0) {
    const std::array<VostTime, 3> positions = c.locators();
    // Indexes 0 to 2 correspond to the avoid codes -3 to -1, so the default of -4 leaves none out.
    // Without this, a position being moved could be caught by its own place.
    for (int32_t i = 0; i < 3; ++i)
      if (i - 3 != avoidLocatorIndex)
        best.test(positions[static_cast<size_t>(i)], timeDistance(positions[static_cast<size_t>(i)]));
    for (VostTime marker : c.markers())
      best.test(marker, timeDistance(marker));
  }
  if ((options & kMISnapObjectTimes) != 0) {
    if (const MISnapperDB* db = c.snapperDB()) {
      // Computed once per call, as it depends on the zoom and not on the record.
      const double reach = Reach(c.pixelToDoubleTime(kMISnapRadius));
      for (const MIObjectBoundsInfo& record : db->records()) {
        if (std::abs(td - static_cast<double>(record.fStart)) < reach)
          best.test(record.fStart, timeDistance(record.fStart));
        if (std::abs(td - static_cast<double>(record.fEndx)) < reach)
          best.test(record.fEndx, timeDistance(record.fEndx));
      }
    }
  }
  if (pixDelta != nullptr)
    *pixDelta = best.distance;
  return best.value;
}

MIVPos MISnapper::snapVPos(MIVPos v, float* pixDelta, uint32_t modifiers) const {
  Best<MIVPos> best{v};
  if ((modifiers & kMISnapOffModifier) != 0 || fContext == nullptr) {
    if (pixDelta != nullptr)
      *pixDelta = kMINoSnapDistance;
    return v;
  }
  const MISnapContext& c = *fContext;
  const uint32_t options = c.snapOptionsMask();
  // Widened to 64 bits so that the grid products and differences below cannot overflow.
  const int64_t vv = v;
  if ((options & kMISnapVPosGrid) != 0) {
    const int64_t s = c.gridVSpacing();
    if (s > 0) {
      int64_t q = vv / s;
      // Integer division rounds towards zero, so a negative position off the grid needs one step
      // down: -130 / 100 gives -1, corrected to -2, for lines -200 and -100. Exactly -200 stays at
      // -2.
      if (vv < 0 && q * s != vv)
        --q;
      const int64_t lower = q * s;
      const int64_t upper = lower + s;
      const double dl = std::abs(c.vposToPixel(static_cast<double>(vv - lower)));
      const double du = std::abs(c.vposToPixel(static_cast<double>(upper - vv)));
      best.test(static_cast<MIVPos>(lower), dl);
      // A line above the 32-bit range is not offered, as the cast would turn it into a different
      // position.
      if (upper <= INT32_MAX)
        best.test(static_cast<MIVPos>(upper), du);
    }
  }
  if ((options & kMISnapObjectVPos) != 0) {
    if (const MISnapperDB* db = c.snapperDB()) {
      const double reach = Reach(c.pixelToVPos(kMISnapRadius));
      auto test = [&](MIVPos candidate) {
        const double diff = std::abs(static_cast<double>(vv - candidate));
        if (diff < reach)
          best.test(candidate, std::abs(c.vposToPixel(diff)));
      };
      // Within one object the top wins a tie over the body top, and the body top over the bottom.
      for (const MIObjectBoundsInfo& record : db->records()) {
        test(record.fTopx);
        test(record.fBodyTopx);
        test(record.fBottom);
      }
    }
  }
  if (pixDelta != nullptr)
    *pixDelta = best.distance;
  return best.value;
}

MIRect MISnapper::snapRectByShifting(const MIRect& r, uint32_t modifiers) const {
  if ((modifiers & kMISnapOffModifier) != 0)
    return r;
  const VostTime start = r.origin.time;
  const VostTime end = r.origin.time + r.size.duration;
  float ds = 0.0f;
  float de = 0.0f;
  const VostTime snappedStart = snapTime(start, &ds, modifiers);
  const VostTime snappedEnd = snapTime(end, &de, modifiers);
  // An edge that caught nothing reports 2000 and loses to one that did. If the start is 6 pixels
  // from its candidate and the end 3, the end's shift moves both. If neither caught anything, the
  // start's shift is zero.
  const VostTime shiftT = ds <= de ? snappedStart - start : snappedEnd - end;
  const MIVPos top = r.origin.vpos;
  const MIVPos bottom = r.origin.vpos + r.size.height;
  float dt = 0.0f;
  float db = 0.0f;
  const MIVPos snappedTop = snapVPos(top, &dt, modifiers);
  const MIVPos snappedBottom = snapVPos(bottom, &db, modifiers);
  const MIVPos shiftV = dt <= db ? snappedTop - top : snappedBottom - bottom;
  // Only the origin moves, and each axis is decided separately, so the time can snap while the
  // position stays.
  return {{start + shiftT, top + shiftV}, r.size};
}
