// The interleaved stereo delay line: sizing rule, masked frame reads, fractional reads.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Effects/DelayRing.h"

namespace {

// Exercises the delay line through its public calls: sizing, whole-frame and fractional reads,
// limits of reach, growth and clearing. Capacities are given in floats, two per frame, and rounded
// up to a power of two so that positions can be masked. Most tests write a numbered ramp, so a
// value read back tells which frame it came from.
TEST(DelayRing, SizeIsTheNextPowerOfTwoOfTheRequestedFloats) {
  const struct {
    uint64_t capacity;
    uint32_t bits;
  } cases[] = {{1, 1}, {2, 1}, {3, 2}, {255, 8}, {256, 8}, {257, 9},
               {384000, 19}, {524288, 19}, {524289, 20}};
  for (const auto& c : cases) {
    EXPECT_EQ(DelayRing::BitsFor(c.capacity), c.bits) << c.capacity;
  }
  EXPECT_EQ(DelayRing(256).SizeInFloats(), 256u);
  // 384000 lies between 2^18 and 2^19, so the size becomes 2^19 = 524288.
  EXPECT_EQ(DelayRing(384000).SizeInFloats(), 524288u);
}

TEST(DelayRing, FramesBackCountFromTheMostRecentAcrossManyTurns) {
  DelayRing ring(256);  // 128 frames
  for (int i = 0; i < 1000; ++i) {
    ring.Write(static_cast<float>(i), static_cast<float>(-i));
  }
  for (uint32_t back : {0u, 1u, 64u, 127u}) {
    const BuiltinStereoFrame frame = ring.FrameBack(back);
    EXPECT_EQ(frame.left, 999.0f - back);
    EXPECT_EQ(frame.right, -(999.0f - back));
  }
  // A full turn back is masked onto the most recent frame.
  EXPECT_EQ(ring.FrameBack(128).left, 999.0f);
}

TEST(DelayRing, FractionalReadsInterpolateBetweenNeighbouringFrames) {
  DelayRing ring(1024);
  for (int i = 0; i < 100; ++i) {
    // Squares on the left make the gap between neighbours differ from frame to frame, so
    // interpolating between the wrong pair would show. The newest frame is 99, so a delay of 3
    // reads 96.
    ring.Write(static_cast<float>(i * i), static_cast<float>(2 * i));
  }
  const BuiltinStereoFrame whole = ring.Read(3.0f);
  EXPECT_EQ(whole.left, 96.0f * 96.0f);
  const BuiltinStereoFrame quarter = ring.Read(2.25f);
  EXPECT_FLOAT_EQ(quarter.left, 0.75f * 97.0f * 97.0f + 0.25f * 96.0f * 96.0f);
  EXPECT_FLOAT_EQ(quarter.right, 0.75f * 194.0f + 0.25f * 192.0f);
}

TEST(DelayRing, DelaysOutsideItsReachAreHeldInsteadOfWrapping) {
  DelayRing ring(256);
  for (int i = 1; i <= 128; ++i) {
    // Fills the ring exactly once: the newest frame holds 128 and the oldest 1.
    ring.Write(static_cast<float>(i), 0.0f);
  }
  // 128 frames: the oldest frame a read may touch is 127 back, so the reach is just
  // below 127 frames.
  EXPECT_LT(ring.Reach(), 127.0f);
  // A fractional read also touches the next older frame: 126.99 uses frames 126 and 127, the last
  // one before the wrap.
  EXPECT_GT(ring.Reach(), 126.99f);
  EXPECT_NEAR(ring.Read(1e9f).left, 1.0f, 1e-4f);
  EXPECT_NEAR(ring.Read(std::numeric_limits<float>::infinity()).left, 1.0f, 1e-4f);
  // NaN, like a negative delay, reads the newest frame.
  EXPECT_EQ(ring.Read(std::numeric_limits<float>::quiet_NaN()).left, 128.0f);
  EXPECT_EQ(ring.Read(-5.0f).left, 128.0f);
}

TEST(DelayRing, EnsureReachGrowsClearedAndNeverShrinks) {
  DelayRing ring(384000);
  ring.Write(1.0f, 1.0f);
  // 192001 frames need 384002 floats, still below 524288.
  ring.EnsureReach(48.0 * 4000.0 + 1.0);  // fits already: nothing changes
  EXPECT_EQ(ring.SizeInFloats(), 524288u);
  EXPECT_EQ(ring.FrameBack(0).left, 1.0f);
  // 384001 frames need 768002 floats, so the size doubles to 2^20 and the stored audio is dropped.
  ring.EnsureReach(96.0 * 4000.0 + 1.0);
  EXPECT_EQ(ring.SizeInFloats(), 1048576u);
  EXPECT_EQ(ring.FrameBack(0).left, 0.0f);
  EXPECT_GE(ring.Reach(), 96.0f * 4000.0f + 1.0f);
  ring.EnsureReach(10.0);
  EXPECT_EQ(ring.SizeInFloats(), 1048576u);
}

TEST(DelayRing, ClearSilencesEveryFrameAndKeepsThePosition) {
  DelayRing ring(256);
  for (int i = 0; i < 50; ++i) {
    ring.Write(1.0f, 2.0f);
  }
  ring.Clear();
  ring.Write(5.0f, 6.0f);
  EXPECT_EQ(ring.FrameBack(0).left, 5.0f);
  // One frame was written after clearing, so the 127 frames behind it make up the rest of the
  // ring.
  for (uint32_t back = 1; back < 128; ++back) {
    ASSERT_EQ(ring.FrameBack(back).left, 0.0f);
    ASSERT_EQ(ring.FrameBack(back).right, 0.0f);
  }
}

}  // namespace
