#pragma once
// The ruler's tracker: it drags the left or right locator, the play bar or a marker, or
// places a new marker. The pointer's time is snapped (leaving out the locator dragged) and
// the item follows it live: the locators go to the player under the document's write lock,
// the play bar is sought, a marker moves in the document's list. At the release a marker
// change becomes one undoable command (the list is first put back as it was at the press),
// a locator move marks the document edited, and the play bar is prerolled with its advance
// back on. A cancel puts back the marker list and the advance.
//
// The marker trackers of the ruler are this one with the marker type: a new marker (index
// -1) is created at the release in the lower band, a grabbed one moved there, deleted in
// the upper band; a release outside both bands leaves the list as it was.

#include "Source/MI/Model/MITrackerMath.h"
#include "Source/MI/Timeline/MIMouseTracker.h"

class MIRuler;

class MIMoveLocatorTracker : public MIMouseTracker {
public:
  MIMoveLocatorTracker(MIRuler* ruler, MITopLevelContainerRep* view, MIPixelPoint p, uint32_t modifiers);

  // Type 1 left locator, 2 right locator, 3 play bar, 4 marker with its index (-1: new).
  void setLocatorType(MILocatorType type, long index);
  void start(MIPixelPoint p, uint32_t modifiers) override;
  void moved(MIPixelPoint p, uint32_t modifiers) override;
  void stop(MIPixelPoint p, uint32_t modifiers) override;
  void cancel() override;
  // In the ruler: the time label and the marker's ghost.
  void draw(MITimelinePainter& painter, const MIPixelRect& dirty) override;

  MILocatorType type() const { return fType; }
  long liveMarkerIndex() const { return fMarkerIndex; }
  bool shouldDrawGhost() const { return fShouldDrawGhost; }
  double lastSnappedX() const { return fLastSnappedX; }

private:
  MIRulerBand bandOf(MIPixelPoint p) const;
  void createMarker(VostTime t);
  void removeMarker();
  // Puts the marker list back as it was at the press.
  void restoreMarkers();

  MIRuler* fRuler;
  MIPixelPoint fLastPos;
  MILocatorType fType = MILocatorType::kNone;
  double fLastSnappedX = 0.0;
  long fMarkerIndex = -1;
  VostTime fInitialMarkerTime = 0;
  bool fShouldDrawGhost = false;
  bool fShouldCreateMarker = false;
  bool fStarted = false;
  bool fFinished = false;
};
