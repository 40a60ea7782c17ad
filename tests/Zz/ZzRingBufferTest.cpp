/*
 * Exercises a ring of fixed-size frames whose read and write positions count up freely and are
 * reduced to a slot only when memory is accessed. A write position yields one or two flat spans;
 * WriteFrames and ReadFrames copy across the ring's end and advance their own position, and the
 * difference between the positions gives the readable and free counts. The tests cover the split,
 * the cleared start, the wrap of the 64-bit positions, the free-standing pointer helpers, and
 * finally one writer thread against one reader thread.
 */
#include "Zz/ZzRingBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// The ring has 2^10 = 1024 frames of 8 bytes. From position 1000, 1024 - 1000 = 24 frames fit
// before the end, and the other 76 of 100 start again at slot 0.
TEST(ZzRingBuffer, WriteSpansSplitAtTheRingsEnd) {
  struct Case {
    uint64_t writePosition;
    long frames;
    uint64_t firstSlot;
    long firstFrames;
    long secondFrames;
  };
  const Case cases[] = {
      {1000, 100, 1000, 24, 76},
      {0, 100, 0, 100, 0},
      {924, 100, 924, 100, 0},
      {925, 100, 925, 99, 1},
      {1023, 1023, 1023, 1, 1022},
      // Positions are free-running: 3 rings further on is the same slot.
      {3 * 1024 + 1000, 100, 1000, 24, 76},
  };
  ZzRingBuffer ring(8, 10, 0);
  for (const Case& c : cases) {
    ring.SetWritePosition(c.writePosition);
    unsigned char* first = nullptr;
    // Starts as a non-null marker, so the check for null below proves that the call itself clears
    // the pointer when there is no second span.
    unsigned char* second = reinterpret_cast<unsigned char*>(1);
    long firstFrames = -1;
    long secondFrames = -1;
    ring.GetWriteFromFlatBufferInfo(c.frames, &first, &firstFrames, &second, &secondFrames);
    EXPECT_EQ(first, ring.fData + c.firstSlot * 8) << c.writePosition;
    EXPECT_EQ(firstFrames, c.firstFrames) << c.writePosition;
    EXPECT_EQ(secondFrames, c.secondFrames) << c.writePosition;
    EXPECT_EQ(second, c.secondFrames > 0 ? ring.fData : nullptr) << c.writePosition;
    // Asking for the spans must not move the write position; the caller advances it separately.
    EXPECT_EQ(ring.GetWritePosition(), c.writePosition);
  }
}

TEST(ZzRingBufferDeathTest, SpanLongerThanTheRingStops) {
  ZzRingBuffer ring(4, 4, 0);
  unsigned char* first = nullptr;
  unsigned char* second = nullptr;
  long firstFrames = 0;
  long secondFrames = 0;
  // A span of exactly the ring's 16 frames is still allowed; one frame more ends the process with
  // the assertion text matched below.
  ring.GetWriteFromFlatBufferInfo(16, &first, &firstFrames, &second, &secondFrames);
  EXPECT_EQ(firstFrames + secondFrames, 16);
  EXPECT_DEATH(ring.GetWriteFromFlatBufferInfo(17, &first, &firstFrames, &second, &secondFrames),
               "frames <= frame count");
}

TEST(ZzRingBuffer, ConstructionClearsOnlyTheFramesAskedFor) {
  ZzRingBuffer ring(4, 4, 3);
  EXPECT_EQ(ring.fFrameCount, 16u);
  EXPECT_EQ(ring.fFrameSize, 4u);
  EXPECT_EQ(ring.GetReadPosition(), 0u);
  EXPECT_EQ(ring.GetWritePosition(), 0u);
  // Three frames of 4 bytes were to be cleared, so only the first 12 bytes have a known value.
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(ring.fData[i], 0) << i;
  // A clear count above the ring's size is cut to its 16 frames, which is 64 bytes, instead of
  // running past the storage.
  ZzRingBuffer all(4, 4, 1000);
  for (int i = 0; i < 64; ++i)
    EXPECT_EQ(all.fData[i], 0) << i;
  EXPECT_THROW(ZzRingBuffer(0, 4, 0), std::invalid_argument);
  EXPECT_THROW(ZzRingBuffer(4, -1, 0), std::invalid_argument);
}

