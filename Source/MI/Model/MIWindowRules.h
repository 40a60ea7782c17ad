#pragma once
// The arithmetic of a document window that does not need the window: where a new window
// goes on its screen, how a resize keeps the top of the timeline in place, when modifier
// changes rebuild the cursor zones, and how far the arrow keys nudge a selection. Screen
// rectangles are y-up, as the timeline's.

#include <cstdint>

#include "Source/MI/Model/MIModifierFlags.h"
#include <optional>
#include <string>
#include <vector>

#include "Source/MI/Model/MIGeometry.h"

// The modifiers that change cursors: Shift, Control, Option, Command and Help.
inline constexpr uint32_t kMICursorModifierMask = 0x5E0000;

inline constexpr uint16_t kMILeftArrowKey = 0xF702;
inline constexpr uint16_t kMIRightArrowKey = 0xF703;

// The grid flags of a new window (its zoom indexes are the scale's defaults).
inline constexpr uint32_t kMIDefaultGridFlags = 5;

// Whether a saved window frame can be put back: its top strip (where the title bar is, 20
// pixels high) meets the visible frame of one of the screens by at least 40 by 20 pixels,
// so that the user can reach and move the window.
bool MIFrameIsOnScreens(const NSRect& frame, const std::vector<NSRect>& visibleFrames);

// The frame of a new document window in the visible frame of its screen: a width of 11/14
// of the visible width, 9/14 above 1100 pixels, 7/14 above 1300 and 6/14 above 1700
// (single-precision factors), three quarters as high, 4 pixels from the left and the top.
NSRect MIMainWindowInitialFrame(const NSRect& visibleFrame);
// The first frame of a document window whose palettes float in a column at the right of the
// same screen: 4 pixels inside the visible frame's left, top and bottom edges, up to 4
// pixels left of the column (`paletteColumnLeft`, the smallest x of the palettes' frames).
// Without a column, or with one that leaves less than half the visible width, the frame of
// MIMainWindowInitialFrame.
NSRect MIMainWindowFrameBesidePalettes(const NSRect& visibleFrame, std::optional<float> paletteColumnLeft);

// Where the timeline scrolls when a window of `currentHeight` is about to become
// `proposedHeight` high, so that the top edge of the visible area stays on the same place.
NSPoint MIScrollPointForWindowResize(const NSRect& visibleRect, float currentHeight, float proposedHeight);

// The last cursor-relevant modifier state seen by any window (one for the application).
class MIModifierWatch {
public:
  // True, and the state kept, when the cursor-relevant bits of `flags` differ from the
  // last state seen.
  static bool flagsChanged(uint32_t flags);
  static void reset();
};

// The video frame-rate index (MITime) of a movie timing: 24, 25, 29.97 or 30 frames a
// second; other rates count as 30.
int32_t MIVideoRateIndexForTiming(int32_t timeScale, int32_t frameDuration);
// One video frame of the document's video rate in sample frames, as a document time gives
// it.
VostTime MIOneVideoFrame(int32_t audioFrameRate, int32_t videoRateIndex);

// The offset of a nudge by an arrow key: one video frame with Option alone, ten with any
// other modifier word; none for a time slice or another key.
std::optional<VostTime> MINudgeOffset(uint16_t key, uint32_t modifiers, int32_t selectionType, VostTime videoFrame);
