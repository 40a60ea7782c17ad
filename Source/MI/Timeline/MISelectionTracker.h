#pragma once
// The rubber band: the tracker of a press that no representation claimed. While dragged it
// shows a translucent band from the press point to the mouse and keeps the selection equal
// to the objects the band catches among the children of the object pressed on (the
// top-level container on empty space), combined with the selection held at the press:
// replaced without modifiers, toggled with Command, extended with any other modifier.

#include <memory>
#include <unordered_set>
#include <vector>

#include "Source/MI/Model/MIRubberBand.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Timeline/MIMouseTracker.h"

class MIObject;

// The rubber band as the timeline and the overview draw it: the highlight colour at 70 %
// with a light inner frame; nothing for an empty rectangle.
void MIDrawSelectionBand(MITimelinePainter& painter, const MIPixelRect& band);

class MISelectionTracker : public MIMouseTracker {
public:
  using MIMouseTracker::MIMouseTracker;

  MITrackerKind kind() const override { return MITrackerKind::kSelection; }
  void start(MIPixelPoint p, uint32_t modifiers) override;
  void moved(MIPixelPoint p, uint32_t modifiers) override;
  void stop(MIPixelPoint p, uint32_t modifiers) override;
  // Puts back the selection as it was before the press.
  void cancel() override;
  void draw(MITimelinePainter& painter, const MIPixelRect& dirty) override;
  // The guide picture centred on each of the band's side edges, in the ruler.
  void alternateDraw(MITimelinePainter& painter, const MIPixelRect& dirty) override;

  const MIPixelRect& currentSelectionRect() const { return fCurrentSelectionRect; }
  MIRubberBandMode mode() const { return fSelectionMode; }

private:
  struct Saved {
    int32_t type = MIWSSelection::kObjectsType;
    VostTime start = 0;
    VostTime endx = 0;
    std::vector<MISelectionEntry> entries;
  };
  static Saved Save(const MIWSSelection* selection);

  MIPixelRect fCurrentSelectionRect;
  MIRubberBandMode fSelectionMode = MIRubberBandMode::kReplace;
  // The selection at the press (after the clearing of replace mode), by object.
  std::unordered_set<const MIObject*> fOriginalSelection;
  Saved fBeforeStart;
  bool fStarted = false;
};
