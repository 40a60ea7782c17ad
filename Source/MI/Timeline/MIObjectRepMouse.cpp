// How a representation answers the presses the timeline view hit-tests to it.

#include "Source/MI/Model/MIPressDecision.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Timeline/MIClipRep.h"
#include "Source/MI/Timeline/MIContainerRep.h"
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

void MIObjectRep::setTemporaryTracker(std::unique_ptr<MIMouseTracker> tracker) { fTemporaryTracker = std::move(tracker); }

uint32_t MIObjectRep::zonesAtPoint(MIPixelPoint local) const {
  uint32_t zones = 0;
  for (int zone = kMIZoneTopHandle; zone <= kMIZoneOnOffButton; ++zone) {
    const MIPixelRect r = rectForZone(zone);
    if (!r.isEmpty() && MIPixelRectContains(r, local))
      zones |= 1u << zone;
  }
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

int32_t MIHandleRepresentationPress(MIObjectRep* rep, MIPixelPoint local, uint32_t modifiers, int32_t eventType) {
  const int32_t answer = rep->handleMoreMouseTracking(local, modifiers, eventType);
  const bool clip = dynamic_cast<MIClipRep*>(rep) != nullptr;
  const bool container = dynamic_cast<MIContainerRep*>(rep) != nullptr;
  if (answer != 0 || (!clip && !container) || dynamic_cast<MITextClipRep*>(rep) != nullptr)
    return answer;
  // Presses in the title band are the base's alone.
  const QImage* centre = rep->centerTitleImage();
  const double band = centre != nullptr && !centre->isNull() ? centre->height() : 10.0;
  if (local.y >= rep->pixelFrame().height - band)
    return 0;
  MITopLevelContainerRep* view = rep->getTopLevelContainerRep();
  if (view == nullptr)
    return 0;
  MIPixelPoint at = rep->convertPointToTLCCoords(local);
  if (container) {
    // A container's body starts a slice only with Option, and always at the press.
    if ((modifiers & kMIAlternateKeyMask) == 0)
      return 0;
  } else if (const MIWSSelection* selection = view->host() != nullptr ? view->host()->selection() : nullptr) {
    std::optional<std::pair<double, double>> slice;
    if (selection->type() == MIWSSelection::kTimeSliceType) {
      MISelectionEntry entry;
      entry.object = VostObjCPtr<MIObject>::Retain(rep->representedObject());
      entry.viewId = view->viewId();
      if (selection->containsObject(entry))
        slice = std::pair{view->vostTimeToPixel(selection->startTime()), view->vostTimeToPixel(selection->endxTime())};
    }
    at.x = MISliceTrackerStartX(at.x, slice);
  }
  rep->setTemporaryTracker(view->makeTracker(MITrackerKind::kSliceSelection, at, 0));
  return 2;
}
