#include "Source/MI/Timeline/MIMouseTracker.h"

#include <QAction>

#include "Source/MI/Palettes/MITimePaletteController.h"

MIMouseTracker::MIMouseTracker(MITopLevelContainerRep* view, MIPixelPoint start, uint32_t)
    : fStartPoint(start), fInView(view) {}

// The time palette shows a drag's times while it lasts; a drag that ends without its
// release (cancelled) must not be read after it is gone.
MIMouseTracker::~MIMouseTracker() {
  if (MITimePaletteController* palette = MITimePaletteController::sharedTimePaletteController())
    palette->trackerGone(this);
}

void MIMouseTracker::mouseMoved(MIPixelPoint p, uint32_t modifiers) {
  if (p.x != fStartPoint.x || p.y != fStartPoint.y)
    fHasMoved = true;
  moved(p, modifiers);
}
