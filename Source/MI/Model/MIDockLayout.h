#pragma once
// The arithmetic of a dock bar: items in rows, each row laid out left to right with 8 points
// before every item, 8 points above every row and 8 below the last one; stretchable items
// share what is left of their row's width. Also where a dropped item goes. Coordinates are
// the bar's own, y growing downwards from its top edge.

#include <cstddef>
#include <vector>

#include "Source/MI/Model/MIGeometry.h"

inline constexpr float kMIDockSpacing = 8.0f;
// The gap a newly placed item gets before the bar lays itself out again.
inline constexpr float kMIDockPlacementSpacing = 4.0f;

struct MIDockItemSize {
  float minWidth = 100.0f;
  float minHeight = 120.0f;
  bool stretchable = false;
};

struct MIDockLayoutResult {
  // Row by row, left to right, the rows that hold items only.
  std::vector<std::vector<NSRect>> frames;
  float barWidth = 0.0f;
  float barHeight = 0.0f;
};

// The width a row needs at the items' minimum widths: 8 + the sum of (width + 8).
float MIDockRowWidth(const std::vector<MIDockItemSize>& row);

// Lays out the rows (empty rows are skipped) in a bar of the given width. The bar takes
// the widest row's width when no row has a stretchable item and it is not in the main
// view; else it keeps its width. A row's height is its last item's; the bar ends 8 below
// the last row.
MIDockLayoutResult MIDockLayoutRows(const std::vector<std::vector<MIDockItemSize>>& rows, float barWidth,
                                    bool inMainView);

// An item as it stands in the bar, for the drop rule.
struct MIDockPlacedItem {
  NSRect frame;
  float minWidth = 0.0f;
};

struct MIDockDropLocation {
  size_t row = 0;
  size_t position = 0;
  bool operator==(const MIDockDropLocation&) const = default;
};

// Where an item of the given minimum width goes when dropped at p: the first row whose
// first item's band holds p.y strictly. When the item fits into the bar's width less the
// row's minimum widths, it goes into that row: before the first item whose span (x to
// x + width + 8, ends excluded) holds p.x, or after it when p.x is at or past the item's
// middle, and at the row's start when no span holds p.x. Otherwise it starts a new row
// after that one. When no band holds p.y: row 0, position 0.
MIDockDropLocation MIDockDropLocationFor(const std::vector<std::vector<MIDockPlacedItem>>& rows, float itemMinWidth,
                                         float barWidth, NSPoint p);
