#pragma once
// Moves the selected objects with the mouse from a press on a title bar. While dragged, a
// half-transparent picture of the selection follows the pointer (snapped), the container
// that would receive the objects is outlined in red and the ruler marks the picture's edges;
// the release moves the selection with one undoable command, or with Option copies it into
// new clips. A click without a move brings each selected object to the top of its parent's
// stack and pushes nothing.

#include <QImage>

#include "Source/MI/Model/MIWeakRef.h"
#include "Source/MI/Timeline/MIMouseTracker.h"

class MIObject;
class MIObjectRep;

class MIMoveSelectionTracker : public MIMouseTracker {
public:
  using MIMouseTracker::MIMouseTracker;

  MITrackerKind kind() const override { return MITrackerKind::kMoveSelection; }
  void start(MIPixelPoint p, uint32_t modifiers) override;
  void moved(MIPixelPoint p, uint32_t modifiers) override;
  void stop(MIPixelPoint p, uint32_t modifiers) override;
  // Nothing in the model changed: the feedback goes and the cursor comes back.
  void cancel() override;
  void draw(MITimelinePainter& painter, const MIPixelRect& dirty) override;
  void alternateDraw(MITimelinePainter& painter, const MIPixelRect& dirty) override;
  // The destination's representation; null for the top level.
  MIRepPort* destination() const override;

  // The container a drop at `p` would go into (the top-level container for empty space), or
  // null with nothing under the point.
  MIObject* getDestinationForLocation(MIPixelPoint p) const;
  // The picture of the selection (representations with their children), limited to the
  // visible area grown by one screen on each side.
  QImage createImageOfSelection();

  const QImage& dragImage() const { return fDragImage; }
  long imageBuilds() const { return fImageBuilds; }
  const MIPixelRect& lastRect() const { return fLastRect; }
  // The offset the release would give: frames and positions, snapping included, the
  // far-left clamp applied.
  MIPoint currentOffset() const;

private:
  MIPixelRect selectionUnion() const;
  void destinationNeedsDisplay() const;

  MIPixelRect fLastRect;
  MIPixelPoint fOriginOffset;
  QImage fDragImage;
  long fImageBuilds = 0;
  MIWeakRef<MIObject> fTmpDest;
  bool fDisplayMoveFeedback = false;
  MIPixelPoint fImageOriginOffset;
  // The pointer after the axis rules, without the snapping shift.
  MIPixelPoint fLastPoint;
  // The snapping shift of the last move, in frames and positions.
  VostTime fSnapTimeShift = 0;
  MIVPos fSnapVPosShift = 0;
  bool fHorizontalLock = false;
  bool fStarted = false;
};
