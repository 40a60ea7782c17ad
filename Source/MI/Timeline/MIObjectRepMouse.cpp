// How a representation answers the presses the timeline view hit-tests to it.

#include "Source/MI/Model/MIPressDecision.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Timeline/MIMouseTracker.h"
#include "Source/MI/Timeline/MIObjectRep.h"
#include "Source/MI/Timeline/MITimelineHost.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"

namespace {

// The selection of the representation's window, as the press decision sees it.
class RepSelection : public MIPressSelection {
public:
  RepSelection(MIObjectRep* rep, MITopLevelContainerRep* view) : fRep(rep), fView(view) {}

  int32_t type() const override {
    const MIWSSelection* s = selection();
    return s != nullptr ? s->type() : MIWSSelection::kObjectsType;
  }
  bool containsSelf() const override {
    const MIWSSelection* s = selection();
    if (s == nullptr)
      return false;
    MISelectionEntry entry;
    entry.object = VostObjCPtr<MIObject>::Retain(fRep->representedObject());
    entry.viewId = fView->viewId();
    return s->containsObject(entry);
  }
  void clear() override { fView->host()->clearSelection(); }
  void setObjectsType() override { fView->host()->selectionSetObjectsType(); }
  void addSelf() override { fView->host()->addObjectToSelection(fRep); }
  void removeSelf() override { fView->host()->removeObjectFromSelection(fRep); }
  bool supportsMoveAndResize() const override {
    const MIWSSelection* s = selection();
    return s != nullptr && s->type() == MIWSSelection::kObjectsType && s->count() > 0 &&
           !s->containsOnlyVideoTransitions();
  }

private:
  const MIWSSelection* selection() const { return fView->host() != nullptr ? fView->host()->selection() : nullptr; }

  MIObjectRep* fRep;
  MITopLevelContainerRep* fView;
};

}  // namespace

std::unique_ptr<MIMouseTracker> MIObjectRep::takeTheMouseTracker() { return std::move(fTemporaryTracker); }

void MIObjectRep::invalidateTheMouseTracker() { fTemporaryTracker.reset(); }

uint32_t MIObjectRep::zonesAtPoint(MIPixelPoint local) const {
  if (fTLCRep == nullptr)
    return 0;
  const double w = fFrame.width;
  const double h = fFrame.height;
  if (!(local.x >= 0.0 && local.x < w && local.y >= 0.0 && local.y < h))
    return 0;
  constexpr double kHandle = 12.0;
  uint32_t zones = 0;
  const bool top = local.y >= h - kHandle;
  const bool bottom = local.y < kHandle;
  const bool left = local.x < kHandle;
  const bool right = local.x >= w - kHandle;
  // Edge strips stop at the corner squares.
  if (top && !left && !right)
    zones |= 1u << 0;
  if (bottom && !left && !right)
    zones |= 1u << 4;
  if (left && !top && !bottom)
    zones |= 1u << 2;
  if (right && !top && !bottom)
    zones |= 1u << 6;
  if (top && left)
    zones |= 1u << 1;
  if (bottom && left)
    zones |= 1u << 3;
  if (bottom && right)
    zones |= 1u << 5;
  if (top && right)
    zones |= 1u << 7;
  const double bar = fTLCRep->scale().vposToPixel(11);
  if (local.y >= h - std::min(bar, titleHeight()))
    zones |= 1u << 8;
  return zones;
}

int32_t MIObjectRep::handleMoreMouseTracking(MIPixelPoint local, uint32_t modifiers, int32_t eventType) {
  invalidateTheMouseTracker();
  if (fTLCRep == nullptr || fTLCRep->host() == nullptr)
    return 0;
  RepSelection selection(this, fTLCRep);
  MIPressInput in;
  in.zones = zonesAtPoint(local);
  in.modifiers = modifiers;
  in.eventType = eventType;
  in.hasTopBottomHandles = fHasTopBottomHandles;
  in.hasLeftRightHandles = fHasLeftRightHandles;
  in.hasCollapseButton = fHasCollapseButton;
  in.hasPropertiesButton = fHasPropertiesButton;
  in.hasOnOffButton = fHasOnOffButton;
  auto out = std::make_shared<MIPressOutcome>(MIDecidePress(in, selection));
  fLastPressOutcome = out;
  const MIPixelPoint inView = convertPointToTLCCoords(local);
  if (out->showMenu)
    fTLCRep->popUpEditMenu(inView);
  if (out->toggleCollapse)
    if (MIObject* object = representedObject())
      object->setCollapsed(!object->isCollapsed());
  if (out->showProperties)
    showProperties();
  if (out->toggleOnOff)
    toggleOnOff();
  if (out->tracker != MITrackerKind::kNone) {
    fTemporaryTracker = fTLCRep->makeTracker(out->tracker, inView, 0);
    for (int32_t edge : out->edges)
      fTemporaryTracker->setEdge(edge);
  }
  if (out->refreshTitle) {
    refreshCachedTitleImage(false);
    setNeedsDisplay();
  }
  return out->result;
}
