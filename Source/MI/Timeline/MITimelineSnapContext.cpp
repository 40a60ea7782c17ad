/*
 * Answers a snapper's questions from a live timeline view, so zoom, preferences and markers are
 * those of the moment of the call. It owns neither the view nor the database; the view is used
 * without a null check and must outlive this object. The locators come from the first source
 * available: the installed reader, the host's player, then the view.
 */
#include "Source/MI/Timeline/MITimelineSnapContext.h"

#include "Source/MI/Model/MIPlayerPort.h"
#include "Source/MI/Model/MITimelineGrid.h"
#include "Source/MI/Timeline/MIRuler.h"
#include "Source/MI/Timeline/MITimelineHost.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"

double MITimelineSnapContext::doubleTimeToPixel(double frames) const { return fView->doubleTimeToPixel(frames); }

double MITimelineSnapContext::pixelToDoubleTime(double pixels) const { return fView->pixelToDoubleTime(pixels); }

double MITimelineSnapContext::vposToPixel(double vpos) const {
  return MIUnitsToPixels(vpos, fView->scale().currentVZoomPNValue());
}

double MITimelineSnapContext::pixelToVPos(double pixels) const {
  return MIPixelsToUnits(pixels, fView->scale().currentVZoomPNValue());
}

uint32_t MITimelineSnapContext::snapOptionsMask() const { return fView->preferences().snapOptionsMask; }

double MITimelineSnapContext::gridTimeUnit() const {
  const int32_t spacing = fView->preferences().horizontalGridSpacing;
  const MIRuler* ruler = fView->ruler();
  if (spacing == 0) {
    if (ruler == nullptr)
      return 0.0;
    // The view's drawn grid uses only the ruler's main unit here, so snapping can be finer than
    // the visible lines.
    if (std::optional<MITime> sub = ruler->minSubTimeUnit())
      return sub->getDoubleTime();
    return ruler->minTimeUnit().getDoubleTime();
  }
  return fView->baseGridTimeUnit();
}

MIVPos MITimelineSnapContext::gridVSpacing() const { return MIGridVSpacing(fView->preferences().gridVSpacingIndex); }

std::array<VostTime, 3> MITimelineSnapContext::locators() const {
  if (fReadPositions)
    return fReadPositions();
  // While the document plays, the play bar as last drawn lags the player: the player's
  // positions are read together under the document's read lock.
  MIPlayerPort* player = fView->host() != nullptr ? fView->host()->player() : nullptr;
  // The order in each branch is left locator, play position, right locator.
  if (player == nullptr)
    return {fView->getLeftLocatorTime(), fView->getCurrentPlayBarTime(), fView->getRightLocatorTime()};
  // All three values are copied out under one lock, so they belong to the same moment, and the
  // lock is released before they are returned.
  player->lockRead();
  const std::array<VostTime, 3> positions{player->leftLocator(), player->playPos(), player->rightLocator()};
  player->unlockRead();
  return positions;
}

std::vector<VostTime> MITimelineSnapContext::markers() const { return fView->markers(); }
