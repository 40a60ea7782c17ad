#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Source/QUEX/QUEXRuroVudoriPreset.h"
#include "Source/QUEX/VQUEXPlugin.h"
#include "Source/QUEX/VQUEXPluginClass.h"

// Helpers shared by the effect tests: an instance set up the way the engine sets one up,
// test signals, and block-wise rendering.
namespace EffectTest {

inline std::vector<float> WhiteNoise(size_t count, uint32_t seed, float amplitude = 0.5f) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
  std::vector<float> samples(count);
  for (float& s : samples) {
    s = uniform(generator);
  }
  return samples;
}

inline std::vector<float> Sine(size_t frames, int channels, double hz, double rate,
                               float amplitude = 0.5f) {
  std::vector<float> samples(frames * channels);
  for (size_t i = 0; i < frames; ++i) {
    const float v = amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * i / rate));
    for (int c = 0; c < channels; ++c) {
      samples[i * channels + c] = v;
    }
  }
  return samples;
}

// An instance as the engine makes one for an audio processor: format set, FormatChange
// called, and every parameter of a factory preset applied.
inline std::unique_ptr<VQUEXPlugin> MakeInstance(const VQUEXPluginClass& pluginClass,
                                                 float sampleRate, long maxFrames,
                                                 long presetIndex = 0) {
  std::unique_ptr<VQUEXPlugin> plugin(pluginClass.CreatePlugin());
  plugin->fSampleRate = sampleRate;
  plugin->fMaxFramesPerCall = static_cast<int32_t>(maxFrames);
  plugin->FormatChange();
  if (presetIndex >= 0) {
    std::unique_ptr<QUEXRuroVudoriPreset> preset(
        pluginClass.CreatePresetFromFactoryPreset(presetIndex));
    for (long i = 0; i < pluginClass.GetNbParams(); ++i) {
      plugin->SetParamValue(i, preset->GetParamValue(i));
    }
  }
  return plugin;
}

// Processes input (interleaved, inChannels) through the plug-in in blocks of `block` frames
// and returns what the plug-in added to a zeroed output of outChannels.
inline std::vector<float> Render(VQUEXPlugin& plugin, const std::vector<float>& input,
                                 int inChannels, int outChannels, long block) {
  const long frames = static_cast<long>(input.size()) / inChannels;
  std::vector<float> output(static_cast<size_t>(frames) * outChannels, 0.0f);
  std::vector<float> inBlock(static_cast<size_t>(block) * inChannels);
  std::vector<float> outBlock(static_cast<size_t>(block) * outChannels);
  plugin.fNbInChannels[0] = inChannels;
  plugin.fNbOutChannels[0] = outChannels;
  for (long start = 0; start < frames; start += block) {
    const long n = std::min(block, frames - start);
    std::copy_n(input.begin() + start * inChannels, n * inChannels, inBlock.begin());
    std::fill(outBlock.begin(), outBlock.end(), 0.0f);
    plugin.fInBufferPtr[0] = inBlock.data();
    plugin.fOutBufferPtr[0] = outBlock.data();
    plugin.ProcessFramesAdd(n);
    std::copy_n(outBlock.begin(), n * outChannels, output.begin() + start * outChannels);
  }
  return output;
}

