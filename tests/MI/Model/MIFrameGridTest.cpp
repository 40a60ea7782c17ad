// The grid over rectangles that narrows a repaint to the objects near its dirty area:
// it names every rectangle that meets an area (never fewer), each once, in the order the
// rectangles were given.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Source/MI/Model/MIFrameGrid.h"

namespace {

// The reference answer, found by testing each rectangle in turn. Walking the indexes upwards gives
// the order the grid has to match.
std::vector<uint32_t> Meeting(const std::vector<MIPixelRect>& rects, const MIPixelRect& area) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < rects.size(); ++i)
    if (MIPixelRectsIntersect(rects[i], area))
      out.push_back(static_cast<uint32_t>(i));
  return out;
}

// The grid may name rectangles that do not meet the area, and that passes; a missing one does not.
// The order is checked first because the duplicate check and the binary search both rely on sorted
// indexes.
void ExpectNamesEveryMeetingRectangleOnceInOrder(const MIFrameGrid& grid, const std::vector<MIPixelRect>& rects,
                                                 const MIPixelRect& area) {
  std::vector<uint32_t> named;
  grid.query(area, named);
  EXPECT_TRUE(std::is_sorted(named.begin(), named.end()));
  EXPECT_TRUE(std::adjacent_find(named.begin(), named.end()) == named.end());
  for (uint32_t i : Meeting(rects, area))
    ASSERT_TRUE(std::binary_search(named.begin(), named.end(), i)) << "rectangle " << i << " missing";
}

}  // namespace

TEST(MIFrameGrid, NamesEveryRectangleThatMeetsAnAreaOnceAndInOrder) {
  // The fixed seed repeats the same rectangles on each run with the same standard library, so a
  // failure can be reproduced.
  std::mt19937 random(5);
  std::uniform_real_distribution<double> position(-2000.0, 20000.0), size(0.0, 300.0);
  std::vector<MIPixelRect> rects;
  for (int i = 0; i < 3000; ++i)
    rects.push_back({position(random), position(random) / 4.0, size(random), size(random) / 3.0});
  // Long ones, tall ones, empty ones and one without bounds.
  rects.push_back({-5000.0, 100.0, 1e6, 20.0});
  rects.push_back({700.0, -1e5, 4.0, 2e5});
  // Rectangles with no width or a negative height still take an index, so those after them keep
  // their places.
  rects.push_back({50.0, 50.0, 0.0, 10.0});
  rects.push_back({60.0, 60.0, 10.0, -1.0});
  // Infinite origin and size: x plus width is minus infinity plus infinity, which is not a number,
  // so cell arithmetic cannot be trusted to bound it.
  rects.push_back({-HUGE_VAL, -HUGE_VAL, HUGE_VAL, HUGE_VAL});
  MIFrameGrid grid;
  grid.build(rects);
  ASSERT_EQ(grid.size(), rects.size());
  for (int q = 0; q < 300; ++q) {
    // Areas reach up to 1800 by 900, several times the size of the ordinary rectangles.
    const MIPixelRect area{position(random), position(random) / 4.0, size(random) * 6.0, size(random) * 3.0};
    ExpectNamesEveryMeetingRectangleOnceInOrder(grid, rects, area);
  }
  // Areas outside everything, touching edges, and covering all.
  for (const MIPixelRect& area : std::vector<MIPixelRect>{{-1e7, -1e7, 10.0, 10.0},
                                                          {1e7, 1e7, 10.0, 10.0},
                                                          {rects[0].maxX(), rects[0].y, 5.0, 5.0},
                                                          {-1e7, -1e7, 2e7, 2e7}})
    ExpectNamesEveryMeetingRectangleOnceInOrder(grid, rects, area);
}

TEST(MIFrameGrid, ARebuildForgetsTheEarlierRectanglesAndAnEmptyGridNamesNothing) {
  MIFrameGrid grid;
  // The leftover 7 shows that a query empties the caller's vector before filling it, even on a
  // grid never built.
  std::vector<uint32_t> named{7};
  grid.query({0, 0, 10, 10}, named);
  EXPECT_TRUE(named.empty());
  grid.build({{0, 0, 10, 10}, {100, 0, 10, 10}});
  grid.query({0, 0, 5, 5}, named);
  EXPECT_EQ(named, (std::vector<uint32_t>{0}));
  // Indexes count from the latest build: the rectangle at 100 was number 1 and is now number 0.
  grid.build({{100, 0, 10, 10}});
  grid.query({0, 0, 5, 5}, named);
  EXPECT_TRUE(named.empty());
  grid.query({95, 0, 10, 10}, named);
  EXPECT_EQ(named, (std::vector<uint32_t>{0}));
  grid.build({});
  grid.query({0, 0, 1e9, 1e9}, named);
  EXPECT_TRUE(named.empty());
}
