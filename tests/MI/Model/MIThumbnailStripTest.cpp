// The thumbnail strip of a video clip: how many pictures fit, where they lie, which a redraw
// reaches, the clip time each shows and the slot that keeps it, for bodies from nothing high
// to clips longer than 2^31 frames.
#include "Source/MI/Model/MIThumbnailStrip.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(MIThumbnailStripTest, PicturesSpanTheBodyFromItsLeftToItsRightEdge) {
  // 103 high: pictures 100 high, 133.3 wide; 1000 wide holds 1000 / 135 = 7.
  const MIPixelRect body{50, 20, 1000, 103};
  const auto s = MIThumbnailStripLayout(body, body);
  ASSERT_TRUE(s);
  EXPECT_DOUBLE_EQ(s->height, 100.0);
  EXPECT_DOUBLE_EQ(s->width, 133.3);
  EXPECT_EQ(s->count, 7);
  EXPECT_EQ(s->first, 0);
  EXPECT_EQ(s->last, 6);
  const MIPixelRect first = MIThumbnailRect(*s, body, 0);
  const MIPixelRect last = MIThumbnailRect(*s, body, 6);
  EXPECT_DOUBLE_EQ(first.x, 50.0);
  EXPECT_DOUBLE_EQ(first.y, 21.0);
  EXPECT_NEAR(last.maxX(), body.maxX(), 1e-9);
  EXPECT_GT(s->gap, 0.0);
  // The first shows time 0, the others their left edge's share of the duration.
  EXPECT_EQ(MIThumbnailClipTime(*s, body, 0, 48000), 0);
  EXPECT_EQ(MIThumbnailClipTime(*s, body, 6, 1000), static_cast<VostTime>((last.x - body.x) / 1000.0 * 1000));
}

TEST(MIThumbnailStripTest, ARedrawReachesOnlyItsPicturesAndTheOneAfter) {
  const MIPixelRect body{0, 0, 10000, 53};  // pictures 50 high, 66.65 wide
  const auto s = MIThumbnailStripLayout(body, {1000, 0, 300, 53});
  ASSERT_TRUE(s);
  const double pitch = s->width + s->gap;
  EXPECT_EQ(s->first, static_cast<int64_t>(1000 / pitch));
  EXPECT_EQ(s->last, static_cast<int64_t>(1300 / pitch) + 1);
  // Never past the last picture.
  const auto end = MIThumbnailStripLayout(body, {9990, 0, 10, 53});
  ASSERT_TRUE(end);
  EXPECT_EQ(end->last, end->count - 1);
}

TEST(MIThumbnailStripTest, ANarrowBodyShowsOnePictureOfTimeZero) {
  for (const double width : {1.0, 60.0, 134.0}) {
    const MIPixelRect body{10, 10, width, 103};
    const auto s = MIThumbnailStripLayout(body, body);
    ASSERT_TRUE(s) << width;
    EXPECT_EQ(s->count, 1) << width;
    EXPECT_EQ(s->first, 0);
    EXPECT_EQ(s->last, 0);
    EXPECT_EQ(s->gap, 0.0);
    EXPECT_EQ(MIThumbnailClipTime(*s, body, 0, 1'000'000), 0);
  }
}

TEST(MIThumbnailStripTest, BodiesTooLowOrRedrawsTooThinShowNoPictures) {
  // Up to 4 pixels high the pictures would be under one pixel (a 1.5 to 2.25 high body would
  // otherwise divide by a width truncated to zero).
  for (const double height : {0.0, 0.5, 1.0, 1.5, 2.0, 2.25, 3.0, 3.9}) {
    const MIPixelRect body{0, 0, 500, height};
    EXPECT_FALSE(MIThumbnailStripLayout(body, {0, 0, 500, 4})) << height;
  }
  EXPECT_TRUE(MIThumbnailStripLayout({0, 0, 500, 4}, {0, 0, 500, 4}));
  EXPECT_FALSE(MIThumbnailStripLayout({0, 0, 500, 103}, {0, 0, 0.1, 103}));
  EXPECT_FALSE(MIThumbnailStripLayout({0, 0, 500, 103}, {0, 0, 500, 0.05}));
}

TEST(MIThumbnailStripTest, ClipsLongerThanTwoToTheThirtyOneFramesKeepDistinctTimesAndSlots) {
  // Four days at 48 kHz, drawn 2,000,000 pixels wide: times past 2^31 stay exact to the
  // frame of the pixel, and neighbouring pictures land in different slots.
  const VostTime duration = VostTime{48000} * 86400 * 4;
  ASSERT_GT(duration, VostTime{1} << 33);
  const VostTime frame = 1920;  // 25 pictures a second
  const MIPixelRect body{0, 0, 2'000'000, 53};
  const auto s = MIThumbnailStripLayout(body, {1'999'000, 0, 1000, 53});
  ASSERT_TRUE(s);
  const int64_t slots = MIThumbnailSlotCount(duration, frame);
  EXPECT_EQ(slots, duration / frame);
  std::set<int64_t> seen;
  VostTime previous = -1;
  for (int64_t i = s->first; i <= s->last; ++i) {
    const VostTime t = MIThumbnailClipTime(*s, body, i, duration);
    const double exact = MIThumbnailRect(*s, body, i).x / body.width * static_cast<double>(duration);
    EXPECT_NEAR(static_cast<double>(t), exact, 1.0);
    EXPECT_GT(t, previous);
    EXPECT_GT(t, VostTime{1} << 31);
    previous = t;
    seen.insert(MIThumbnailSlotOf(t, frame, slots));
  }
  EXPECT_EQ(static_cast<int64_t>(seen.size()), s->last - s->first + 1);
  EXPECT_NEAR(static_cast<double>(MIThumbnailStepDuration(*s, body, duration)),
              (s->width + s->gap) / body.width * static_cast<double>(duration), 1.0);
}

TEST(MIThumbnailStripTest, SlotsAreWholeVideoFramesWithinTheClip) {
  struct Case {
    VostTime time;
    int64_t slot;
  };
  const VostTime frame = 2000;
  const int64_t slots = MIThumbnailSlotCount(20'500, frame);
  EXPECT_EQ(slots, 10);
  for (const Case c : {Case{-5000, 0}, Case{0, 0}, Case{999, 0}, Case{1000, 1}, Case{2000, 1}, Case{7999, 4},
                       Case{18'000, 9}, Case{19'000, 9}, Case{1'000'000, 9}})
    EXPECT_EQ(MIThumbnailSlotOf(c.time, frame, slots), c.slot) << c.time;
  EXPECT_EQ(MIThumbnailSlotCount(0, frame), 1);
  EXPECT_EQ(MIThumbnailSlotCount(500, frame), 1);
  EXPECT_EQ(MIThumbnailSlotCount(500, 0), 1);
}

TEST(MIThumbnailStripTest, TheSourceRectIsTheVisiblePartInPicturePixels) {
  // A picture 66.5 wide and 50 high, its left quarter and lower half visible.
  const MIPixelRect thumb{100, 10, 66.5, 50};
  const MIPixelRect visible{100, 10, 66.5 / 4, 25};
  const MIPixelRect source = MIThumbnailSourceRect(thumb, visible);
  EXPECT_NEAR(source.x, 0.0, 1e-9);
  EXPECT_NEAR(source.y, 50.0, 1e-9);  // images count rows from the top
  EXPECT_NEAR(source.width, 133.0 / 4, 1e-9);
  EXPECT_NEAR(source.height, 50.0, 1e-9);
  EXPECT_EQ(MIThumbnailSourceRect({0, 0, 0, 0}, visible), MIPixelRect{});
}

}  // namespace
