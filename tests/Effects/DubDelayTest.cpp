// Makka Delay: a double-precision model of the send/return loop with its two resonant
// sections, the soft clip, the glides, and the edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "Effects/DubDelay.h"
#include "Effects/EffectTestSupport.h"

namespace {

using DubDelaySettings = std::array<float, kDubDelay_Params>;

// Checks the dub delay against DubModel, a double-precision model of its loop, and probes the
// plug-in's line, filter sections and glides at their limits. For each frame the model reads the
// delayed signal, runs it through a low-pass and a high-pass ModelSection, adds it to the output,
// and writes the soft-clipped sum of input and feedback back to the line. Block computes targets
// once per call, and the running values glide towards them frame by frame. Model and plug-in must
// therefore start from the same state and see the same blocks.
struct ModelSection {
  double x1[2] = {}, x2[2] = {};
  // Both channels share these coefficients and keep separate states. The running set starts at
  // zero, so a new section is silent until it glides open.
  double target[5] = {}, current[5] = {};  // s, c, d0, d1, d2

  // The design in single precision, as the section's coefficients are floats: near the
  // unit circle their last bits move the resonance by more than the tolerance.
  void Design(bool highPass, float f, float db) {
    float g = std::pow(10.0f, db * 0.05f);
    // The corner is a fraction of the sample rate. The tangent below has its pole at 0.5, and a
    // corner of 0 would make s zero, which is a divisor further down.
    f = std::clamp(std::fabs(f), 0.0001f, 0.4999f);
    // A gain of 1, which is 0 dB, would make b and with it s zero. The floor of 1.1, about 0.83
    // dB, keeps the division by s defined.
    g = std::max(std::fabs(g), 1.1f);
    const float w = 2.0f * std::tan(std::numbers::pi_v<float> * f);
    const float d = 1.0f / g, a = -d * w / 2.0f, b = (1.0f - d * d) * w / 2.0f;
    const float det = (1 - a) * (1 - a) + b * b;
    // The poles are c ± i·s. As a is negative, c * c + s * s stays below 1 and the section is
    // stable.
    const float c = (1 - a * a - b * b) / det, s = 2 * b / det;
    // The sign places the double zero: at 0 Hz for the high-pass, at half the sample rate for the
    // low-pass.
    const float d1 = highPass ? 2 * (c - 1) : 2 * (c + 1);
    const float d2 = -(d1 * c - (c * c + s * s - 1)) / s;
    // Scales the section to unity gain at its open end: 0 Hz for the low-pass, half the sample
    // rate for the high-pass.
    const float k = highPass ? ((1 + c) * (1 + c) + s * s) / 4 : ((1 - c) * (1 - c) + s * s) / 4;
    const float t[5] = {s, c, k, d1 * k, d2 * k};
    std::copy(t, t + 5, target);
  }
  double Run(int ch, double u) {
    const double y = current[2] * u + current[3] * x1[ch] + current[4] * x2[ch];
    // Both states are copied first because each new one needs the old value of the other. The
    // output above is also taken from the old states.
    const double a = x1[ch], b = x2[ch];
    x1[ch] = current[1] * a + current[0] * b + u;
    x2[ch] = current[1] * b - current[0] * a;
    return y;
  }
  void Glide() {
    for (int i = 0; i < 5; ++i) {
      // One hundredth of the remaining distance per frame covers about 63% of the way in 100
      // frames.
      current[i] += 0.01 * (target[i] - current[i]);
    }
  }
};

class DubModel {
 public:
  DubModel(double rate, size_t frames) : fRate(rate), fLine(2 * frames) {}

