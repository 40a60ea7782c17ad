#pragma once
// What a window's snapper reads of its timeline view: the view's conversions, the grid of
// its preferences and ruler, the play bar, locators and markers it shows, and the
// document's snapping database.

#include <functional>

#include "Source/MI/Model/MISnapper.h"

class MITopLevelContainerRep;

class MITimelineSnapContext : public MISnapContext {
public:
  MITimelineSnapContext(const MITopLevelContainerRep* view, const MISnapperDB* db) : fView(view), fDB(db) {}

  double doubleTimeToPixel(double frames) const override;
  double pixelToDoubleTime(double pixels) const override;
  double vposToPixel(double vpos) const override;
  double pixelToVPos(double pixels) const override;
  uint32_t snapOptionsMask() const override;
  // Spacing 0: the ruler's finer unit where it has one, else its main unit; 1 to 5 their
  // seconds and anything else one second, at the document's rate.
  double gridTimeUnit() const override;
  MIVPos gridVSpacing() const override;
  // The reader's positions when one is set; else the player's of the view's host, read
  // together under the document's lock; without a player the view's own.
  std::array<VostTime, 3> locators() const override;
  std::vector<VostTime> markers() const override;
  const MISnapperDB* snapperDB() const override { return fDB; }
  void setSnapperDB(const MISnapperDB* db) { fDB = db; }

  std::function<std::array<VostTime, 3>()> fReadPositions;

private:
  const MITopLevelContainerRep* fView;
  const MISnapperDB* fDB;
};
