// StereoRingStorage: sizes and clearing, index masking across the 2^32 wrap, and the
// blend between a frame and the one before it.
#include <gtest/gtest.h>

#include <cstdint>

#include "Effects/StereoRingStorage.h"

namespace {

TEST(StereoRingStorage, AllocateGivesClearedPowerOfTwoAndPairMask) {
  StereoRingStorage ring(3);
  ring.FrameAt(2)[1] = 5.0f;
  ring.Allocate(5);
  EXPECT_EQ(ring.fBits, 5);
  EXPECT_EQ(ring.fMask, 31u);
  EXPECT_EQ(ring.fPairMask, 30u);
  for (uint32_t i = 0; i <= ring.fMask; ++i) {
    EXPECT_EQ(ring.fBuffer[i], 0.0f) << i;
  }
}

TEST(StereoRingStorage, IndexesWrapOntoFramePairs) {
  StereoRingStorage ring(4);
  ring.FrameAt(0xFFFFFFFEu)[0] = 1.0f;
  ring.FrameAt(0xFFFFFFFEu)[1] = 2.0f;
  EXPECT_EQ(ring.fBuffer[14], 1.0f);
  EXPECT_EQ(ring.fBuffer[15], 2.0f);
  // An odd index names the same frame as the even one below it.
  EXPECT_EQ(ring.FrameAt(15), ring.FrameAt(14));
  EXPECT_EQ(ring.FrameAt(16), ring.FrameAt(0));
  ring.Clear();
  EXPECT_EQ(ring.fBuffer[14], 0.0f);
}

TEST(StereoRingStorage, BlendMixesAFrameWithTheOneBeforeIt) {
  StereoRingStorage ring(4);
  ring.FrameAt(14)[0] = 4.0f;  // the frame before index 0, across the wrap
  ring.FrameAt(0)[0] = 8.0f;
  ring.FrameAt(0)[1] = -1.0f;
  EXPECT_EQ(ring.Blend(0, 0.0f, 0), 8.0f);
  EXPECT_EQ(ring.Blend(0, 1.0f, 0), 4.0f);
  EXPECT_EQ(ring.Blend(0, 0.25f, 0), 7.0f);
  EXPECT_EQ(ring.Blend(0, 0.5f, 1), -0.5f);
}

}  // namespace