  void Block(const DubDelaySettings& p, const float* in, int ci, float* out, int co, long n) {
    const float rate = static_cast<float>(fRate);
    // The low-pass takes the parameter named for the high frequency and the high-pass the one
    // named for the low frequency: together they pass the band between the two.
    fLow.Design(false, p[DubDelayPlugin::kFrequencyHigh] / rate, p[DubDelayPlugin::kResoHigh]);
    fHigh.Design(true, p[DubDelayPlugin::kFrequencyLow] / rate, p[DubDelayPlugin::kResoLow]);
    // Fixes what each index of fGain means below: 0 send, 1 return, 2 dry, 3 feedback.
    const int order[4] = {DubDelayPlugin::kSend, DubDelayPlugin::kReturn, DubDelayPlugin::kDry,
                          DubDelayPlugin::kFeedback};
    double target[4];
    for (int g = 0; g < 4; ++g) {
      target[g] = std::pow(10.0, p[order[g]] * 0.05);
    }
    // At 48 kHz, 5 ms gives 5 * 48 + 1 = 241 frames.
    const double dt = std::clamp<double>(p[DubDelayPlugin::kDelay], 0, 4000) * (fRate / 1000.0) + 1.0;
    // With a mono output both channels add into the same sample, so the wet parts are halved into
    // an average. The dry parts are not scaled and simply add up.
    const double wet = co == 1 ? 0.5 : 1.0;
    for (long k = 0; k < n; ++k) {
      const long i = static_cast<long>(fDelay);
      const double fr = fDelay - i;
      double v[2];
      for (int c = 0; c < 2; ++c) {
        const double x = in[k * ci + (ci == 2 ? c : 0)];
        // This read comes before fW advances, so a delay of 0 returns the frame written last,
        // never the one being computed. The loop thus has a value to feed back at every delay.
        const double d = (1 - fr) * fLine[Index(fW - 2 * i) + c] + fr * fLine[Index(fW - 2 * i - 2) + c];
        const double z = fHigh.Run(c, fLow.Run(c, d));
        out[k * co + (co == 2 ? c : 0)] += static_cast<float>(wet * z * fGain[1] + x * fGain[2]);
        v[c] = fGain[0] * x + fGain[3] * z;
        // Values up to 1 in magnitude pass unchanged. Beyond that the curve continues from 1
        // without a step and approaches 2: an input of 3 becomes 2 - 1/3, about 1.67. This bounds
        // what the feedback can build up.
        v[c] = v[c] > 1 ? 2 - 1 / v[c] : (v[c] < -1 ? -2 - 1 / v[c] : v[c]);
      }
      fW += 2;
      fLine[Index(fW)] = v[0];
      fLine[Index(fW) + 1] = v[1];
      // The glides move once per frame, after both channels, so left and right are filtered with
      // the same coefficients.
      fLow.Glide();
      fHigh.Glide();
      // A hundred times slower than the gains: the time constant is 10000 frames.
      fDelay += 0.0001 * (dt - fDelay);
      for (int g = 0; g < 4; ++g) {
        fGain[g] += 0.01 * (target[g] - fGain[g]);
      }
    }
  }

 private:
  // The line's size is even, so the remainder keeps left samples at even positions and right
  // samples at odd ones.
  size_t Index(long w) const { return static_cast<size_t>(w) % fLine.size(); }