TEST(ZzRingBuffer, FramesWrittenAcrossTheEndReadBackWhole) {
  ZzRingBuffer ring(2 * sizeof(float), 3, 8);
  // From position 6 in a ring of 8, five frames fill slots 6 and 7 and then 0 to 2. The position
  // becomes 11, not 3, because it is not reduced.
  ring.SetWritePosition(6);
  ring.SetReadPosition(6);
  const float in[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ring.WriteFrames(in, 5);
  EXPECT_EQ(ring.GetWritePosition(), 11u);
  EXPECT_EQ(ring.GetNbFramesReadable(), 5u);
  EXPECT_EQ(ring.GetNbFramesFree(), 3u);
  float out[10] = {};
  ring.ReadFrames(out, 5);
  EXPECT_EQ(std::memcmp(in, out, sizeof in), 0);
  EXPECT_EQ(ring.GetReadPosition(), 11u);
  EXPECT_EQ(ring.GetNbFramesReadable(), 0u);
}

TEST(ZzRingBuffer, SixtyFourBitPositionsKeepWorkingAcrossTheirWrap) {
  ZzRingBuffer ring(4, 4, 0);
  // This is 2^64 - 6, so 12 frames carry the write position past zero to 6. The unsigned
  // difference 6 - (2^64 - 6) is still 12, and the slots stay consecutive because 2^64 is a
  // multiple of the ring's 16 frames.
  const uint64_t nearEnd = UINT64_MAX - 5;
  ring.SetWritePosition(nearEnd);
  ring.SetReadPosition(nearEnd);
  std::vector<int32_t> in(12);
  for (int i = 0; i < 12; ++i)
    in[static_cast<size_t>(i)] = 1000 + i;
  ring.WriteFrames(in.data(), 12);
  EXPECT_EQ(ring.GetWritePosition(), nearEnd + 12);
  EXPECT_LT(ring.GetWritePosition(), nearEnd);
  EXPECT_EQ(ring.GetNbFramesReadable(), 12u);
  std::vector<int32_t> out(12);
  ring.ReadFrames(out.data(), 12);
  EXPECT_EQ(in, out);
  EXPECT_EQ(ring.GetNbFramesReadable(), 0u);
}

// These helpers work in bytes, and on a ring of 10, so they can't depend on a power of two. Four
// bytes from offset 8 are 8, 9, 0, 1 and leave the pointer at 2; three from offset 7 reach the end
// exactly, and the pointer must come back to 0, not stay one past the last byte.
TEST(ZzRingBuffer, CopyAndIncrementFunctionsWrapAtTheRingsEnd) {
  unsigned char ring[10];
  for (int i = 0; i < 10; ++i)
    ring[i] = static_cast<unsigned char>(i);
  struct Case {
    unsigned long start;
    unsigned long count;
    std::vector<unsigned char> expected;
    unsigned long after;
  };
  const Case cases[] = {
      {2, 3, {2, 3, 4}, 5},
      {7, 3, {7, 8, 9}, 0},
      {8, 4, {8, 9, 0, 1}, 2},
      {0, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> out(c.count);
    ZzCopyFromRingBufferToNormalBuffer(out.data(), ring, ring + c.start, sizeof ring, c.count);
    EXPECT_EQ(out, c.expected) << c.start << "+" << c.count;
    unsigned char* pointer = ring + c.start;
    ZzIncrementPointerInRingBuffer(ring, sizeof ring, pointer, c.count);
    EXPECT_EQ(pointer, ring + c.after) << c.start << "+" << c.count;
  }
}

// One writer and one reader move a numbered stream through a small ring in uneven pieces;
// every frame arrives once, in order and intact.
TEST(ZzRingBuffer, StressTwoThreadsMoveEveryFrameIntact) {
  constexpr uint64_t kFrames = 200000;
  ZzRingBuffer ring(2 * sizeof(uint64_t), 8, 0);
  std::thread writer([&] {
    std::vector<uint64_t> piece(2 * 97);
    uint64_t next = 0;
    long size = 1;
    while (next < kFrames) {
      const long wanted = static_cast<long>(std::min<uint64_t>(kFrames - next, static_cast<uint64_t>(size)));
      // The writer waits until its whole piece fits. A piece is at most 97 frames and the ring
      // holds 256, so the reader can always make enough room.
      if (ring.GetNbFramesFree() < static_cast<uint64_t>(wanted)) {
        std::this_thread::yield();
        continue;
      }
      for (long i = 0; i < wanted; ++i) {
        piece[static_cast<size_t>(2 * i)] = next + static_cast<uint64_t>(i);
        // The second word is the complement of the first, so a frame with words from two different
        // writes shows up in the reader's check.
        piece[static_cast<size_t>(2 * i + 1)] = ~(next + static_cast<uint64_t>(i));
      }
      ring.WriteFrames(piece.data(), wanted);
      next += static_cast<uint64_t>(wanted);
      // Sizes run 1 to 97 and start over, while the reader's run to 61, so the pieces of the two
      // sides meet the ring's end at varying offsets.
      size = size % 97 + 1;
    }
  });
  std::vector<uint64_t> piece(2 * 61);
  uint64_t expected = 0;
  bool intact = true;
  long size = 61;
  while (expected < kFrames) {
    const uint64_t readable = ring.GetNbFramesReadable();
    if (readable == 0) {
      std::this_thread::yield();
      continue;
    }
    // Reading no more than was seen as readable keeps the reader behind the writer; more may
    // arrive meanwhile and is left for the next round.
    const long count = static_cast<long>(std::min<uint64_t>(readable, static_cast<uint64_t>(size)));
    ring.ReadFrames(piece.data(), count);
    for (long i = 0; i < count; ++i) {
      if (piece[static_cast<size_t>(2 * i)] != expected
          || piece[static_cast<size_t>(2 * i + 1)] != ~expected)
        intact = false;
      ++expected;
    }
    size = size % 61 + 1;
  }
  writer.join();
  EXPECT_TRUE(intact);
  EXPECT_EQ(ring.GetReadPosition(), kFrames);
  EXPECT_EQ(ring.GetWritePosition(), kFrames);
}

} // namespace
