#include "Source/MI/Model/MIPressDecision.h"

namespace {

constexpr int kTitleBarZone = 8;
// The row under the cap that shows the object's name.
constexpr int kTitleZone = 9;

void MakeResize(MIPressOutcome& out, std::vector<int32_t> edges) {
  out.tracker = MITrackerKind::kResizeObject;
  out.edges = std::move(edges);
  out.result = 2;
}

}  // namespace

MIPressOutcome MIDecidePress(const MIPressInput& in, MIPressSelection& selection) {
  MIPressOutcome out;
  const uint32_t mods = in.modifiers & kMITrackerModifierMask;
  // The name row reads as part of the title bar: a press there picks the object like one on the
  // cap. Left out, it fell through to the view's rubber band, which dropped the object again.
  const bool inTitleBar = in.inZone(kTitleBarZone) || in.inZone(kTitleZone);
  const bool control = (mods & kMIControlKeyMask) != 0;

  // The selection step.
  if (selection.type() == 1) {
    if (selection.containsSelf()) {
      if ((mods & (kMIShiftKeyMask | kMICommandKeyMask)) != 0) {
        selection.removeSelf();
        out.result = 1;
      }
    } else if (mods == 0 || (control && inTitleBar)) {
      selection.clear();
      selection.addSelf();
    } else {
      selection.addSelf();
    }
  } else if (inTitleBar) {
    selection.clear();
    selection.setObjectsType();
    selection.addSelf();
  }

  // The edit menu, whatever the selection step answered.
  if ((in.eventType == kMIRightMouseDown || control) && inTitleBar) {
    out.result = 1;
    out.showMenu = true;
  }

  // The buttons.
  if (out.result == 0 && in.hasCollapseButton && in.inZone(12)) {
    out.toggleCollapse = true;
    out.refreshTitle = true;
    out.result = 1;
  }
  if (out.result == 0 && in.hasPropertiesButton && in.inZone(13)) {
    out.showProperties = true;
    out.result = 1;
  }
  if (out.result == 0 && in.hasOnOffButton && in.inZone(14)) {
    out.toggleOnOff = true;
    out.refreshTitle = true;
    out.result = 1;
  }

  // The handles: a later zone of one block that also holds the point replaces the earlier.
  const bool movable = selection.supportsMoveAndResize();
  if (out.result == 0 && movable) {
    if (in.hasTopBottomHandles) {
      if (in.inZone(0))
        MakeResize(out, {kMIMaxYEdge});
      if (in.inZone(4))
        MakeResize(out, {kMIMinYEdge});
    }
  }
  if (out.result == 0 && movable && in.hasLeftRightHandles) {
    if (in.inZone(2))
      MakeResize(out, {kMIMinXEdge});
    if (in.inZone(6))
      MakeResize(out, {kMIMaxXEdge});
  }
  if (out.result == 0 && movable && in.hasTopBottomHandles && in.hasLeftRightHandles) {
    if (in.inZone(1))
      MakeResize(out, {kMIMinXEdge, kMIMaxYEdge});
    if (in.inZone(7))
      MakeResize(out, {kMIMaxXEdge, kMIMaxYEdge});
    if (in.inZone(3))
      MakeResize(out, {kMIMinXEdge, kMIMinYEdge});
    if (in.inZone(5))
      MakeResize(out, {kMIMaxXEdge, kMIMinYEdge});
  }

  // The move.
  if (out.result == 0 && movable && inTitleBar) {
    out.tracker = MITrackerKind::kMoveSelection;
    out.result = 2;
  }
  return out;
}
