/*
 * Sorts rectangles into square cells so that a query reads only the cells its area touches. build
 * measures the common bounds, picks a cell size, then fills one flat index array in two passes,
 * counting first and placing second. Rectangles that are too large or have no finite bounds go to
 * fWide instead. query joins fWide with the touched cells and drops repeats by marking. It writes
 * those marks although it is const, so two queries on one grid must not overlap.
 */
#include "Source/MI/Model/MIFrameGrid.h"

#include <algorithm>
#include <cmath>

namespace {

// A rectangle over more cells than this is kept in the list that every query takes whole.
constexpr long kMaxCellsPerItem = 64;
// At most this many cells per rectangle given, so that an empty stretch of the timeline
// does not cost memory.
constexpr double kMaxCellsPerRect = 4.0;
constexpr double kMinCellSize = 16.0;

// The far edges are tested too, because a finite origin alone does not make them finite.
bool Bounded(const MIPixelRect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.maxX()) && std::isfinite(r.maxY());
}

}  // namespace

void MIFrameGrid::build(const std::vector<MIPixelRect>& rects) {
  fCount = rects.size();
  fCellStart.clear();
  fCellItems.clear();
  fWide.clear();
  fSeen.assign(fCount, 0);
  fQueries = 0;
  double left = HUGE_VAL, bottom = HUGE_VAL, right = -HUGE_VAL, top = -HUGE_VAL;
  size_t filled = 0;
  for (const MIPixelRect& r : rects) {
    if (r.isEmpty() || !Bounded(r))
      continue;
    left = std::min(left, r.x);
    bottom = std::min(bottom, r.y);
    right = std::max(right, r.maxX());
    top = std::max(top, r.maxY());
    ++filled;
  }
  // With no usable bounds there is no grid: every non-empty rectangle goes to fWide, and zero
  // columns make query skip the cells.
  if (filled == 0 || !std::isfinite(right - left) || !std::isfinite(top - bottom)) {
    fCols = fRows = 0;
    for (size_t i = 0; i < rects.size(); ++i)
      if (!rects[i].isEmpty())
        fWide.push_back(static_cast<uint32_t>(i));
    return;
  }
  // About one rectangle's share of the area per cell, and never more cells than a few per
  // rectangle.
  const double width = std::max(right - left, 1.0), height = std::max(top - bottom, 1.0);
  double cell = std::max(kMinCellSize, std::sqrt(width * height / static_cast<double>(filled)));
  // Ten rectangles in a strip 100000 wide and 1 high start with a cell of 100, about 1011 cells
  // against a limit of 56. Five doublings give a cell of 3200 and a grid of 32 by 1.
  while ((width / cell + 1.0) * (height / cell + 1.0) > kMaxCellsPerRect * static_cast<double>(filled) + 16.0)
    cell *= 2.0;
  fLeft = left;
  fBottom = bottom;
  fCellSize = cell;
  fCols = static_cast<int>(width / cell) + 1;
  fRows = static_cast<int>(height / cell) + 1;

  const size_t cells = static_cast<size_t>(fCols) * static_cast<size_t>(fRows);
  std::vector<uint32_t> counts(cells + 1, 0);
  auto forEachCell = [&](const CellRange& c, auto&& visit) {
    for (int row = c.row0; row <= c.row1; ++row)
      for (int col = c.col0; col <= c.col1; ++col)
        visit(static_cast<size_t>(row) * static_cast<size_t>(fCols) + static_cast<size_t>(col));
  };
  auto isWide = [](const CellRange& c) {
    return static_cast<long>(c.col1 - c.col0 + 1) * static_cast<long>(c.row1 - c.row0 + 1) > kMaxCellsPerItem;
  };
  for (size_t i = 0; i < rects.size(); ++i) {
    if (rects[i].isEmpty())
      continue;
    // May come before the Bounded test, since cellsOf also turns infinite and NaN edges into valid
    // cell numbers.
    const CellRange c = cellsOf(rects[i]);
    if (!Bounded(rects[i]) || isWide(c))
      fWide.push_back(static_cast<uint32_t>(i));
    else
      forEachCell(c, [&](size_t k) { ++counts[k + 1]; });
  }
  // Counts were stored one place up, so the running sum turns them into start offsets: cells
  // holding 2, 0 and 3 items give 0, 2, 2, 5, the last being the total.
  for (size_t k = 1; k <= cells; ++k)
    counts[k] += counts[k - 1];
  // Copied before the second pass, which uses counts as write positions and advances them.
  fCellStart = counts;
  fCellItems.resize(counts[cells]);
  // Must leave out exactly the rectangles the first pass did not count, or the writes would run
  // into the next cell's range.
  for (size_t i = 0; i < rects.size(); ++i) {
    if (rects[i].isEmpty() || !Bounded(rects[i]))
      continue;
    const CellRange c = cellsOf(rects[i]);
    if (!isWide(c))
      forEachCell(c, [&](size_t k) { fCellItems[counts[k]++] = static_cast<uint32_t>(i); });
  }
}

MIFrameGrid::CellRange MIFrameGrid::cellsOf(const MIPixelRect& r) const {
  auto clampCell = [](double v, int count) {
    // Written as a negation so that NaN lands in cell 0; the cast below then sees only values
    // within int range.
    if (!(v > 0.0))
      return 0;
    return v >= static_cast<double>(count - 1) ? count - 1 : static_cast<int>(v);
  };
  return {clampCell(std::floor((r.x - fLeft) / fCellSize), fCols),
          clampCell(std::floor((r.maxX() - fLeft) / fCellSize), fCols),
          clampCell(std::floor((r.y - fBottom) / fCellSize), fRows),
          clampCell(std::floor((r.maxY() - fBottom) / fCellSize), fRows)};
}

void MIFrameGrid::query(const MIPixelRect& area, std::vector<uint32_t>& out) const {
  out.clear();
  if (fCount == 0)
    return;
  // When the counter wraps to 0, old marks could equal a coming query number, so they are wiped
  // and counting restarts at 1.
  if (++fQueries == 0) {
    std::fill(fSeen.begin(), fSeen.end(), 0);
    fQueries = 1;
  }
  auto take = [&](uint32_t i) {
    if (fSeen[i] != fQueries) {
      fSeen[i] = fQueries;
      out.push_back(i);
    }
  };
  for (uint32_t i : fWide)
    take(i);
  // Outside the grid's bounds nothing but the wide rectangles can meet the area.
  if (fCols > 0 && !area.isEmpty() && area.maxX() >= fLeft && area.maxY() >= fBottom &&
      area.x <= fLeft + fCellSize * fCols && area.y <= fBottom + fCellSize * fRows) {
    const CellRange c = cellsOf(area);
    for (int row = c.row0; row <= c.row1; ++row) {
      for (int col = c.col0; col <= c.col1; ++col) {
        const size_t k = static_cast<size_t>(row) * static_cast<size_t>(fCols) + static_cast<size_t>(col);
        for (uint32_t j = fCellStart[k]; j < fCellStart[k + 1]; ++j)
          take(fCellItems[j]);
      }
    }
  }
  // Items were gathered from fWide first and then cell by cell, so the ascending order has to be
  // restored.
  std::sort(out.begin(), out.end());
}
