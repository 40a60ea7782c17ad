#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "Effects/EffectTestSupport.h"
#include "Source/QUEX/VQUEXPlugin.h"

// Helpers for the delay effects' tests: a double-precision history of the frames an effect
// has stored, read the way its delay line reads, and instances set to given values.
namespace DelayTest {

struct StereoValue {
  double left = 0.0;
  double right = 0.0;
};

// Every frame written so far, oldest first.
class History {
 public:
  void Write(double left, double right) { fFrames.push_back({left, right}); }

  // The frame `back` frames before the most recent one; silence before the first.
  StereoValue FrameBack(long back) const {
    const long index = static_cast<long>(fFrames.size()) - 1 - back;
    return index >= 0 ? fFrames[index] : StereoValue{};
  }

  StereoValue Read(double delay) const {
    const long whole = static_cast<long>(delay);
    const double f = delay - static_cast<double>(whole);
    const StereoValue a = FrameBack(whole);
    const StereoValue b = FrameBack(whole + 1);
    return {(1.0 - f) * a.left + f * b.left, (1.0 - f) * a.right + f * b.right};
  }

 private:
  std::vector<StereoValue> fFrames;
};

inline StereoValue Crossfade(const StereoValue& oldTap, const StereoValue& newTap, double pos) {
  return {oldTap.left + pos * (newTap.left - oldTap.left),
          oldTap.right + pos * (newTap.right - oldTap.right)};
}

// A fresh instance at the given rate with the given parameter values (no preset).
inline std::unique_ptr<VQUEXPlugin> Make(const VQUEXPluginClass& pluginClass, float rate,
                                         const std::vector<float>& values, long maxFrames = 4096) {
  auto plugin = EffectTest::MakeInstance(pluginClass, rate, maxFrames, -1);
  for (size_t i = 0; i < values.size(); ++i) {
    plugin->SetParamValue(static_cast<long>(i), values[i]);
  }
  return plugin;
}

// Stereo impulses of height 1 at the given frames in `frames` frames of silence.
inline std::vector<float> Impulses(long frames, const std::vector<long>& at) {
  std::vector<float> samples(static_cast<size_t>(frames) * 2, 0.0f);
  for (long t : at) {
    samples[2 * t] = 1.0f;
    samples[2 * t + 1] = 1.0f;
  }
  return samples;
}

inline double MaxAbs(const std::vector<float>& samples) {
  double peak = 0.0;
  for (float s : samples) {
    peak = std::fmax(peak, std::fabs(static_cast<double>(s)));
  }
  return peak;
}

// Renders stereo to stereo in blocks of `block` frames, calling before(blockIndex) ahead of
// each block so that a test can change parameters between blocks.
inline std::vector<float> RenderWithChanges(VQUEXPlugin& plugin, const std::vector<float>& input,
                                            long block,
                                            const std::function<void(long)>& before) {
  const long frames = static_cast<long>(input.size()) / 2;
  std::vector<float> output(input.size(), 0.0f);
  std::vector<float> in(static_cast<size_t>(block) * 2), out(static_cast<size_t>(block) * 2);
  plugin.fNbInChannels[0] = plugin.fNbOutChannels[0] = 2;
  for (long start = 0, index = 0; start < frames; start += block, ++index) {
    const long n = std::min(block, frames - start);
    before(index);
    std::copy_n(input.begin() + 2 * start, 2 * n, in.begin());
    std::fill(out.begin(), out.end(), 0.0f);
    plugin.fInBufferPtr[0] = in.data();
    plugin.fOutBufferPtr[0] = out.data();
    plugin.ProcessFramesAdd(n);
    std::copy_n(out.begin(), 2 * n, output.begin() + 2 * start);
  }
  return output;
}

}  // namespace DelayTest
