#include "Source/MI/Timeline/MIMouseTracker.h"

MIMouseTracker::MIMouseTracker(MITopLevelContainerRep* view, MIPixelPoint start, uint32_t)
    : fStartPoint(start), fInView(view) {}

MIMouseTracker::~MIMouseTracker() = default;

void MIMouseTracker::mouseMoved(MIPixelPoint p, uint32_t modifiers) {
  if (p.x != fStartPoint.x || p.y != fStartPoint.y)
    fHasMoved = true;
  moved(p, modifiers);
}
