#pragma once
// Follows a drag from outside the timeline (files, library elements) over the view and finds
// the container a drop would go into: the container under the pointer, or the container of
// the object under it. The view outlines that container in red while the drag goes on; with
// none the drop goes to the top level. The destination is found the same way when the drag
// enters and on every move, so a drop made before any move never goes into a clip.

#include "Source/MI/Model/MIWeakRef.h"
#include "Source/MI/Timeline/MIMouseTracker.h"

class MIObject;
class MIObjectRep;

class MIDragThingsFromOutsideTracker : public MIMouseTracker {
public:
  using MIMouseTracker::MIMouseTracker;

  void start(MIPixelPoint p, uint32_t modifiers) override;
  void moved(MIPixelPoint p, uint32_t modifiers) override;
  // The outline goes; the destination can still be asked for.
  void stop(MIPixelPoint p, uint32_t modifiers) override;
  void cancel() override { stop(fLastPoint, 0); }
  // The destination container's representation, or null for the top level.
  MIRepPort* destination() const override;
  void draw(MITimelinePainter& painter, const MIPixelRect& dirty) override;

  MIPixelPoint lastPoint() const { return fLastPoint; }

private:
  MIObjectRep* destinationRep() const;
  // The container a drop at p would go into, or null for the top level.
  MIObject* containerAt(MIPixelPoint p) const;
  void redrawDestination() const;

  MIPixelPoint fLastPoint;
  MIWeakRef<MIObject> fTmpDest;
};
