#pragma once
// A mouse interaction on the timeline from press to release: the view creates (or takes
// from a representation) one tracker per press, starts it, feeds it every move, moves it
// once more and stops it at the release, then drops it. While it lives the view's paint
// pass asks it to draw its feedback after the objects.
//
// An interaction can also end without a release: a press that supersedes it (the release
// never came), a lost mouse grab or a deactivated window. Then the view calls `cancel()`
// instead of `stop()`, and the tracker puts back whatever its start changed.

#include <cstdint>
#include <vector>

#include "Source/MI/Model/MIPressDecision.h"
#include "Source/MI/Model/MITimelineScale.h"

class MIObjectRep;
class MIRepPort;
class MITimelinePainter;
class MITopLevelContainerRep;

class MIMouseTracker {
public:
  MIMouseTracker(MITopLevelContainerRep* view, MIPixelPoint start, uint32_t modifiers);
  virtual ~MIMouseTracker();
  MIMouseTracker(const MIMouseTracker&) = delete;
  MIMouseTracker& operator=(const MIMouseTracker&) = delete;

  virtual MITrackerKind kind() const { return MITrackerKind::kNone; }

  virtual void start(MIPixelPoint /*p*/, uint32_t /*modifiers*/) {}
  virtual void stop(MIPixelPoint /*p*/, uint32_t /*modifiers*/) {}
  // Ends an interaction that was not stopped, undoing what `start` and the moves changed.
  virtual void cancel() {}
  // The edge a resize works on, given before the start (time edge first for corners).
  virtual void setEdge(int32_t /*edge*/) {}
  // The representation whose press made the tracker, given before the start and before
  // `setTrackerStartTime` (a slice works inside it, wherever its start point lies).
  virtual void setObjectRep(MIObjectRep* /*rep*/) {}
  // Fixes the time the interaction starts from before the start (a slice begun at a clip's
  // end).
  virtual void setTrackerStartTime(VostTime t) { fStartTime = t; }
  // The representation a drop would go into, if the tracker looks for one.
  virtual MIRepPort* destination() const { return nullptr; }

  // Notes that the mouse has left the press point, then hands the move on.
  void mouseMoved(MIPixelPoint p, uint32_t modifiers);
  virtual void moved(MIPixelPoint /*p*/, uint32_t /*modifiers*/) {}

  // Feedback in the owning view, and in the ruler for a tracker of the timeline.
  virtual void draw(MITimelinePainter& /*painter*/, const MIPixelRect& /*dirty*/) {}
  virtual void alternateDraw(MITimelinePainter& /*painter*/, const MIPixelRect& /*dirty*/) {}

  VostTime trackerStartTime() const { return fStartTime; }
  VostTime trackerEndTime() const { return fEndTime; }
  VostTime trackerMainTime() const { return fMainTime; }
  MIPixelPoint startPoint() const { return fStartPoint; }
  bool hasMoved() const { return fHasMoved; }
  MITopLevelContainerRep* view() const { return fInView; }

protected:
  MIPixelPoint fStartPoint;
  bool fHasMoved = false;
  MITopLevelContainerRep* fInView;
  VostTime fStartTime = 0;
  VostTime fEndTime = 0;
  VostTime fMainTime = 0;
};

// The tracker of a press whose own tracker kind is not built in this view: it records its
// kind and edges, so that the press decision is visible, and changes nothing.
class MIKindTracker : public MIMouseTracker {
public:
  MIKindTracker(MITopLevelContainerRep* view, MIPixelPoint start, uint32_t modifiers, MITrackerKind kind)
      : MIMouseTracker(view, start, modifiers), fKind(kind) {}
  MITrackerKind kind() const override { return fKind; }
  void setEdge(int32_t edge) override { fEdges.push_back(edge); }
  const std::vector<int32_t>& edges() const { return fEdges; }

private:
  MITrackerKind fKind;
  std::vector<int32_t> fEdges;
};
