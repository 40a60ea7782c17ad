#pragma once

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

#include "Effects/EffectTestSupport.h"

// Helpers for comparing an effect with a plain double-precision model of it.
namespace EffectTest {

// The frame's left and right input of an interleaved buffer of 1 or 2 channels.
inline double InLeft(const std::vector<float>& in, int channels, size_t frame) {
  return in[frame * channels];
}
inline double InRight(const std::vector<float>& in, int channels, size_t frame) {
  return in[frame * channels + channels - 1];
}

// Checks that one call gives what blocks of each of kSplitBlockSizes give, into a stereo
// output.
template <class Make>
void ExpectBlockSizeIndependent(Make make, const std::vector<float>& input, int channels) {
  EXPECT_EQ(FirstBlockSizeThatDiffersFor([&](long) { return make(); }, input, channels, 2), 0)
      << "first block size whose output differs";
}

}  // namespace EffectTest