  double fRate;
  std::vector<double> fLine;
  // A large even start keeps fW - 2 * i - 2 positive from the first frame, since the conversion to
  // an unsigned type would turn a negative index into an unrelated position.
  long fW = 1L << 40;
  ModelSection fLow, fHigh;
  double fDelay = 0.0;
  double fGain[4] = {};
};

const DubDelayPluginClass& DubDelayClass() {
  static const DubDelayPluginClass pluginClass;
  return pluginClass;
}

std::unique_ptr<DubDelayPlugin> MakeDubDelay(float rate, long preset = 0, long maxFrames = 512) {
  return EffectTest::MakeAs<DubDelayPlugin>(DubDelayClass(), rate, maxFrames, preset);
}

void ApplyDubDelay(VQUEXPlugin& plugin, const DubDelaySettings& s) {
  // The position in the array is the parameter index, so every settings list in these tests
  // follows the plug-in's parameter order.
  for (long i = 0; i < kDubDelay_Params; ++i) {
    plugin.SetParamValue(i, s[i]);
  }
}

using EffectTest::Layout;
using EffectTest::Process;

class DubDelayMatchesModel : public testing::TestWithParam<Layout> {};

// Short delays so that the loop runs many times within the 4096 frames; loud sends so that
// the soft clip works. The tolerance is 1e-4, relative: the sections' outputs are small
// differences of large rotating states (more so at low, resonant corners), so the effect's
// single-precision states carry rounding of a few 1e-6, which the feedback loop then
// recirculates for seventeen passes; the double model ends 2e-5 to 4e-5 away. Send, Delay, Freq High, Freq Low, Reso High, Reso Low, Feedback,
// Return, Dry.
TEST_P(DubDelayMatchesModel, OverNoiseThroughTheLoop) {
  const Layout& c = GetParam();
  const DubDelaySettings settings[] = {
      {6, 2, 8000, 100, 6, 3, -3, 0, -3},
      {12, 5, 3000, 300, 12, 0, 0, -6, 0},
      {0, 1.3f, 12000, 40, 0, 9, -12, 3, -60},
      {-20, 3.7f, 20000, 20, 12, 6, -1, 0, 0},
  };
  const long frames = 4096, block = 512;
  const auto input = EffectTest::WhiteNoise(frames * c.ci, 61, 0.5f);
  auto plugin = MakeDubDelay(c.rate);
  // The model takes its line length from the plug-in, so both wrap at the same frame.
  DubModel model(c.rate, plugin->Line().Frames());
  const auto [got, want] =
      EffectTest::RenderBesideModel<DubDelaySettings>(*plugin, model, settings, ApplyDubDelay, input, c, block);
  double worst = 0.0;
  for (size_t i = 0; i < got.size(); ++i) {
    // The error is relative only where the expected sample exceeds 1 in magnitude. Below that it
    // is absolute, so samples near zero do not inflate it.
    worst = std::max<double>(worst, std::fabs(got[i] - want[i]) / std::max(1.0f, std::fabs(want[i])));
  }
  EXPECT_LT(worst, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Layouts, DubDelayMatchesModel,
                         testing::ValuesIn(EffectTest::kModelLayouts), EffectTest::LayoutName);

TEST(DubDelay, NewInstanceStartsWithAnOpenLowPassAndSilentGlides) {
  std::unique_ptr<VQUEXPlugin> plugin(DubDelayClass().CreatePlugin());
  EXPECT_EQ(plugin->GetParamValue(DubDelayPlugin::kFrequencyHigh), 10000.0f);
  EXPECT_EQ(plugin->GetParamValue(DubDelayPlugin::kFrequencyLow), 5000.0f);
  EXPECT_EQ(plugin->GetParamValue(DubDelayPlugin::kDelay), 2000.0f);
  const auto& dub = static_cast<const DubDelayPlugin&>(*plugin);
  EXPECT_EQ(dub.CurrentDelay(), 0.0);
  // With all running coefficients at zero the section puts out 0 for any input.
  for (float c : dub.LowPass().current) {
    EXPECT_EQ(c, 0.0f);
  }
}

// Filters as wide as the settings here go, a 5 ms delay, and send, return and dry at 0 dB, leaving
// only the feedback to choose.
DubDelaySettings Open(float feedbackDb) { return {0, 5, 20000, 20, 0, 0, feedbackDb, 0, 0}; }

TEST(DubDelay, HugeFeedbackKeepsEveryWrittenSampleInsideTwo) {
  auto plugin = MakeDubDelay(48000);
  ApplyDubDelay(*plugin, {100, 1, 20000, 20, 100, 100, 200, 0, 0});
  const auto noise = EffectTest::WhiteNoise(2 * 48000, 3, 1.0f);
  const auto out = EffectTest::Render(*plugin, noise, 2, 2, 512);
  ASSERT_TRUE(EffectTest::AllFinite(out));
  const StereoDelayLine& line = plugin->Line();
  // fMask is itself the last index, so the comparison includes it and the whole buffer is checked.
  for (uint32_t i = 0; i <= line.fMask; ++i) {
    ASSERT_LT(std::fabs(line.fBuffer[i]), 2.0f) << i;
  }
}

TEST(DubDelay, SoftClipBendsValuesAboveOneTowardsTwo) {
  auto plugin = MakeDubDelay(48000);
  // Send +6 dB of a constant 1 with no feedback: 1.995 is written as 2 − 1/1.995.
  ApplyDubDelay(*plugin, {20 * std::log10(1.995f), 1, 20000, 20, 0, 0, -200, 0, 0});
  // The send gain needs about 100 frames per time constant, so 2048 frames bring it to its target
  // before the last written pair is read.
  const std::vector<float> ones(2 * 2048, 1.0f);
  EffectTest::Render(*plugin, ones, 2, 2, 512);
  const StereoDelayLine& line = plugin->Line();
  EXPECT_NEAR(line.fBuffer[line.fWriteIndex & line.fPairMask], 2.0f - 1.0f / 1.995f, 1e-5f);
}

TEST(DubDelay, ResonanceBelowTheFloorDesignsTheSameSection) {
  DubDelayPlugin::Section zero, floor, above;
  zero.Design(false, 0.05f, 0.0f);
  // 20 * log10(1.1) is about 0.828 dB, so this request lies just under the floor and must be
  // raised to the same gain as 0 dB.
  floor.Design(false, 0.05f, 20 * std::log10(1.1f) - 0.01f);
  above.Design(false, 0.05f, 3.0f);
  for (int k = 0; k < DubDelayPlugin::Section::kCount; ++k) {
    EXPECT_EQ(zero.target[k], floor.target[k]) << k;
  }
  EXPECT_NE(zero.target[DubDelayPlugin::Section::kS], above.target[DubDelayPlugin::Section::kS]);
}

// The low-pass passes 0 Hz at unity and the high-pass half the sample rate.
TEST(DubDelay, SectionsHaveUnityGainAtTheirOpenEnds) {
  struct Case {
    bool highPass;
    float sign;
  };
  for (const Case& c : {Case{false, 1.0f}, Case{true, -1.0f}}) {
    DubDelayPlugin::Section section;
    section.Design(c.highPass, 0.1f, 6.0f);
    // Copying the targets skips the glide, so the settled response is measured directly.
    std::copy(section.target, section.target + DubDelayPlugin::Section::kCount, section.current);
    float y = 0.0f, u = 1.0f;
    // A sign of -1 makes the input alternate between 1 and -1, which is half the sample rate.
    // Multiplying the output by u undoes the alternation, so both cases settle at 1.
    for (int k = 0; k < 20000; ++k, u *= c.sign) {
      y = section.Run(0, u) * u;
    }
    EXPECT_NEAR(y, 1.0f, 1e-4f) << c.highPass;
  }
}

TEST(DubDelay, CrossedSlopesLeaveAQuietNarrowEcho) {
  const auto noise = EffectTest::WhiteNoise(2 * 16384, 8);
  const auto energy = [&](const DubDelaySettings& s) {
    auto plugin = MakeDubDelay(48000);
    ApplyDubDelay(*plugin, s);
    double sum = 0.0;
    for (float v : EffectTest::Render(*plugin, noise, 2, 2, 512)) {
      sum += double(v) * v;
    }
    return sum;
  };
  DubDelaySettings open = Open(-200), crossed = Open(-200);
  // At -100 dB the dry signal is negligible, so the energies compare the echoes alone.
  open[DubDelayPlugin::kDry] = crossed[DubDelayPlugin::kDry] = -100;
  crossed[DubDelayPlugin::kFrequencyHigh] = 200;
  crossed[DubDelayPlugin::kFrequencyLow] = 5000;
  EXPECT_LT(energy(crossed), 0.01 * energy(open));
}

TEST(DubDelay, DelayGlidesWithATimeConstantOfTenThousandFrames) {
  auto plugin = MakeDubDelay(48000);
  ApplyDubDelay(*plugin, Open(-200));
  const std::vector<float> silence(2 * 10000, 0.0f);
  EffectTest::Render(*plugin, silence, 2, 2, 500);
  // From 0 towards 5 ms (241 frames): 1 − 1/e of the way after 10000 frames.
  EXPECT_NEAR(plugin->CurrentDelay(), 241.0 * (1.0 - std::exp(-1.0)), 0.5);
}

TEST(DubDelay, ResetClearsTheLineAndRestartsTheGlides) {
  auto plugin = MakeDubDelay(48000, 4);
  const auto noise = EffectTest::WhiteNoise(2 * 4096, 1);
  EffectTest::Render(*plugin, noise, 2, 2, 512);
  // Reset must restart the glides but keep the filter's target, so the target is recorded
  // beforehand.
  const float target = plugin->LowPass().target[DubDelayPlugin::Section::kC];
  plugin->Reset();
  EXPECT_EQ(plugin->CurrentDelay(), 0.0);
  EXPECT_EQ(plugin->LowPass().target[DubDelayPlugin::Section::kC], target);
  const std::vector<float> silence(2 * 4096, 0.0f);
  const auto out = EffectTest::Render(*plugin, silence, 2, 2, 512);
  double sum = 0.0;
  for (float v : out) {
    sum += std::fabs(v);
  }
  // Only what the sections still ring with comes out.
  EXPECT_LT(sum, 1.0);
}

TEST(DubDelay, LongestDelayFitsTheLineAtHighRates) {
  auto plugin = MakeDubDelay(96000, 0, 4096);
  // 4000 ms at 96 kHz is 384000 + 1 frames. Interpolation reads one frame further, 384002 back,
  // which takes a line of 384003 frames.
  ASSERT_GE(plugin->Line().Frames(), 384003u);
  ApplyDubDelay(*plugin, {0, 4000, 20000, 20, 0, 0, -200, 0, -100});
  // Twenty time constants of the delay glide leave it about 0.001 frames short of its target.
  std::vector<float> silence(2 * 200000, 0.0f);
  EffectTest::Render(*plugin, silence, 2, 2, 4096);
  ASSERT_NEAR(plugin->CurrentDelay(), 384001.0, 0.5);
  const long total = 390000;
  std::vector<float> input(2 * total, 0.0f);
  input[0] = input[1] = 1.0f;
  const auto out = EffectTest::Render(*plugin, input, 2, 2, 4096);
  double early = 0.0, late = 0.0;
  for (long k = 0; k < total; ++k) {
    (k < 384000 ? early : late) += std::fabs(out[2 * k]);
  }
  EXPECT_LT(early, 1e-3);
  // The filters spread the click over several frames, so the late part is summed and not compared
  // with a single peak.
  EXPECT_GT(late, 0.5);
}

}  // namespace
