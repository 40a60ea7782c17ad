// The per-instance random source: the C library's unseeded sequence, without shared state.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Effects/AdditiveRandom.h"

namespace {

TEST(AdditiveRandom, GivesTheSequenceOfTheUnseededLibraryGenerator) {
  // An unseeded random() behaves as if seeded with 1.
  srandom(1);
  AdditiveRandom generator;
  for (int i = 0; i < 100000; ++i) {
    ASSERT_EQ(generator.Next(), static_cast<int32_t>(random())) << "draw " << i;
  }
}

TEST(AdditiveRandom, SeedsAsTheLibraryDoesAndZeroActsAsOne) {
  for (uint32_t seed : {0u, 1u, 42u, 0x7fffffffu}) {
    srandom(seed);
    AdditiveRandom generator;
    generator.Seed(seed);
    for (int i = 0; i < 1000; ++i) {
      ASSERT_EQ(generator.Next(), static_cast<int32_t>(random())) << "seed " << seed;
    }
  }
}

TEST(AdditiveRandom, InstancesDoNotShareState) {
  AdditiveRandom a;
  AdditiveRandom b;
  for (int i = 0; i < 10; ++i) {
    a.Next();
  }
  AdditiveRandom fresh;
  EXPECT_EQ(b.Next(), fresh.Next());
}

}  // namespace