// A new instance set up like MakeInstance, with the given parameter values (in table order)
// instead of a preset.
inline std::unique_ptr<VQUEXPlugin> MakeWithValues(const VQUEXPluginClass& pluginClass,
                                                   float sampleRate,
                                                   const std::vector<float>& values,
                                                   long maxFrames = 4096) {
  auto plugin = MakeInstance(pluginClass, sampleRate, maxFrames, -1);
  for (size_t i = 0; i < values.size(); ++i) {
    plugin->SetParamValue(static_cast<long>(i), values[i]);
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

// The block sizes an effect whose output must not depend on how the host cuts the stream
// is checked with, against one call over the whole input.
inline constexpr long kSplitBlockSizes[] = {1, 7, 333, 512};

// Renders input through instances from make(maxFrames), once in a single call and once in
// blocks of each of kSplitBlockSizes; returns the first block size whose output differs in
// any bit, or 0.
template <class Make>
long FirstBlockSizeThatDiffersFor(Make&& make, const std::vector<float>& input, int inChannels,
                                  int outChannels) {
  const long frames = static_cast<long>(input.size()) / inChannels;
  auto whole = make(frames);
  const std::vector<float> expected = Render(*whole, input, inChannels, outChannels, frames);
  for (long block : kSplitBlockSizes) {
    auto split = make(block);
    if (Render(*split, input, inChannels, outChannels, block) != expected) {
      return block;
    }
  }
  return 0;
}

// The same for new instances with the given parameter values, each sized for the whole
// input.
inline long FirstBlockSizeThatDiffers(const VQUEXPluginClass& pluginClass, float sampleRate,
                                      const std::vector<float>& values,
                                      const std::vector<float>& input, int channels) {
  const long frames = static_cast<long>(input.size()) / channels;
  return FirstBlockSizeThatDiffersFor(
      [&](long) { return MakeWithValues(pluginClass, sampleRate, values, frames); }, input,
      channels, channels);
}

// The settled gain of an effect at one frequency: a new instance fed a stereo sine (or, at
// 0 Hz and at half the sample rate, a constant or alternating signal) long enough for its
// glides to end, then the amplitude of the left output by correlation over the last
// `measured` frames against the input.
inline double SettledGain(const VQUEXPluginClass& pluginClass, float sampleRate,
                          const std::vector<float>& values, double hz, long settle = 40000,
                          long measured = 9600) {
  const long frames = settle + measured;
  std::vector<float> in(2 * frames);
  for (long i = 0; i < frames; ++i) {
    const double phase = 2.0 * M_PI * hz * i / sampleRate;
    const float s = hz >= sampleRate / 2 ? (i % 2 ? -0.25f : 0.25f)
                                         : 0.25f * static_cast<float>(std::cos(phase));
    in[2 * i] = in[2 * i + 1] = s;
  }
  auto plugin = MakeWithValues(pluginClass, sampleRate, values, 4096);
  const std::vector<float> out = Render(*plugin, in, 2, 2, 512);
  if (hz <= 0.0 || hz >= sampleRate / 2) {
    return out[2 * (frames - 1)] / in[2 * (frames - 1)];
  }
  double re = 0.0, im = 0.0;
  for (long i = settle; i < frames; ++i) {
    const double phase = 2.0 * M_PI * hz * i / sampleRate;
    re += out[2 * i] * std::cos(phase);
    im += out[2 * i] * std::sin(phase);
  }
  return 2.0 * std::hypot(re, im) / (0.25 * measured);
}

// Checks the usual channel rule on new instances against a stereo render of the same
// signal: a mono input feeds both channels with the same sample, and a mono output
// receives half of each channel's result. Returns a description of the first layout that
// breaks it, or an empty string.
inline std::string FirstLayoutBreakingTheChannelRule(const VQUEXPluginClass& pluginClass,
                                                     float sampleRate,
                                                     const std::vector<float>& values,
                                                     long frames = 4096) {
  const std::vector<float> mono = WhiteNoise(static_cast<size_t>(frames), 91);
  const std::vector<float> stereo = WhiteNoise(static_cast<size_t>(2 * frames), 92);
  std::vector<float> doubled(2 * mono.size());
  for (size_t i = 0; i < mono.size(); ++i) {
    doubled[2 * i] = doubled[2 * i + 1] = mono[i];
  }
  auto render = [&](const std::vector<float>& in, int inChannels, int outChannels) {
    auto plugin = MakeWithValues(pluginClass, sampleRate, values, 512);
    return Render(*plugin, in, inChannels, outChannels, 512);
  };
  auto halves = [](const std::vector<float>& both) {
    std::vector<float> sum(both.size() / 2);
    for (size_t i = 0; i < sum.size(); ++i) {
      sum[i] = 0.5f * both[2 * i] + 0.5f * both[2 * i + 1];
    }
    return sum;
  };
  const std::vector<float> fromDoubled = render(doubled, 2, 2);
  if (render(mono, 1, 2) != fromDoubled) {
    return "mono in, stereo out";
  }
  if (render(mono, 1, 1) != halves(fromDoubled)) {
    return "mono in, mono out";
  }
  if (render(stereo, 2, 1) != halves(render(stereo, 2, 2))) {
    return "stereo in, mono out";
  }
  return {};
}

// Processes n frames of `in` (inChannels interleaved) through bus 0, adding into `out`.
inline void Process(VQUEXPlugin& plugin, const float* in, int inChannels, float* out,
                    int outChannels, long n) {
  plugin.fInBufferPtr[0] = const_cast<float*>(in);
  plugin.fOutBufferPtr[0] = out;
  plugin.fNbInChannels[0] = inChannels;
  plugin.fNbOutChannels[0] = outChannels;
  plugin.ProcessFramesAdd(n);
}

// MakeInstance, typed as the effect's own instance class.
template <class Plugin>
std::unique_ptr<Plugin> MakeAs(const VQUEXPluginClass& pluginClass, float sampleRate,
                               long maxFrames = 512, long presetIndex = 0) {
  return std::unique_ptr<Plugin>(static_cast<Plugin*>(
      MakeInstance(pluginClass, sampleRate, maxFrames, presetIndex).release()));
}

// A channel layout and sample rate a test runs an effect in.
struct Layout {
  const char* name;
  float rate;
  int ci;
  int co;
};

// Every channel layout, each at another sample rate.
inline const Layout kModelLayouts[] = {{"Stereo48k", 48000, 2, 2},
                                       {"MonoIn44k", 44100, 1, 2},
                                       {"MonoOut96k", 96000, 2, 1},
                                       {"Mono48k", 48000, 1, 1}};

inline std::string LayoutName(const testing::TestParamInfo<Layout>& info) {
  return info.param.name;
}

// Runs the plug-in and a model of it over input in the layout, in blocks of `block` frames;
// before each block both take the next of `settings` (cycling): apply(plugin, setting) sets
// the plug-in, model.Block(setting, in, ci, out, co, n) adds the model's output. Returns
// what the plug-in and the model added to zeroed outputs.
template <class Settings, class Model, class Apply>
std::pair<std::vector<float>, std::vector<float>> RenderBesideModel(
    VQUEXPlugin& plugin, Model& model, std::span<const Settings> settings, Apply&& apply,
    const std::vector<float>& input, const Layout& layout, long block) {
  const long frames = static_cast<long>(input.size()) / layout.ci;
  std::vector<float> got(frames * layout.co, 0.0f), want(frames * layout.co, 0.0f);
  for (long start = 0, b = 0; start < frames; start += block, ++b) {
    const Settings& s = settings[b % settings.size()];
    apply(plugin, s);
    Process(plugin, &input[start * layout.ci], layout.ci, &got[start * layout.co], layout.co,
            block);
    model.Block(s, &input[start * layout.ci], layout.ci, &want[start * layout.co], layout.co,
                block);
  }
  return {std::move(got), std::move(want)};
}

// Every sample of got within tolerance of want; the first that is not is reported.
template <class Expected>
void ExpectSamplesNear(const std::vector<float>& got, const std::vector<Expected>& want,
                       double tolerance) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_NEAR(got[i], want[i], tolerance) << "sample " << i;
  }
}

// Renders mono input through `mono` (one channel in and out) and the same samples on both
// channels through `stereo` (two in and out), in blocks of 512 frames; returns the largest
// distance between a mono output sample and half the sum of the stereo pair.
inline double MonoAgainstDoubledStereo(VQUEXPlugin& mono, VQUEXPlugin& stereo,
                                       const std::vector<float>& in) {
  std::vector<float> doubled;
  for (float s : in) {
    doubled.push_back(s);
    doubled.push_back(s);
  }
  const std::vector<float> a = Render(mono, in, 1, 1, 512);
  const std::vector<float> b = Render(stereo, doubled, 2, 2, 512);
  double worst = 0.0;
  for (size_t i = 0; i < in.size(); ++i) {
    const float half = 0.5f * (b[2 * i] + b[2 * i + 1]);
    worst = std::max(worst, std::fabs(static_cast<double>(a[i]) - static_cast<double>(half)));
  }
  return worst;
}

inline bool AllFinite(const std::vector<float>& samples) {
  for (float s : samples) {
    if (!std::isfinite(s)) {
      return false;
    }
  }
  return true;
}

}  // namespace EffectTest
