#pragma once
// A coarse grid over rectangles, such as the reach of a crowded container's children, so
// that a repaint or a search visits only the rectangles near the area it asks about
// instead of all of them. The grid only narrows the search: it may name rectangles that
// do not meet the area (never fewer than do), so callers still test each one exactly.

#include <cstdint>
#include <vector>

#include "Source/MI/Model/MITimelineScale.h"

class MIFrameGrid {
public:
  // Replaces the rectangles; rectangle i answers as index i. Empty ones are never named,
  // one without finite bounds is named for every area.
  void build(const std::vector<MIPixelRect>& rects);
  // The indices of the rectangles that may meet `area`, in ascending order (the order the
  // rectangles were given in, so drawing in it keeps their stacking).
  void query(const MIPixelRect& area, std::vector<uint32_t>& out) const;
  size_t size() const { return fCount; }

private:
  // The cells a rectangle covers, clamped to the grid.
  struct CellRange {
    int col0, col1, row0, row1;
  };
  CellRange cellsOf(const MIPixelRect& r) const;

  size_t fCount = 0;
  double fLeft = 0.0, fBottom = 0.0, fCellSize = 1.0;
  int fCols = 0, fRows = 0;
  // The indices of each cell, cell after cell (fCellStart[c] … fCellStart[c + 1]).
  std::vector<uint32_t> fCellStart;
  std::vector<uint32_t> fCellItems;
  // Rectangles that cover too many cells to be listed in each: always named.
  std::vector<uint32_t> fWide;
  // Marks of the query under way, so that a rectangle listed in several cells is named once.
  mutable std::vector<uint32_t> fSeen;
  mutable uint32_t fQueries = 0;
};
