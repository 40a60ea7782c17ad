/*
 * Computes item frames for a dock bar and, in the other direction, finds the row and position for
 * a drop point. Both work on the rows passed in and keep nothing between calls.
 */
#include "Source/MI/Model/MIDockLayout.h"

#include <algorithm>

float MIDockRowWidth(const std::vector<MIDockItemSize>& row) {
  float width = kMIDockSpacing;
  for (const MIDockItemSize& item : row) width += item.minWidth + kMIDockSpacing;
  return width;
}

MIDockLayoutResult MIDockLayoutRows(const std::vector<std::vector<MIDockItemSize>>& rows, float barWidth,
                                    bool inMainView) {
  MIDockLayoutResult result;
  float y = 0.0f;
  float widestFixedRow = 0.0f;
  bool anyStretchable = false;
  for (const std::vector<MIDockItemSize>& row : rows) {
    // An empty row leaves no entry in the result, so later rows have a lower index there than in
    // `rows`.
    if (row.empty()) continue;
    const float top = y + kMIDockSpacing;
    const float rowWidth = MIDockRowWidth(row);
    const auto stretchables = std::count_if(row.begin(), row.end(), [](const MIDockItemSize& i) { return i.stretchable; });
    if (stretchables == 0)
      widestFixedRow = std::max(widestFixedRow, rowWidth);
    else
      anyStretchable = true;
    // A bar narrower than its row gives the stretchable items nothing extra, never less
    // than their minimum width.
    const float extra = stretchables > 0 ? std::max(0.0f, (barWidth - rowWidth) / static_cast<float>(stretchables)) : 0.0f;
    std::vector<NSRect> frames;
    float x = 0.0f;
    for (const MIDockItemSize& item : row) {
      x += kMIDockSpacing;
      // In a 300 wide bar, a fixed 100 and a stretchable 60 need 184, so the extra is 116: the
      // frames are 8 to 108 and 116 to 292, leaving 8 at the right.
      const float width = item.minWidth + (item.stretchable ? extra : 0.0f);
      frames.push_back({x, top, width, item.minHeight});
      x += width;
    }
    y = top + row.back().minHeight;
    result.frames.push_back(std::move(frames));
  }
  // With no items at all the widest row would be 0, so the given width is kept.
  result.barWidth = (!anyStretchable && !inMainView && !result.frames.empty()) ? widestFixedRow : barWidth;
  result.barHeight = y + kMIDockSpacing;
  return result;
}

MIDockDropLocation MIDockDropLocationFor(const std::vector<std::vector<MIDockPlacedItem>>& rows, float itemMinWidth,
                                         float barWidth, NSPoint p) {
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::vector<MIDockPlacedItem>& row = rows[r];
    if (row.empty()) continue;
    const NSRect& band = row.front().frame;
    if (!(p.y > band.y && p.y < band.y + band.height)) continue;
    float used = 0.0f;
    for (const MIDockPlacedItem& item : row) used += item.minWidth;
    // Only minimum widths count here, not the spacing. The new row's index may equal rows.size(),
    // one past the last row.
    if (itemMinWidth > barWidth - used) return {r + 1, 0};
    for (size_t i = 0; i < row.size(); ++i) {
      const NSRect& f = row[i].frame;
      // An item at x 8, 100 wide, holds points between 8 and 116: 57 gives the place before it, 58
      // the place after. A point beyond the last item's span falls through to position 0, not to
      // the row's end.
      if (p.x > f.x && p.x < f.x + f.width + kMIDockSpacing)
        return {r, p.x >= f.x + f.width * 0.5f ? i + 1 : i};
    }
    return {r, 0};
  }
  return {0, 0};
}
