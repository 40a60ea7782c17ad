// How a representation answers the presses the timeline view hit-tests to it.

#include <utility>

#include "Source/MI/Model/MIPressDecision.h"
#include "Source/MI/Model/MIRepPress.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/Vost/TVostWSObj.h"
#include "Source/MI/Timeline/MIAudioClipRep.h"
#include "Source/MI/Timeline/MIClipRep.h"
#include "Source/MI/Timeline/MIContainerRep.h"
#include "Source/MI/Timeline/MIImageController.h"
#include "Source/MI/Timeline/MIMouseTracker.h"
#include "Source/MI/Timeline/MIObjectRep.h"
#include "Source/MI/Timeline/MITimelineHost.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"

namespace {

// The selection of the representation's window, as the press decision sees it.
class RepSelection : public MIPressSelection {
public:
  RepSelection(MIObjectRep* rep, MITopLevelContainerRep* view) : fRep(rep), fView(view) {}

  // With no selection to read, the press is judged as if the selection were a set of objects.
  int32_t type() const override {
    const MIWSSelection* s = selection();
    return s != nullptr ? s->type() : MIWSSelection::kObjectsType;
  }
  bool containsSelf() const override {
    const MIWSSelection* s = selection();
    if (s == nullptr)
      return false;
    // The entry pairs the object with this view's id, so the lookup concerns the object as shown
    // in this view and not the object alone.
    MISelectionEntry entry;
    entry.object = VostObjCPtr<MIObject>::Retain(fRep->representedObject());
    entry.viewId = fView->viewId();
    return s->containsObject(entry);
  }
  // The four changing calls use the host unchecked; handleMoreMouseTracking returns before
  // building this adapter when the view or its host is null.
  void clear() override { fView->host()->clearSelection(); }
  void setObjectsType() override { fView->host()->selectionSetObjectsType(); }
  void addSelf() override { fView->host()->addObjectToSelection(fRep); }
  void removeSelf() override { fView->host()->removeObjectFromSelection(fRep); }
  // Stricter than type(): a missing or empty selection answers false here, although type() reports
  // a missing one as a set of objects.
  bool supportsMoveAndResize() const override {
    const MIWSSelection* s = selection();
    return s != nullptr && s->type() == MIWSSelection::kObjectsType && s->count() > 0 &&
           !s->containsOnlyVideoTransitions();
  }

private:
  // Fetched anew on each call, so a question asked after clear() or addSelf() reads the host's
  // current selection.
  const MIWSSelection* selection() const { return fView->host() != nullptr ? fView->host()->selection() : nullptr; }

  MIObjectRep* fRep;
  MITopLevelContainerRep* fView;
};

}  // namespace

// The move leaves the member null, so a second take returns null until another press prepares a
// tracker.
std::unique_ptr<MIMouseTracker> MIObjectRep::takeTheMouseTracker() { return std::move(fTemporaryTracker); }

void MIObjectRep::invalidateTheMouseTracker() { fTemporaryTracker.reset(); }

void MIObjectRep::setTemporaryTracker(std::unique_ptr<MIMouseTracker> tracker) { fTemporaryTracker = std::move(tracker); }

std::optional<QCursor> MIObjectRep::hoverCursor(MIPixelPoint local) const {
  const MIPixelRect title = rectForZone(kMIZoneTitleBar);
  if (!title.isEmpty() && MIPixelRectContains(title, local))
    return MIMainImageController().fMoveOpenCursor;
  return std::nullopt;
}

std::optional<QCursor> MIClipRep::hoverCursor(MIPixelPoint local) const {
  // The base answer is only the starting value; the zones and slice edges tested below replace it
  // where they hold the point.
  std::optional<QCursor> cursor = MIObjectRep::hoverCursor(local);
  // A text clip's body is no place for a slice.
  if (dynamic_cast<const MITextClipRep*>(this) != nullptr)
    return cursor;
  const MIImageController& images = MIMainImageController();
  // Where these overlap the later one shows: the body, its right and left strips, then the
  // two edges of a slice that holds the clip.
  const std::pair<int, const QCursor*> zones[] = {{kMIZoneBodyWithoutEdges, &images.fCarretCursor},
                                                  {kMIZoneRightEdge, &images.fRightCarretCursor},
                                                  {kMIZoneLeftEdge, &images.fLeftCarretCursor}};
  // There is no break on a match: each later zone holding the point overwrites the cursor, so the
  // array's order decides which one shows.
  for (const auto& [zone, zoneCursor] : zones) {
    const MIPixelRect r = rectForZone(zone);
    if (!r.isEmpty() && MIPixelRectContains(r, local))
      cursor = *zoneCursor;
  }
  // The selection is read unchecked inside this branch, because the test holds only when a time
  // slice selection exists.
  if (isInTimeSliceSelection()) {
    const MIWSSelection* selection = fTLCRep->selection();
    const MIPixelRect body = rectForZone(kMIZoneBodyWithoutEdges);
    const double left = getTLCFrame().x;
    for (const VostTime edge : {selection->startTime(), selection->endxTime()}) {
      // Edge pixels are in view coordinates, so the clip's left is subtracted to compare with the
      // local point. With the clip at 200 and an edge at 260, x is 60 and the grab band runs from
      // 55 to 65.
      const double x = fTLCRep->vostTimeToPixel(edge) - left;
      if (MIPixelRectContains({x - 5.0, body.y, 10.0, body.height}, local))
        cursor = images.fLeftRightCarretCursor;
    }
  }
  return cursor;
}

