// The rectangles of a representation: its zones over handle flags, kinds and frames too
// small for their handles; the muted hatch; the drop-shadow pieces; where a press on a
// clip starts a time slice.
#include "Source/MI/Model/MIRepGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

using PixelRect = MIPixelRect;

struct ZoneCase {
  std::string name;
  MIRepZoneShape shape;
  std::vector<std::pair<int, PixelRect>> zones;
};

// W 100, H 80, title band 25 with an 11-pixel bar: the body is 55 high.
constexpr MIRepZoneShape Shape(bool topBottom, bool leftRight, bool audioOrVideo, double W = 100, double H = 80) {
  return {W, H, 25, 11, topBottom, leftRight, audioOrVideo};
}

TEST(MIRepGeometryTest, ZonesFollowTheHandleFlagsTheKindAndTinyFrames) {
  const PixelRect none{};
  const std::vector<ZoneCase> cases = {
      {"both handles (container)",
       Shape(true, true, false),
       {{0, {12, 43, 76, 12}},  {1, {0, 43, 12, 12}},   {2, {0, 12, 12, 31}},  {3, {0, 0, 12, 12}},
        {4, {12, 0, 76, 12}},   {5, {88, 0, 12, 12}},   {6, {88, 12, 12, 31}}, {7, {88, 43, 12, 12}},
        {8, {0, 69, 100, 11}},  {9, {0, 55, 100, 14}},  {10, {0, 55, 100, 0}}, {11, {0, 0, 100, 55}},
        {12, none},             {13, none},             {14, none},            {15, {12, 0, 76, 55}},
        {16, {88, 0, 12, 55}},  {17, {0, 0, 12, 55}},   {18, {88, 0, 12, 12}}, {19, {0, 0, 12, 12}},
        {20, none},             {-1, none}}},
      {"top and bottom handles only",
       Shape(true, false, false),
       {{0, {0, 43, 100, 12}}, {4, {0, 0, 100, 12}}, {1, none}, {2, none}, {3, none}, {5, none}, {6, none}, {7, none}}},
      {"left and right handles only",
       Shape(false, true, false),
       {{2, {0, 0, 12, 55}}, {6, {88, 0, 12, 55}}, {0, none}, {1, none}, {3, none}, {4, none}, {5, none}, {7, none}}},
      {"audio or video clip: edge strips above the corner squares",
       Shape(false, false, true),
       {{0, none}, {2, none}, {16, {88, 12, 12, 43}}, {17, {0, 12, 12, 43}}, {18, {88, 0, 12, 12}}, {15, {12, 0, 76, 55}}}},
      {"narrower than two handles (W 20)",
       Shape(true, true, false, 20),
       {{0, none}, {4, none}, {15, none}, {1, {0, 43, 12, 12}}, {7, {8, 43, 12, 12}}, {16, {8, 0, 12, 55}},
        {11, {0, 0, 20, 55}}}},
      {"narrower than one handle (W 8): handles cut to the frame",
       Shape(false, true, false, 8),
       {{2, {0, 0, 8, 55}}, {6, {0, 0, 8, 55}}, {18, {0, 0, 8, 12}}, {15, none}}},
      {"title band higher than the frame (H 20)",
       Shape(true, true, true, 100, 20),
       {{11, none}, {10, none}, {8, {0, 9, 100, 11}}, {9, {0, 0, 100, 9}}, {0, none}, {2, none}, {16, none},
        {18, {88, 0, 12, 12}}}},
  };
  for (const ZoneCase& c : cases)
    for (const auto& [zone, expected] : c.zones) {
      EXPECT_EQ(MIRepRectForZone(zone, c.shape), expected) << c.name << ", zone " << zone;
      // Moved to an origin, an empty zone stays empty and sits at the origin.
      const PixelRect moved = MIRepRectForZone(zone, c.shape, {1000, 2000});
      EXPECT_EQ(moved, (PixelRect{expected.x + 1000, expected.y + 2000, expected.width, expected.height}))
          << c.name << ", zone " << zone;
    }
}

