#pragma once
// Snapping: while something is dragged on the timeline its time and vertical position are
// pulled to the nearest significant place within 14 pixels — grid lines, the locators and
// the play position, the markers, and the edges of every object. The edges come from a
// database of records rebuilt after each command, undo and redo (never during a drag, so
// the objects being dragged still offer where they were).
//
// Distances are absolute and grid lines are found by floor division, so a time left of
// zero snaps to its own neighbours and never to zero.

#include <array>
#include <cstdint>
#include <vector>

#include "Source/MI/Model/MIGeometry.h"
#include "Source/Vost/VostTime.h"

class MIObject;

// Candidates are taken only strictly nearer than this many pixels.
inline constexpr float kMISnapRadius = 14.0f;
// The distance reported when nothing was taken.
inline constexpr float kMINoSnapDistance = 2000.0f;
// The Command modifier, which switches snapping off.
inline constexpr uint32_t kMISnapOffModifier = 0x100000;

// The bounds of one object as they were at the last rebuild.
struct MIObjectBoundsInfo {
  MIObject* fObj = nullptr;
  bool fIsContainer = false;
  VostTime fStart = 0;
  VostTime fEndx = 0;
  MIVPos fTopx = 0;
  MIVPos fBodyTopx = 0;
  MIVPos fBottom = 0;

  static MIObjectBoundsInfo initWithMIObject(MIObject* object);
};

class MISnapperDB {
public:
  // Every object below the top-level container, parents before their children; the
  // container itself has no record.
  void refreshWholeSnapDB(MIObject* topLevelContainer);
  // The model calls these on every change; records wait for the next whole rebuild.
  void refreshSnapDB(MIObject*) {}
  void deleteFromSnapDB(MIObject*) {}
  const std::vector<MIObjectBoundsInfo>& records() const { return fRecords; }
  long rebuildCount() const { return fRebuilds; }

private:
  void refreshSnapDBRecursive(MIObject* object);

  std::vector<MIObjectBoundsInfo> fRecords;
  long fRebuilds = 0;
};

// What the snapper reads of its window: conversions at the current zoom, the grid units,
// the options, the positions and the database.
class MISnapContext {
public:
  virtual ~MISnapContext() = default;
  virtual double doubleTimeToPixel(double frames) const = 0;
  virtual double pixelToDoubleTime(double pixels) const = 0;
  virtual double vposToPixel(double vpos) const = 0;
  virtual double pixelToVPos(double pixels) const = 0;
  virtual uint32_t snapOptionsMask() const = 0;
  // The time-grid unit in frames (not positive: no grid candidates).
  virtual double gridTimeUnit() const = 0;
  // The position-grid spacing (not positive: no grid candidates).
  virtual MIVPos gridVSpacing() const = 0;
  // Left locator, play position, right locator, read together under the document's lock.
  virtual std::array<VostTime, 3> locators() const = 0;
  virtual std::vector<VostTime> markers() const = 0;
  // May be null (no object candidates).
  virtual const MISnapperDB* snapperDB() const = 0;
};

class MISnapper {
public:
  explicit MISnapper(const MISnapContext* context) : fContext(context) {}

  // The snapped time and, in `pixDelta`, the distance to it in pixels (2000 when nothing
  // was taken). `avoidLocatorIndex` -3, -2 or -1 leaves out the left locator, the play
  // position or the right locator.
  VostTime snapTime(VostTime t, float* pixDelta, uint32_t modifiers, int32_t avoidLocatorIndex = -4) const;
  MIVPos snapVPos(MIVPos v, float* pixDelta, uint32_t modifiers) const;
  // The rectangle moved, size unchanged, by the shift of whichever time edge and whichever
  // position edge lies nearer its candidate (the start and the top on a tie).
  MIRect snapRectByShifting(const MIRect& r, uint32_t modifiers) const;

private:
  const MISnapContext* fContext;
};
