#pragma once
// The mouse trackers of the overview palette: navigating by the visible rectangle (move,
// resize, draw a new one), selecting top-level objects with a band, moving the selection,
// dragging the play bar or a locator, and following a drag of files from outside. Each
// lives from the overview's press (or drag entry) to its release (or drop). They work in
// overview pixels (y up) and reach the document through the timeline view the overview
// shows and that view's window side (MITimelineHost).
//
// Main thread only.

#include <QImage>

#include <cstdint>
#include <memory>

#include "Source/MI/Model/MIOverviewRules.h"
#include "Source/MI/Model/MIWeakRef.h"

class MIObject;
class MIObjectRep;
class MITimelinePainter;
class MITopLevelContainerRep;

// What the trackers ask of the overview.
class MIOverviewPort {
public:
  virtual ~MIOverviewPort() = default;
  virtual MIOverviewRatios getRatios() const = 0;
  virtual void refreshRatios() = 0;
  // The timeline's visible rectangle in the overview.
  virtual MIPixelRect getVisibleRect() const = 0;
  virtual MIPixelRect overviewBounds() const = 0;
  virtual void setNeedsDisplay() = 0;
  // The document's objects changed: the miniature is rebuilt.
  virtual void modelChanged() = 0;
  // The timeline view shown in miniature; null without a document.
  virtual MITopLevelContainerRep* timelineView() const = 0;
};

class MIOverviewTracker {
public:
  MIOverviewTracker(MIOverviewPort* view, MIPixelPoint start, uint32_t modifiers);
  virtual ~MIOverviewTracker();
  MIOverviewTracker(const MIOverviewTracker&) = delete;
  MIOverviewTracker& operator=(const MIOverviewTracker&) = delete;

  virtual MIOverviewTrackerKind kind() const = 0;
  virtual void start(MIPixelPoint /*p*/, uint32_t /*modifiers*/) {}
  // Notes that the pointer has left the press point, then hands the move on.
  void mouseMoved(MIPixelPoint p, uint32_t modifiers);
  virtual void moved(MIPixelPoint /*p*/, uint32_t /*modifiers*/) {}
  virtual void stop(MIPixelPoint /*p*/, uint32_t /*modifiers*/) {}
  // The release never came (the overview was hidden or lost the mouse mid-drag): the drag
  // ends without its effect, and what it held (the play position) is let go.
  virtual void cancel();
  virtual void setEdge(int32_t /*edge*/) {}
  // Feedback drawn over the overview, in its pixels.
  virtual void draw(MITimelinePainter& /*painter*/) {}

  MIPixelPoint startPoint() const { return fStartPoint; }
  bool hasMoved() const { return fHasMoved; }

protected:
  MITopLevelContainerRep* timeline() const;
  MIOverviewZoomState zoomState() const;

  MIOverviewPort* fInView;
  MIPixelPoint fStartPoint;
  uint32_t fModifiers;
  bool fHasMoved = false;
};

// Scrolls the timeline so that its visible area is centred under the pointer.
class MIMoveVisibleRectTracker final : public MIOverviewTracker {
public:
  using MIOverviewTracker::MIOverviewTracker;
  MIOverviewTrackerKind kind() const override { return MIOverviewTrackerKind::kMoveVisibleRect; }
  void start(MIPixelPoint p, uint32_t modifiers) override;
  void moved(MIPixelPoint p, uint32_t modifiers) override;
};

// Drags the visible rectangle's handle; the release zooms to the snapped rectangle and
// keeps the document point at the visible area's top-left corner.
class MIResizeVisibleRectTracker final : public MIOverviewTracker {
public:
  using MIOverviewTracker::MIOverviewTracker;
  MIOverviewTrackerKind kind() const override { return MIOverviewTrackerKind::kResizeVisibleRect; }
  void setEdge(int32_t edge) override { fEdge = edge; }
  int32_t edge() const { return fEdge; }
  void start(MIPixelPoint p, uint32_t modifiers) override;
  void moved(MIPixelPoint p, uint32_t modifiers) override;
  void stop(MIPixelPoint p, uint32_t modifiers) override;
  void draw(MITimelinePainter& painter) override;
  MIOverviewZoomChoice findBestSnappedRect() const;

private:
  int32_t fEdge = 0;
  MIPixelPoint fLastPoint;
  MIPixelPoint fTopLeft;
};

