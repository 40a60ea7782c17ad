/*
 * Works out a left and right pair from the selection or the whole document, and carries such pairs
 * to and from the player. Both sources grow one optional span through Extend, object by object. A
 * span still empty at the end means that no object counted, which is what triggers each fallback.
 */
#include "Source/MI/Model/MILocators.h"

#include <algorithm>
#include <optional>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPlayerPort.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/Vost/TVostWSObj.h"

namespace {

// The first object sets the span outright. Starting from 0 to 0 instead would pull the left
// locator to 0 for a lone object at 500.
void Extend(std::optional<MILocatorRange>& span, const TVostWSObj* object) {
  if (object == nullptr)
    return;
  const VostTime start = object->GetAbsoluteStartTime();
  const VostTime end = MIWrapAdd(start, object->GetDuration());
  if (!span) {
    span = MILocatorRange{start, end};
    return;
  }
  span->left = std::min(span->left, start);
  span->right = std::max(span->right, end);
}

MILocatorRange WholeDocument(const TVostWSObj* topLevel) {
  if (topLevel == nullptr)
    return {};
  std::optional<MILocatorRange> span;
  for (long i = 0; i < topLevel->GetChildrenCount(); ++i)
    Extend(span, topLevel->GetChild(i));
  return span ? *span : MILocatorRange{0, topLevel->GetDuration()};
}

}  // namespace

MILocatorRange MILocatorsFromSelection(const MIWSSelection* selection, const TVostWSObj* topLevel) {
  if (selection == nullptr || selection->count() == 0)
    return WholeDocument(topLevel);
  if (selection->type() == MIWSSelection::kTimeSliceType)
    return {selection->startTime(), selection->endxTime()};
  std::optional<MILocatorRange> span;
  for (const MISelectionEntry& entry : selection->objArray())
    Extend(span, entry.object ? entry.object->WSObject() : nullptr);
  // A selection whose entries all lack a workspace object ends here with no span and is treated
  // like an empty one.
  return span ? *span : WholeDocument(topLevel);
}

void MISetLocators(MIPlayerPort& player, MILocatorRange range) {
  player.lockWrite();
  player.setLeftLocator(range.left);
  player.setRightLocator(range.right);
  player.unlockWrite();
}

MILocatorRange MIReadLocators(MIPlayerPort& player) {
  player.lockRead();
  MILocatorRange range{player.leftLocator(), player.rightLocator()};
  player.unlockRead();
  return range;
}
