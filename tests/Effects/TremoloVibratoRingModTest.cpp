// "Tremolo", "Vibrato" and "Ring Modulator" against models of their formulas, and their
// identities. The models keep the oscillators (and the glided values that steer them) in
// single precision as the effects do: the oscillators' clamped peaks decide the output,
// and a double oscillator reaches them at other frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "Effects/EffectTestSupport.h"
#include "Effects/TremoloVibratoRingMod.h"

namespace {

using EffectTest::MakeWithValues;
using EffectTest::Render;
// Checks three modulation effects by rendering noise through them and comparing the output with a
// model function for each, then with settings whose result is a plain gain and delay. The models
// share Oscillator and follow one order: compute the frame from the current state, then advance
// the oscillators, then move any glide. Changing that order would shift the modulation by a frame
// against the effects. Input and output of the models are interleaved stereo.
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// Rotates the point (c, s) by a small step per frame, starting at the peak c = 1. The unclamped
// recursion grows by sqrt(1 + step * step) per frame, so the clamps are what bound it. A negative
// step mirrors s and leaves the course of c unchanged.
struct Oscillator {
  float c = 1.0f, s = 0.0f;
  void Advance(float step) {
    // Both updates need the old c; using the new one for s would be a different recursion.
    const float c0 = c;
    c = std::clamp(c0 + step * s, -1.0f, 1.0f);
    s = std::clamp(s - step * c0, -1.0f, 1.0f);
  }
};

std::vector<double> TremoloModel(float rateHz, float depthPercent, float rate,
                                 const std::vector<float>& in) {
  // The depth may reach 2, not just 1. At 140 % the gain below swings between 0.4 at the
  // oscillator's top and -1 at its bottom; at 200 % it spans 1 to -1.
  const float depthTarget = std::clamp(depthPercent / 100.0f, 0.0f, 2.0f);
  const float stepTarget = std::clamp(rateHz, 0.0f, 10000.0f) * kTwoPi / rate;
  Oscillator osc;
  // Both glides start at 0, so the first frame is the input inverted and the oscillator picks up
  // speed gradually.
  float step = 0.0f, depth = 0.0f;
  std::vector<double> out(in.size());
  for (size_t frame = 0; frame < in.size() / 2; ++frame) {
    const double k = double(depth) * (0.5 * osc.c + 0.5) - 1.0;
    out[2 * frame] = k * in[2 * frame];
    out[2 * frame + 1] = k * in[2 * frame + 1];
    osc.Advance(step);
    step = 0.001f * stepTarget + 0.999f * step;
    depth = 0.001f * depthTarget + 0.999f * depth;
  }
  return out;
}

std::vector<double> VibratoModel(float rateHz, float depthPercent, float rate,
                                 const std::vector<float>& in) {
  // 2044 frames plus the fixed 3 give a longest delay of 2047, which together with the neighbour
  // used for interpolation just fits the 2048-frame line.
  const float depthTarget = std::clamp(depthPercent / 100.0f, 0.0f, 1.0f) * 2044.0f;
  // Unlike in the tremolo, the step is neither clamped nor glided; the negative rate among the
  // test cases goes through as it is.
  const float step = rateHz * kTwoPi / rate;
  std::vector<double> line(4096, 0.0);
  long write = 0;
  Oscillator osc;
  float depth = 0.0f;
  std::vector<double> out(in.size());
  for (size_t frame = 0; frame < in.size() / 2; ++frame) {
    const float d = depth * (0.5f * osc.c + 0.5f) + 3.0f;
    const long i = static_cast<long>(d);
    const double f = d - static_cast<float>(i);
    for (int ch = 0; ch < 2; ++ch) {
      // Adding 2048 keeps the index from going negative, which % would not correct. At a delay of
      // 2047 the second read lands on the write slot, 2048 frames old, so the input is stored
      // afterwards.
      out[2 * frame + ch] = (1.0 - f) * line[2 * ((write - i + 2048) % 2048) + ch] +
                            f * line[2 * ((write - i - 1 + 2048) % 2048) + ch];
      line[2 * write + ch] = in[2 * frame + ch];
    }
    write = (write + 1) % 2048;
    osc.Advance(step);
    depth = 0.01f * depthTarget + 0.99f * depth;
  }
  return out;
}

// The values are carrier frequency, modulator frequency, modulation depth and mix, in that order.
// Nothing glides here, so the settings hold from the first frame.
std::vector<double> RingModModel(const std::array<float, 4>& v, float rate,
                                 const std::vector<float>& in) {
  const double d = std::clamp(v[2] * 0.01, 0.0, 1.0);
  const double mix = std::clamp(v[3] * 0.01, 0.0, 1.0);
  const float lfoStep = v[1] * kTwoPi / rate;
  const float carrierStep = v[0] * kTwoPi / rate;
  Oscillator carrier, lfo;
  std::vector<double> out(in.size());
  for (size_t frame = 0; frame < in.size() / 2; ++frame) {
    // At mix 0.5 the gain runs between 0 and 1, and at mix 1 between -1 and 1.
    const double gain = (1.0 - mix) + mix * carrier.c;
    out[2 * frame] = gain * in[2 * frame];
    out[2 * frame + 1] = gain * in[2 * frame + 1];
    // The carrier uses the modulator's value from before its own advance. At depth 0.9 the step
    // varies between 0.1 and 1.9 times its base, so 2000 Hz sweeps from 200 to 3800 Hz.
    carrier.Advance(carrierStep * (1.0f + static_cast<float>(d) * lfo.c));
    lfo.Advance(lfoStep);
  }
  return out;
}

class TremoloVibratoRingModTest : public testing::Test {
 protected:
  TremoloPluginClass fTremolo;
  VibratoPluginClass fVibrato;
  RingModPluginClass fRingMod;
};

TEST_F(TremoloVibratoRingModTest, TremoloMatchesItsModel) {
  const std::array<float, 2> cases[] = {{1.5f, 20}, {4, 50}, {2, 140}, {100, 100}, {900, 200}};
  const auto noise = EffectTest::WhiteNoise(4096 * 2, 61);
  for (float rate : {44100.0f, 48000.0f}) {
    for (const auto& v : cases) {
      auto plugin = MakeWithValues(fTremolo, rate, {v[0], v[1]});
      EXPECT_LT(EffectTest::MaxError(Render(*plugin, noise, 2, 2, 512),
                                          TremoloModel(v[0], v[1], rate, noise)),
                1e-5)
          << v[0] << " Hz at " << rate;
    }
  }
}

TEST_F(TremoloVibratoRingModTest, VibratoMatchesItsModel) {
  const std::array<float, 2> cases[] = {{0.2f, 20}, {1, 100}, {1, 4}, {200, 100}, {-7, 60}};
  const auto noise = EffectTest::WhiteNoise(4096 * 2, 62);
  for (float rate : {44100.0f, 48000.0f}) {
    for (const auto& v : cases) {
      auto plugin = MakeWithValues(fVibrato, rate, {v[0], v[1]});
      EXPECT_LT(EffectTest::MaxError(Render(*plugin, noise, 2, 2, 512),
                                          VibratoModel(v[0], v[1], rate, noise)),
                1e-5)
          << v[0] << " Hz at " << rate;
    }
  }
}

TEST_F(TremoloVibratoRingModTest, RingModulatorMatchesItsModel) {
  // 20000 Hz gives a step above 2.6 at both rates, so the carrier is thrown from clamp to clamp;
  // the last case runs both oscillators with negative steps.
  const std::array<float, 4> cases[] = {
      {0, 0.5f, 1, 50}, {2000, 1, 90, 50}, {20000, 40, 75, 50}, {100, 50, 90, 100}, {-300, -2, 40, 80}};
  const auto noise = EffectTest::WhiteNoise(4096 * 2, 63);
  for (float rate : {44100.0f, 48000.0f}) {
    for (const auto& v : cases) {
      auto plugin = MakeWithValues(fRingMod, rate, {v.begin(), v.end()});
      EXPECT_LT(EffectTest::MaxError(Render(*plugin, noise, 2, 2, 512),
                                          RingModModel(v, rate, noise)),
                1e-5)
          << v[0] << " Hz at " << rate;
    }
  }
}

// The settings keep the oscillators moving, so state that was lost or restarted between calls
// would show up in the output.
TEST_F(TremoloVibratoRingModTest, OutputsDoNotDependOnTheBlockSize) {
  const auto noise = EffectTest::WhiteNoise(4096 * 2, 64);
  EXPECT_EQ(EffectTest::FirstBlockSizeThatDiffers(fTremolo, 48000.0f, {6, 80}, noise, 2), 0);
  EXPECT_EQ(EffectTest::FirstBlockSizeThatDiffers(fVibrato, 48000.0f, {3, 50}, noise, 2), 0);
  EXPECT_EQ(EffectTest::FirstBlockSizeThatDiffers(fRingMod, 48000.0f, {440, 2, 50, 70}, noise, 2),
            0);
}

// Settings under which an effect reduces to a fixed gain and delay of its input; `settle`
// frames are skipped where a glide must first reach its end.
struct Identity {
  const char* what;
  int effect;  // 0 Tremolo, 1 Vibrato, 2 Ring Modulator
  std::vector<float> values;
  double gain;
  // In frames; before the delay has passed the expected output is silence.
  long delay;
  long settle;
  // ASSERT_NEAR accepts a difference equal to the tolerance, so 0.0 demands equal samples.
  double tolerance;
};

TEST_F(TremoloVibratoRingModTest, SettingsThatReduceToAGainAndADelay) {
  const Identity cases[] = {
      {"Tremolo at Depth 0 inverts from the start", 0, {5, 0}, -1.0, 0, 0, 0.0},
      // The single-precision glide settles within about an ulp / 0.001 of its target.
      {"Tremolo at Depth 100 % and Rate 0 falls silent", 0, {0, 100}, 0.0, 0, 30000, 5e-5},
      {"Vibrato at Depth 0 is a 3-frame delay", 1, {30, 0}, 1.0, 3, 0, 0.0},
      {"Ring Modulator at Mix 0 passes the input", 2, {1500, 10, 100, 0}, 1.0, 0, 0, 0.0},
      {"Ring Modulator at Mix 100 % and Frequency 0 passes the input", 2, {0, 10, 100, 100}, 1.0,
       0, 0, 0.0},
  };
  // Indexed by Identity::effect, so the order must match the numbers given there.
  const VQUEXPluginClass* classes[] = {&fTremolo, &fVibrato, &fRingMod};
  const int layouts[][2] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}};
  // Must exceed the longest settle time, or the comparison loop would have nothing to check; 30000
  // leaves 4000 frames.
  constexpr long kFrames = 34000;
  for (const Identity& c : cases) {
    for (const auto& layout : layouts) {
      SCOPED_TRACE(testing::Message() << c.what << ", " << layout[0] << " in, " << layout[1]
                                      << " out");
      auto plugin = MakeWithValues(*classes[c.effect], 48000.0f, c.values, 512);
      const auto noise = EffectTest::WhiteNoise(kFrames * layout[0], 65);
      const auto out = Render(*plugin, noise, layout[0], layout[1], 512);
      for (long frame = c.settle; frame < kFrames; ++frame) {
        const long from = frame - c.delay;
        const float left = from < 0 ? 0.0f : noise[from * layout[0]];
        // Picks the last channel of the frame: sample 2 * from + 1 for stereo, and the same sample
        // as the left for mono.
        const float right = from < 0 ? 0.0f : noise[from * layout[0] + layout[0] - 1];
        const float l = static_cast<float>(c.gain) * left;
        const float r = static_cast<float>(c.gain) * right;
        if (layout[1] == 2) {
          ASSERT_NEAR(out[2 * frame], l, c.tolerance) << frame;
          ASSERT_NEAR(out[2 * frame + 1], r, c.tolerance) << frame;
        } else {
          // A single output channel is expected to be the average of the two processed channels.
          ASSERT_NEAR(out[frame], 0.5f * l + 0.5f * r, c.tolerance) << frame;
        }
      }
    }
  }
}

TEST_F(TremoloVibratoRingModTest, EachFollowsTheChannelRule) {
  EXPECT_EQ(EffectTest::FirstLayoutBreakingTheChannelRule(fTremolo, 48000.0f, {6, 140}), "");
  EXPECT_EQ(EffectTest::FirstLayoutBreakingTheChannelRule(fVibrato, 48000.0f, {3, 60}), "");
  EXPECT_EQ(EffectTest::FirstLayoutBreakingTheChannelRule(fRingMod, 48000.0f, {700, 3, 60, 70}),
            "");
}

}  // namespace
