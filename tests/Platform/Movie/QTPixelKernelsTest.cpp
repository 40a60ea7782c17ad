#include "Platform/Movie/QTPixelKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kUnit = QTPixelKernels::kFadeUnit;

// The cross-fade as plain arithmetic: the weighted sum of both bytes, rounded half up.
uint8_t PlainFade(uint8_t a, uint8_t b, uint32_t weight)
{
  return uint8_t((uint64_t(a) * (kUnit - weight) + uint64_t(b) * weight + kUnit / 2) / kUnit);
}

// Source-over of straight-alpha pixels, rounded to nearest, one pixel at a time.
void PlainOver(uint8_t* d, const uint8_t* s)
{
  const int a = s[3];
  for (int c = 0; c < 3; ++c)
    d[c] = uint8_t(std::lround((s[c] * a + d[c] * (255 - a)) / 255.0));
  d[3] = uint8_t(std::lround(a + d[3] * (255 - a) / 255.0));
}

// Every pair of byte values, twice over with a tail that is no whole block.
struct BytePairs {
  std::vector<uint8_t> a, b;
  BytePairs()
  {
    for (int i = 0; i < 2 * 65536 + 13; ++i) {
      a.push_back(uint8_t(i & 255));
      b.push_back(uint8_t((i >> 8) & 255));
    }
  }
};

TEST(QTPixelKernelsTest, CrossFadeIsThePlainWeightedSumForEveryBytePairAndWeight)
{
  const BytePairs pairs;
  std::vector<uint8_t> out(pairs.a.size());
  for (uint32_t weight : {0u, 1u, 2u, 255u, 256u, 1000u, kUnit / 3, kUnit / 2 - 1, kUnit / 2, kUnit / 2 + 1,
                          kUnit - 256, kUnit - 1, kUnit}) {
    QTPixelKernels::CrossFade(pairs.a.data(), pairs.b.data(), out.data(), out.size(), weight);
    for (size_t i = 0; i < out.size(); ++i)
      ASSERT_EQ(out[i], PlainFade(pairs.a[i], pairs.b[i], weight))
          << "weight " << weight << " a " << int(pairs.a[i]) << " b " << int(pairs.b[i]) << " at " << i;
  }
}

TEST(QTPixelKernelsTest, CrossFadeMayWriteOverEitherSource)
{
  const BytePairs pairs;
  for (bool intoFirst : {true, false}) {
    std::vector<uint8_t> a = pairs.a;
    std::vector<uint8_t> b = pairs.b;
    uint8_t* out = intoFirst ? a.data() : b.data();
    QTPixelKernels::CrossFade(a.data(), b.data(), out, a.size(), 12345);
    for (size_t i = 0; i < a.size(); ++i)
      ASSERT_EQ(out[i], PlainFade(pairs.a[i], pairs.b[i], 12345)) << "into first " << intoFirst << " at " << i;
  }
}

TEST(QTPixelKernelsTest, CrossFadeAgreesWithRealArithmetic)
{
  // On weights the fixed point holds exactly (multiples of 1/32768) the rounded real-valued
  // fade a·(1 − p) + b·p is met exactly; on others it is never more than one step away.
  const BytePairs pairs;
  std::vector<uint8_t> out(pairs.a.size());
  const struct {
    double progress;
    int tolerance;
  } cases[] = {{0.5, 0}, {0.25, 0}, {0.375, 0}, {1.0 / 1024, 0}, {12345.0 / 32768, 0},
               {0.1, 1},  {1.0 / 3, 1}, {0.3, 1},   {17.0 / 50, 1},  {0.999, 1}};
  for (const auto& c : cases) {
    QTPixelKernels::CrossFade(pairs.a.data(), pairs.b.data(), out.data(), out.size(),
                              QTPixelKernels::FadeWeight(c.progress));
    for (size_t i = 0; i < out.size(); ++i) {
      const double real = pairs.a[i] * (1.0 - c.progress) + pairs.b[i] * c.progress;
      ASSERT_NEAR(out[i], std::lround(real), c.tolerance) << "progress " << c.progress << " at " << i;
    }
  }
}

TEST(QTPixelKernelsTest, FadeWeightClampsAndRounds)
{
  EXPECT_EQ(QTPixelKernels::FadeWeight(-0.5), 0u);
  EXPECT_EQ(QTPixelKernels::FadeWeight(0.0), 0u);
  EXPECT_EQ(QTPixelKernels::FadeWeight(0.5), kUnit / 2);
  EXPECT_EQ(QTPixelKernels::FadeWeight(1.0), kUnit);
  EXPECT_EQ(QTPixelKernels::FadeWeight(7.0), kUnit);
  EXPECT_EQ(QTPixelKernels::FadeWeight(0.6 / kUnit), 1u);
  EXPECT_EQ(QTPixelKernels::FadeWeight(0.4 / kUnit), 0u);
}

TEST(QTPixelKernelsTest, OneClearOrTranslucentPixelAnywhereMakesARowNotOpaque)
{
  // Sizes around the block size, so that the odd pixel falls in a block and in the tail.
  for (size_t pixels : {size_t(1), size_t(15), size_t(16), size_t(17), size_t(100)}) {
    std::vector<uint8_t> row(pixels * 4, 0);
    for (size_t i = 0; i < pixels; ++i)
      row[i * 4 + 3] = 255;
    EXPECT_TRUE(QTPixelKernels::AllOpaque(row.data(), pixels)) << pixels;
    for (size_t at = 0; at < pixels; ++at)
      for (uint8_t alpha : {uint8_t(0), uint8_t(254), uint8_t(127)}) {
        row[at * 4 + 3] = alpha;
        EXPECT_FALSE(QTPixelKernels::AllOpaque(row.data(), pixels)) << pixels << " pixels, alpha " << int(alpha)
                                                                     << " at " << at;
        row[at * 4 + 3] = 255;
      }
  }
  EXPECT_TRUE(QTPixelKernels::AllOpaque(nullptr, 0));
}

TEST(QTPixelKernelsTest, DrawOverRowIsPlainSourceOverPixelByPixel)
{
  std::mt19937 random(11);
  std::uniform_int_distribution<int> byte(0, 255);
  // Runs of opaque, clear and translucent pixels, so that whole blocks take the copy.
  for (size_t pixels : {size_t(3), size_t(16), size_t(47), size_t(640)}) {
    std::vector<uint8_t> source(pixels * 4);
    std::vector<uint8_t> target(pixels * 4);
    for (size_t i = 0; i < pixels; ++i) {
      const size_t run = (i / 16) % 3;
      for (int c = 0; c < 3; ++c) {
        source[i * 4 + size_t(c)] = uint8_t(byte(random));
        target[i * 4 + size_t(c)] = uint8_t(byte(random));
      }
      source[i * 4 + 3] = run == 0 ? 255 : run == 1 ? 0 : uint8_t(byte(random));
      target[i * 4 + 3] = uint8_t(byte(random));
    }
    std::vector<uint8_t> expected = target;
    for (size_t i = 0; i < pixels; ++i)
      PlainOver(expected.data() + i * 4, source.data() + i * 4);
    QTPixelKernels::DrawOverRow(target.data(), source.data(), pixels);
    EXPECT_EQ(target, expected) << pixels;
  }
}

} // namespace