TEST(MIRepGeometryTest, AZoneIsFoundInTheOrderAsked) {
  const MIRepZoneShape clip = Shape(false, false, true);
  const std::vector<int> order = {18, 19, 16, 17, 8, 11};
  EXPECT_EQ(MIRepZoneAt({95, 5}, clip, {}, order), 18);
  EXPECT_EQ(MIRepZoneAt({5, 5}, clip, {}, order), 19);
  EXPECT_EQ(MIRepZoneAt({95, 30}, clip, {}, order), 16);
  EXPECT_EQ(MIRepZoneAt({50, 30}, clip, {}, order), 11);
  EXPECT_EQ(MIRepZoneAt({50, 75}, clip, {}, order), 8);
  EXPECT_EQ(MIRepZoneAt({50, 60}, clip, {}, order), -1);  // the title, not asked for
  EXPECT_EQ(MIRepZoneAt({150, 30}, clip, {100, 0}, order), 11);
}

TEST(MIRepGeometryTest, HatchTicksRunAlongTheBorderEightPixelsApart) {
  const PixelRect r{10, 20, 40, 24};
  for (const double L : {5.0, 3.0}) {
    const std::vector<MIPixelSegment> segments = MIMutedHatchSegments(r, L, r);
    // A diagonal every 8 pixels until its lower end leaves the rectangle: (40 + 24) / 8.
    ASSERT_EQ(segments.size(), 16u);
    for (size_t i = 0; i < segments.size(); ++i) {
      const MIPixelSegment& s = segments[i];
      for (const MIPixelPoint& p : {s.a, s.b}) {
        EXPECT_GE(p.x, r.x);
        EXPECT_LE(p.x, r.maxX());
        EXPECT_GE(p.y, r.y);
        EXPECT_LE(p.y, r.maxY());
      }
      // 45 degrees up to the right, never longer than L in either axis.
      EXPECT_DOUBLE_EQ(s.b.x - s.a.x, s.b.y - s.a.y);
      EXPECT_GE(s.b.x - s.a.x, 0.0);
      EXPECT_LE(s.b.x - s.a.x, L);
      // Both ends of diagonal k lie on x - y = (r.x - r.maxY()) + 8k.
      const double k = static_cast<double>(i / 2);
      EXPECT_DOUBLE_EQ(s.a.x - s.a.y, r.x - r.maxY() + 8.0 * k);
    }
    // The first tick of diagonal 3 starts on the left edge, 24 below the top; the second
    // ends on the top edge, 24 from the left.
    EXPECT_EQ(segments[6].a, (MIPixelPoint{10, 20}));
    EXPECT_EQ(segments[6].b, (MIPixelPoint{10 + L, 20 + L}));
    EXPECT_EQ(segments[7].b, (MIPixelPoint{34, 44}));
    EXPECT_EQ(segments[7].a, (MIPixelPoint{34 - L, 44 - L}));
    // Past the corner, a diagonal's lower end walks along the bottom edge, its upper one
    // down the right edge.
    EXPECT_EQ(segments[14].a, (MIPixelPoint{42, 20}));
    EXPECT_EQ(segments[15].b, (MIPixelPoint{50, 28}));
  }
  EXPECT_TRUE(MIMutedHatchSegments({0, 0, 0, 10}, 5, {0, 0, 100, 100}).empty());
  EXPECT_TRUE(MIMutedHatchSegments({0, 0, 10, 10}, 5, {}).empty());
}