// Zone n sets bit n, so overlapping zones all appear in the result: a point in zones 1 and 3 gives
// 2 + 8 = 10. Empty zones are left out.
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
  // Dropped before any return, so a tracker left from an earlier press can't be taken as the
  // result of this one.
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
  // The decision may change the selection through the adapter while it runs; what it leaves to do
  // comes back in the outcome and is carried out below.
  auto out = std::make_shared<MIPressOutcome>(MIDecidePress(in, selection));
  fLastPressOutcome = out;
  // The menu and the tracker work in the view's coordinates, while the press arrives in the
  // representation's own.
  const MIPixelPoint inView = convertPointToTLCCoords(local);
  if (out->showMenu)
    fTLCRep->popUpEditMenu(inView);
  // The represented object is held weakly and may be gone, in which case the toggle does nothing.
  if (out->toggleCollapse)
    if (MIObject* object = representedObject())
      object->setCollapsed(!object->isCollapsed());
  if (out->showProperties)
    showProperties();
  if (out->toggleOnOff)
    toggleOnOff();
  if (out->tracker != MITrackerKind::kNone) {
    fTemporaryTracker = fTLCRep->makeTracker(out->tracker, inView, 0);
    fTemporaryTracker->setObjectRep(this);
    for (int32_t edge : out->edges)
      fTemporaryTracker->setEdge(edge);
  }
  if (out->refreshTitle) {
    // Without force, only a title picture that already exists is rebuilt; the redraw is requested
    // either way.
    refreshCachedTitleImage(false);
    setNeedsDisplay();
  }
  return out->result;
}

namespace {

// None leaves the switch and shares the final return, which also covers a value outside the
// enumeration.
MITrackerKind KindOf(MIRepPressTracker tracker) {
  switch (tracker) {
    case MIRepPressTracker::SliceSelection:
      return MITrackerKind::kSliceSelection;
    case MIRepPressTracker::Trim:
      return MITrackerKind::kTrim;
    case MIRepPressTracker::TimeStretch:
      return MITrackerKind::kTimeStretch;
    case MIRepPressTracker::None:
      break;
  }
  return MITrackerKind::kNone;
}

bool OptionHeld(uint32_t modifiers) { return (modifiers & kMIAlternateKeyMask) != 0; }

}  // namespace

int32_t MIObjectRep::prepareTracker(const MIRepPressAnswer& answer) {
  // Answers 0 and 1 need no tracker and pass straight through.
  if (answer.answer != 2 || answer.tracker == MIRepPressTracker::None || fTLCRep == nullptr)
    return answer.answer;
  // The start point is handed on unconverted, unlike in handleMoreMouseTracking, so the press
  // rules must give it in the view's coordinates.
  std::unique_ptr<MIMouseTracker> tracker = fTLCRep->makeTracker(KindOf(answer.tracker), answer.start, 0);
  tracker->setObjectRep(this);
  // A negative edge means the answer names none, and the tracker keeps its own default; zero is a
  // valid edge.
  if (answer.edge >= 0)
    tracker->setEdge(answer.edge);
  if (answer.startTime)
    tracker->setTrackerStartTime(*answer.startTime);
  setTemporaryTracker(std::move(tracker));
  return 2;
}

int32_t MIObjectRep::handlePress(MIPixelPoint local, uint32_t modifiers, int32_t eventType) {
  if (std::optional<MIRepPressAnswer> early = earlyPressAnswer(local, modifiers)) {
    // This path skips handleMoreMouseTracking, which otherwise clears the old tracker, so it has
    // to be cleared here.
    invalidateTheMouseTracker();
    return prepareTracker(*early);
  }
  const int32_t answer = handleMoreMouseTracking(local, modifiers, eventType);
  // Any nonzero answer ends the press, so the body rules can't replace a tracker prepared by the
  // base step.
  if (answer != 0)
    return answer;
  return prepareTracker(bodyPressAnswer(local, modifiers));
}

MIRepPressAnswer MIClipRep::bodyPressAnswer(MIPixelPoint local, uint32_t modifiers) const {
  return MIClipPressAnswer(pressInput(local, OptionHeld(modifiers)), false);
}

MIRepPressAnswer MIContainerRep::bodyPressAnswer(MIPixelPoint local, uint32_t modifiers) const {
  return MIContainerPressAnswer(pressInput(local, OptionHeld(modifiers)));
}

std::optional<MIRepPressAnswer> MIAudioClipRep::earlyPressAnswer(MIPixelPoint local, uint32_t modifiers) const {
  const MIObject* object = representedObject();
  const TVostWSObj* ws = object != nullptr ? object->WSObject() : nullptr;
  // Without an underlying object there is no start time or duration to test against, so the press
  // goes on to the ordinary steps.
  if (ws == nullptr)
    return std::nullopt;
  return MIAudioClipEndPress(pressInput(local, OptionHeld(modifiers)), ws->GetAbsoluteStartTime(), ws->GetDuration());
}

// The call is virtual, so a kind that overrides handlePress whole is honoured; rep must not be
// null.
int32_t MIHandleRepresentationPress(MIObjectRep* rep, MIPixelPoint local, uint32_t modifiers, int32_t eventType) {
  return rep->handlePress(local, modifiers, eventType);
}
