#pragma once
// The left and right locators of a document's player: where they come from when the user
// sets them from the selection, and how they are written and read so that neither the
// audio thread nor a window ever sees one locator of the new pair beside one of the old.

#include "Source/MI/Model/MIGeometry.h"

class MIPlayerPort;
class MIWSSelection;
class TVostWSObj;

struct MILocatorRange {
  VostTime left = 0;
  VostTime right = 0;
  bool operator==(const MILocatorRange&) const = default;
};

// A time slice gives its own bounds; objects give the span from the earliest absolute
// start to the latest absolute end of their workspace objects; nothing selected gives the
// span of the top-level container's children, or 0 to its duration when it has none.
// Members without a workspace object play no part.
MILocatorRange MILocatorsFromSelection(const MIWSSelection* selection, const TVostWSObj* topLevel);

// Both locators in one write-lock hold: a block of the audio thread loops either over the
// old pair or over the new one, never over a left locator past the right one.
void MISetLocators(MIPlayerPort& player, MILocatorRange range);
// Both locators in one read-lock hold.
MILocatorRange MIReadLocators(MIPlayerPort& player);
