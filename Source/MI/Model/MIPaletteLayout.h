#pragma once
// Where the floating palettes go on the screens. Every rectangle is a y-up screen frame
// (origin at the bottom left, as the window rules of the interface count), so the rules
// read as the palettes' own numbers; MIScreenGeometry converts from and to Qt's screens.

#include <optional>
#include <string>
#include <vector>

#include "Source/MI/Model/MIGeometry.h"

// One screen: its whole frame and the part windows may use (without panels and docks).
struct MIScreenFrames {
  NSRect frame;
  NSRect visibleFrame;
  bool operator==(const MIScreenFrames&) const = default;
};

// The attached screens; the first is the main screen (the one with the menu bar).
using MIScreenList = std::vector<MIScreenFrames>;

// The gap kept between palettes and between a palette and the visible frame's edges.
inline constexpr float kMIPaletteMargin = 4.0f;
// The side of the squares at a saved frame's top corners that must lie on some screen.
inline constexpr float kMIPaletteCornerSquare = 10.0f;

// Whether inner lies wholly inside outer, edges included.
bool MIFrameContainsFrame(const NSRect& outer, const NSRect& inner);

// Whether every corner of the frame lies on the visible frame of some screen. A corner in
// the gap between two screens of different sizes is off screen: no window can be reached
// there.
bool MIIsFrameOnScreen(const MIScreenList& screens, const NSRect& frame);

// Whether a palette saved at this frame has to be laid out anew: neither 10 x 10 square at
// its top corners lies wholly inside one screen's visible frame (its screen was detached,
// or the frame came from another machine). No screen at all lays out anew too.
bool MIPaletteFrameNeedsRelayout(const MIScreenList& screens, const NSRect& frame);

// The frames of palettes of these sizes (width, height; the x and y of each are ignored),
// in order, laid out in columns from the top-right corner of the main screen's visible
// frame: the first 4 px from the top and right edges, each next one 4 px below the one
// before with their right edges aligned, a new column 4 px left of everything placed so far
// when the visible frame cannot hold it. A palette that ends off screen, and every one
// after it, is centred on the main screen instead. With no screen every frame keeps its
// size at the origin.
std::vector<NSRect> MILayOutPalettes(const MIScreenList& screens, const std::vector<NSRect>& sizes);

// The left edge of the column that palettes of these frames make on the screen of
// `visibleFrame`: the smallest x of the frames whose top-left corner lies on it. None when
// no frame does.
std::optional<float> MIPaletteColumnLeft(const std::vector<NSRect>& frames, const NSRect& visibleFrame);

// MILayOutPalettes kept off `head` (the document window's menu bar and ruler): when a frame
// of the usual lay-out covers it, the columns start just below it instead, as if the main
// screen's visible frame ended there. A head that leaves no room below changes nothing.
std::vector<NSRect> MILayOutPalettesClearOf(const MIScreenList& screens, const std::vector<NSRect>& sizes,
                                            const NSRect& head);

// Whether two frames share some area (touching edges do not).
bool MIFramesOverlap(const NSRect& a, const NSRect& b);

// A palette's frame at its first appearance, kept off `head` (the document window's menu bar
// and ruler): moved down to just below it when it would cover it, but no lower than the
// bottom of the visible frame.
NSRect MIFrameClearOfHead(const NSRect& frame, const NSRect& head, const NSRect& visibleFrame);

// The saved form of a window frame: the frame then the visible frame of its screen, each as
// "x y width height", numbers rounded to whole points, with a trailing blank.
std::string MIStringWithSavedFrame(const NSRect& frame, const NSRect& screenVisibleFrame);
// The frame of a saved string: its first four numbers. Null for text that holds fewer, or
// numbers that are not finite, or a size that is not positive.
std::optional<NSRect> MISavedFrameFromString(const std::string& saved);
