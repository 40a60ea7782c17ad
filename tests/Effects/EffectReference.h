#pragma once

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

#include "Effects/EffectTestSupport.h"

// Helpers for comparing an effect with a plain double-precision model of it.
namespace EffectTest {

// An instance set up as the engine does, with the given parameter values instead of a
// preset.
inline std::unique_ptr<VQUEXPlugin> MakeWithParams(const VQUEXPluginClass& pluginClass,
                                                   float sampleRate, long maxFrames,
                                                   std::initializer_list<float> values) {
  auto plugin = MakeInstance(pluginClass, sampleRate, maxFrames, -1);
  long index = 0;
  for (float v : values) {
    plugin->SetParamValue(index++, v);
  }
  return plugin;
}

// The largest difference between two runs, relative to max(1, |expected|) when `relative`.
inline double MaxError(const std::vector<float>& actual, const std::vector<double>& expected,
                       bool relative = false) {
  double worst = 0.0;
  for (size_t i = 0; i < actual.size() && i < expected.size(); ++i) {
    double e = std::fabs(actual[i] - expected[i]);
    if (relative) {
      e /= std::fmax(1.0, std::fabs(expected[i]));
    }
    worst = std::fmax(worst, e);
  }
  return actual.size() == expected.size() ? worst : INFINITY;
}

// The frame's left and right input of an interleaved buffer of 1 or 2 channels.
inline double InLeft(const std::vector<float>& in, int channels, size_t frame) {
  return in[frame * channels];
}
inline double InRight(const std::vector<float>& in, int channels, size_t frame) {
  return in[frame * channels + channels - 1];
}

// Checks that one call gives what blocks of 1, 7, 333 and 512 frames give.
template <class Make>
void ExpectBlockSizeIndependent(Make make, const std::vector<float>& input, int channels) {
  auto whole = make();
  const long frames = static_cast<long>(input.size()) / channels;
  const auto reference = Render(*whole, input, channels, 2, frames);
  for (long block : {1L, 7L, 333L, 512L}) {
    auto split = make();
    const auto out = Render(*split, input, channels, 2, block);
    ASSERT_EQ(out, reference) << "blocks of " << block;
  }
}

}  // namespace EffectTest
