#pragma once
// What a press on an object's representation does: how the selection changes, whether the
// edit menu shows or a button acts, and which tracker (if any) the press starts with which
// edges. The representation answers 0 (the view starts its rubber band), 1 (handled, no
// tracker) or 2 (a tracker waits to be taken). Kept apart from the widgets so the whole
// table is tested without a display.

#include <cstdint>

#include "Source/MI/Model/MIModifierFlags.h"
#include <vector>

// The modifier flags as the timeline hands them on (Caps Lock and the keypad flag dropped).
inline constexpr uint32_t kMITrackerModifierMask = 0x5E0000;

// The event types a representation is given.
inline constexpr int32_t kMILeftMouseDown = 1;
inline constexpr int32_t kMIRightMouseDown = 3;

// The edges given to a resize tracker: left (start), bottom, right (end), top.
inline constexpr int32_t kMIMinXEdge = 0;
inline constexpr int32_t kMIMinYEdge = 1;
inline constexpr int32_t kMIMaxXEdge = 2;
inline constexpr int32_t kMIMaxYEdge = 3;

enum class MITrackerKind { kNone, kSelection, kResizeObject, kMoveSelection, kSliceSelection, kTrim, kTimeStretch };

// The selection as a press sees it, on behalf of the pressed representation.
class MIPressSelection {
public:
  virtual ~MIPressSelection() = default;
  virtual int32_t type() const = 0;  // 0 time slice, 1 objects
  virtual bool containsSelf() const = 0;
  virtual void clear() = 0;
  virtual void setObjectsType() = 0;
  virtual void addSelf() = 0;
  virtual void removeSelf() = 0;
  // The move and resize commands accept the selection as it is now: objects, and not
  // only video transitions.
  virtual bool supportsMoveAndResize() const = 0;
};

struct MIPressInput {
  // Bit z set when the press lies in zone z of the representation.
  uint32_t zones = 0;
  uint32_t modifiers = 0;
  int32_t eventType = kMILeftMouseDown;
  bool hasTopBottomHandles = false;
  bool hasLeftRightHandles = false;
  bool hasCollapseButton = false;
  bool hasPropertiesButton = false;
  bool hasOnOffButton = false;

  bool inZone(int zone) const { return zone >= 0 && zone < 32 && (zones & (1u << zone)) != 0; }
};

struct MIPressOutcome {
  int32_t result = 0;
  bool showMenu = false;
  bool toggleCollapse = false;
  bool showProperties = false;
  bool toggleOnOff = false;
  bool refreshTitle = false;
  MITrackerKind tracker = MITrackerKind::kNone;
  // For a resize tracker, in the order it is given them (the time edge first).
  std::vector<int32_t> edges;
};

// Runs the selection step on `selection` and decides the rest.
MIPressOutcome MIDecidePress(const MIPressInput& input, MIPressSelection& selection);