// Draws a new visible rectangle with Command held; the release zooms and scrolls to it.
class MICreateNewVisibleRectTracker final : public MIOverviewTracker {
public:
  using MIOverviewTracker::MIOverviewTracker;
  MIOverviewTrackerKind kind() const override { return MIOverviewTrackerKind::kCreateNewVisibleRect; }
  void start(MIPixelPoint p, uint32_t modifiers) override;
  void moved(MIPixelPoint p, uint32_t modifiers) override;
  void stop(MIPixelPoint p, uint32_t modifiers) override;
  void draw(MITimelinePainter& painter) override;
  MIOverviewZoomChoice findBestSnappedRect() const;

private:
  MIPixelPoint fLastPoint;
};

// A band that selects the top-level objects it catches, replacing the selection.
class MIOverviewSelectionTracker final : public MIOverviewTracker {
public:
  using MIOverviewTracker::MIOverviewTracker;
  MIOverviewTrackerKind kind() const override { return MIOverviewTrackerKind::kSelection; }
  void start(MIPixelPoint p, uint32_t modifiers) override;
  void moved(MIPixelPoint p, uint32_t modifiers) override;
  void stop(MIPixelPoint p, uint32_t modifiers) override;
  void draw(MITimelinePainter& painter) override;
  const MIPixelRect& currentSelectionRect() const { return fCurrentSelectionRect; }

private:
  MIPixelRect fCurrentSelectionRect;
};

// Drags a miniature of the selection; a release away from the press moves every selected
// object by the dragged distance into the top-level container, as one undoable command.
// A release where the press was does nothing.
class MIOverviewMoveSelectionTracker final : public MIOverviewTracker {
public:
  using MIOverviewTracker::MIOverviewTracker;
  MIOverviewTrackerKind kind() const override { return MIOverviewTrackerKind::kMoveSelection; }
  void start(MIPixelPoint p, uint32_t modifiers) override;
  void moved(MIPixelPoint p, uint32_t modifiers) override;
  void stop(MIPixelPoint p, uint32_t modifiers) override;
  void draw(MITimelinePainter& painter) override;
  QImage createImage();
  const MIPixelRect& lastRect() const { return fLastRect; }
  const QImage& dragImage() const { return fDragImage; }

private:
  MIPixelRect fLastRect;
  QImage fDragImage;
  MIPixelPoint fImageOriginOffset;
};

// Drags the play bar or a locator without snapping; a locator move marks the document
// edited and is not undoable, the play bar holds playback while dragged.
class MIOverviewMoveLocatorTracker final : public MIOverviewTracker {
public:
  using MIOverviewTracker::MIOverviewTracker;
  MIOverviewTrackerKind kind() const override { return MIOverviewTrackerKind::kMoveLocator; }
  void setLocator(MIOverviewLocator type);
  MIOverviewLocator locator() const { return fType; }
  void start(MIPixelPoint p, uint32_t modifiers) override;
  void moved(MIPixelPoint p, uint32_t modifiers) override;
  void stop(MIPixelPoint p, uint32_t modifiers) override;
  // The play bar lets the play position go on; a locator goes back where it was.
  void cancel() override;

private:
  MIPixelPoint fLastPos;
  MIOverviewLocator fType = MIOverviewLocator::kNone;
  VostTime fOriginalTime = 0;
};

// Follows a drag of files over the overview. The drop always goes to the top-level
// container, so nothing is outlined; the container under the pointer is still reported.
class MIDragThingsFromOutsideInOverviewTracker final : public MIOverviewTracker {
public:
  using MIOverviewTracker::MIOverviewTracker;
  MIOverviewTrackerKind kind() const override { return MIOverviewTrackerKind::kNone; }
  void start(MIPixelPoint p, uint32_t modifiers) override;
  void moved(MIPixelPoint p, uint32_t modifiers) override;
  void stop(MIPixelPoint p, uint32_t modifiers) override;
  // The container the pointer is over (below the top level), or null.
  MIObject* destination() const { return fTmpDest.get(); }

private:
  MIObject* DestinationAt(MIPixelPoint p) const;

  MIPixelPoint fLastPoint;
  MIWeakRef<MIObject> fTmpDest;
};

// The tracker for a press, made and set up (edge, locator) but not started; null for none.
std::unique_ptr<MIOverviewTracker> MIMakeOverviewTracker(const MIOverviewPress& press, MIOverviewPort* view,
                                                         MIPixelPoint p);