TEST(MIRepGeometryTest, AHatchAcrossAVeryLongBodyMakesOnlyTheTicksNearTheClip) {
  const PixelRect body{0, 0, 4.0e9, 30};
  const PixelRect clip{2.0e9, 0, 100, 30};
  const std::vector<MIPixelSegment> segments = MIMutedHatchSegments(body, 5, clip);
  ASSERT_FALSE(segments.empty());
  EXPECT_LT(segments.size(), 60u);
  // Spaced 8 apart along the top edge there as everywhere.
  for (size_t i = 3; i < segments.size(); i += 2)
    EXPECT_DOUBLE_EQ(segments[i].b.x - segments[i - 2].b.x, 8.0);
  bool meetsClip = false;
  for (const MIPixelSegment& s : segments)
    meetsClip = meetsClip || (s.b.x >= clip.x && s.a.x <= clip.maxX());
  EXPECT_TRUE(meetsClip);
  // Every tick still lies on one of the body's diagonals.
  for (const MIPixelSegment& s : segments)
    EXPECT_EQ(std::fmod(s.a.x - s.a.y + 30.0, 8.0), 0.0);
}

TEST(MIRepGeometryTest, TheNineShadowPiecesSurroundTheFrameInOrder) {
  // The sizes of the generated shadow pictures.
  const std::array<MIPixelSize, kMINbShadowPieces> sizes = {
      MIPixelSize{6, 6}, {6, 8}, {6, 6}, {8, 6}, {8, 6}, {8, 6}, {6, 6}, {6, 6}, {6, 8}};
  const PixelRect everything{-1e6, -1e6, 2e6, 2e6};
  auto pieces = MIShadowPieceRects(sizes, {100, 200}, {50, 30}, everything);
  const std::array<std::optional<PixelRect>, kMINbShadowPieces> expected = {
      PixelRect{94, 224, 6, 6}, PixelRect{94, 200, 6, 24}, PixelRect{94, 194, 6, 6},  PixelRect{100, 194, 8, 6}, PixelRect{108, 194, 34, 6},
      PixelRect{142, 194, 8, 6}, PixelRect{150, 194, 6, 6}, PixelRect{150, 224, 6, 6}, PixelRect{150, 200, 6, 24}};
  EXPECT_EQ(pieces, expected);

  // Narrower than a bottom corner piece: the bottom-left and bottom-right pieces go, the
  // centre takes the whole width.
  pieces = MIShadowPieceRects(sizes, {100, 200}, {5, 30}, everything);
  EXPECT_FALSE(pieces[kMIShadowBottomLeft]);
  EXPECT_FALSE(pieces[kMIShadowBottomRight]);
  EXPECT_EQ(pieces[kMIShadowBottomCenter], (PixelRect{100, 194, 5, 6}));

  // The stretched pieces are cut to the clip; the corners are not.
  pieces = MIShadowPieceRects(sizes, {100, 200}, {50, 30}, {120, 210, 10, 5});
  EXPECT_EQ(pieces[kMIShadowBottomCenter], (PixelRect{120, 194, 10, 6}));
  EXPECT_EQ(pieces[kMIShadowLeft], (PixelRect{94, 210, 6, 5}));
  EXPECT_EQ(pieces[kMIShadowRight], (PixelRect{150, 210, 6, 5}));
  EXPECT_EQ(pieces[kMIShadowTopLeft], (PixelRect{94, 224, 6, 6}));
  pieces = MIShadowPieceRects(sizes, {100, 200}, {50, 30}, {500, 500, 10, 10});
  EXPECT_FALSE(pieces[kMIShadowBottomCenter]);
  EXPECT_FALSE(pieces[kMIShadowLeft]);
}

TEST(MIRepGeometryTest, APressNearASliceEdgeMovesThatEdge) {
  const std::pair<double, double> slice{100, 300};
  EXPECT_EQ(MISliceTrackerStartX(104, slice), 300);
  EXPECT_EQ(MISliceTrackerStartX(95, slice), 300);  // a difference of 5 counts
  EXPECT_EQ(MISliceTrackerStartX(305, slice), 100);
  EXPECT_EQ(MISliceTrackerStartX(200, slice), 200);
  EXPECT_EQ(MISliceTrackerStartX(94.5, slice), 94.5);
  EXPECT_EQ(MISliceTrackerStartX(104, std::nullopt), 104);
  // A slice 10 pixels wide or narrower: near both edges, the start edge moves.
  EXPECT_EQ(MISliceTrackerStartX(104, std::pair<double, double>{100, 108}), 108);
}

}  // namespace
