#pragma once
// A cross-fade between two video objects: a translucent red block with no title, handles or
// buttons, drawn beneath the other top-level objects. The mouse only selects it; a double
// click runs the window's "configureTransition" command.

#include "Source/MI/Timeline/MIObjectRep.h"

class MIVideoTransitionRep : public MIObjectRep {
public:
  MIVideoTransitionRep(const MIPixelRect& frame, MITopLevelContainerRep* view);

  static QColor transitionColor() { return QColor::fromRgbF(0.699f, 0.1f, 0.1f, 0.5f); }

  void setImagesAndColor() override;
  // Only the translucent body, clipped to the redraw: no title, no marks.
  void draw(MITimelinePainter& painter, MIPixelPoint origin, const MIPixelRect& dirty = {}) override;
  void drawBaseBodyRect(MITimelinePainter& painter, const MIPixelRect& body, const MIPixelRect& clip) override;
  void refreshCachedTitleImage(bool) override {}
  void refreshCachedTitleStringImage() override {}
  void refreshCachedBodyImage(bool) override {}
  void refreshCachedAutomationImage(bool) override {}
  // Only the body answers, and it is the whole representation.
  uint32_t zonesAtPoint(MIPixelPoint local) const override;
  // No title to move it by: the plain cursor everywhere over it.
  std::optional<QCursor> hoverCursor(MIPixelPoint) const override { return std::nullopt; }
  int32_t handleMoreMouseTracking(MIPixelPoint local, uint32_t modifiers, int32_t eventType) override;
  bool doubleClick(MIPixelPoint local, uint32_t modifiers) override;
};
