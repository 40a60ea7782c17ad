/*
 * Helpers shared by the edit trackers and the code that starts them: one turns a kind into a
 * tracker, one finds what the selection looks like in a given view, and one repaints the ruler
 * around a frame's two edges. They keep no state of their own.
 */
#include "Source/MI/_Trackers/MITrackers.h"

#include <QRect>

#include <algorithm>
#include <cmath>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Timeline/MIObjectRep.h"
#include "Source/MI/Timeline/MIRuler.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/MI/_Trackers/MIMoveSelectionTracker.h"
#include "Source/MI/_Trackers/MIResizeObjectTracker.h"
#include "Source/MI/_Trackers/MISliceSelectionTracker.h"

std::unique_ptr<MIMouseTracker> MIMakeEditTracker(MITrackerKind kind, MITopLevelContainerRep* view, MIPixelPoint p,
                                                  uint32_t modifiers) {
  switch (kind) {
    case MITrackerKind::kMoveSelection:
      return std::make_unique<MIMoveSelectionTracker>(view, p, modifiers);
    case MITrackerKind::kResizeObject:
      return std::make_unique<MIResizeObjectTracker>(view, p, modifiers);
    case MITrackerKind::kTrim:
      return std::make_unique<MITrimTracker>(view, p, modifiers);
    case MITrackerKind::kTimeStretch:
      return std::make_unique<MITimeStretchTracker>(view, p, modifiers);
    case MITrackerKind::kSliceSelection:
      return std::make_unique<MISliceSelectionTracker>(view, p, modifiers);
    // Other kinds have no edit tracker here, so the caller has to check for null.
    default:
      return nullptr;
  }
}

// Entries selected in another view, or without a representation in this one, are skipped, so the
// result can be shorter than the selection. The order is that of objArray().
std::vector<MIObjectRep*> MISelectedRepresentations(const MITopLevelContainerRep* view) {
  std::vector<MIObjectRep*> reps;
  const MIWSSelection* selection = view->selection();
  if (selection == nullptr)
    return reps;
  for (const MISelectionEntry& entry : selection->objArray())
    if (entry.viewId == view->viewId())
      if (MIObjectRep* rep = view->representationOf(entry.object.get()))
        reps.push_back(rep);
  return reps;
}

void MIRulerGuidesNeedDisplay(const MITopLevelContainerRep* view, const MIPixelRect& r) {
  MIRuler* ruler = view->ruler();
  if (ruler == nullptr)
    return;
  // View positions become ruler columns by taking off the scroll origin. For x = 100 and an origin
  // of 40, floor(59) - 1 gives 58, and the 5 pixel strip covers columns 58 to 62 around the guide
  // at 60.
  const double originX = ruler->visibleRulerRect().x;
  for (double x : {r.x, r.maxX()}) {
    // Columns off the ruler's width need nothing; the clamp keeps far ones in int range.
    const double left = std::clamp(std::floor(x - 1.0 - originX) - 1.0, -8.0, ruler->width() + 8.0);
    ruler->update(QRect(static_cast<int>(left), ruler->height() - 20, 5, 20));
  }
}
