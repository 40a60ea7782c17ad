#pragma once
// Selects a stretch of time inside one object: the selection becomes a time slice of the
// pressed object from where the drag began to the mouse (snapped, granulated by the object,
// kept within it). While it runs the working movie shows the frame at the slice's moving end;
// the release (or a cancel) gives the movie back to the play position. Nothing is undoable.

#include "Source/MI/Model/MIWeakRef.h"
#include "Source/MI/Timeline/MIMouseTracker.h"

class MIObject;
class MIObjectRep;

class MISliceSelectionTracker : public MIMouseTracker {
public:
  using MIMouseTracker::MIMouseTracker;

  MITrackerKind kind() const override { return MITrackerKind::kSliceSelection; }
  // The representation inside which the slice is selected. Its start point may lie on the
  // object's right edge (a slice running to the end whose start is pressed), where no hit test
  // finds it, so the object is never looked up from the point.
  void setObjectRep(MIObjectRep* rep) override;
  // Fixes the slice's origin before the start: the selection becomes the empty slice at t.
  void setTrackerStartTime(VostTime t) override;
  void start(MIPixelPoint p, uint32_t modifiers) override;
  void moved(MIPixelPoint p, uint32_t modifiers) override;
  void stop(MIPixelPoint p, uint32_t modifiers) override;
  void cancel() override;

  bool originAlreadySet() const { return fOriginAlreadySet; }

private:
  MIObjectRep* objectRep() const;
  VostTime granulate(VostTime t) const;
  void restoreMovie();

  MIWeakRef<MIObject> fObject;
  bool fOriginAlreadySet = false;
  bool fStarted = false;
};
