// The gliding echo: a double-precision model, block-size independence and its edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Effects/EchoTranz.h"
#include "Effects/EffectTestSupport.h"

namespace {

// Compares the echo with TranzModel while its delay glides, then checks clamps, glide speed,
// feedback sign and reset. Delay, feedback and mix move towards their targets by a fixed share per
// frame instead of per block, which is why the output must not depend on how the stream is cut.
// Each frame is computed from the values the previous one left, and these move on afterwards.
// Settings reach the state only through those glides, so tests wait for them to settle or set the
// smoothness to 0, which makes the delay jump.
struct TranzSettings {
  float delay;
  float feedback;
  float smoothness;
  float mix;
};

// The echo in double precision, except the delay and its glide coefficient, which the
// effect keeps as floats: in a line of 262144 frames only the float delay's own fraction
// gives the same interpolation.
class TranzModel {
 public:
  explicit TranzModel(double rate) : fRate(rate), fLine(2 * 262144) {}

  void Block(const TranzSettings& s, const float* in, int ci, float* out, int co, long n) {
    const double tFb = std::clamp(s.feedback / 100.0, -1.0, 1.0);
    // At the upper limit the two reads lie 262142 and 262143 frames back, the oldest the line of
    // 262144 still holds. The lower limit keeps reads off the slot not yet written.
    const float tD = std::clamp(s.delay * static_cast<float>(fRate) * 0.001f, 3.0f, 262142.5f);
    const double tMix = std::clamp(s.mix / 100.0, 0.0, 1.0);
    // A smoothness of 0 gives 1, so the delay arrives in one frame; 50 gives 0.001 and 100 gives a
    // millionth per frame.
    const float a = std::pow(10.0f, -6.0f * std::clamp(s.smoothness / 100.0f, 0.0f, 1.0f));
    const double scale = co == 1 ? 0.5 : 1.0;
    for (long k = 0; k < n; ++k) {
      const long i = static_cast<long>(fD);
      const double f = fD - static_cast<float>(i);
      double d[2], x[2];
      for (int c = 0; c < 2; ++c) {
        x[c] = in[k * ci + (ci == 2 ? c : 0)];
        // fW is the slot about to be written, so i counts whole frames back from the present one
        // and 48 returns the input exactly 48 frames later.
        d[c] = (1 - f) * fLine[Index(fW - 2 * i) + c] + f * fLine[Index(fW - 2 * i - 2) + c];
      }
      // Moves only after the read, so a new target is first heard one frame later.
      fD = (1.0f - a) * fD + a * tD;
      for (int c = 0; c < 2; ++c) {
        fLine[Index(fW) + c] = x[c] + fFb * d[c];
      }
      fW += 2;
      // Closes 1% of the gap per frame, about 63% in 100 frames. This frame's write has already
      // used the old value.
      fFb = 0.99 * fFb + 0.01 * tFb;
      const double m = fMix;
      fMix = 0.99 * fMix + 0.01 * tMix;
      for (int c = 0; c < 2; ++c) {
        // In mono output the wet and dry parts are both halved, which averages the two channels.
        out[k * co + (co == 2 ? c : 0)] += static_cast<float>(scale * ((1 - m) * x[c] + m * d[c]));
      }
    }
  }

 private:
  size_t Index(long w) const { return static_cast<size_t>(w) % fLine.size(); }

  double fRate;
  std::vector<double> fLine;
  long fW = 1L << 40;
  // These three are the state of a new instance, which the first frame uses whatever the settings
  // are.
  float fD = 3.0f;
  double fFb = 0.62;
  double fMix = 0.0;
};

const EchoTranzPluginClass& EchoTranzClass() {
  static const EchoTranzPluginClass pluginClass;
  return pluginClass;
}

std::unique_ptr<EchoTranzPlugin> MakeEchoTranz(float rate, long preset = 0) {
  return EffectTest::MakeAs<EchoTranzPlugin>(EchoTranzClass(), rate, 512, preset);
}

void ApplyEchoTranz(VQUEXPlugin& plugin, const TranzSettings& s) {
  plugin.SetParamValue(EchoTranzPlugin::kDelay, s.delay);
  plugin.SetParamValue(EchoTranzPlugin::kFeedback, s.feedback);
  plugin.SetParamValue(EchoTranzPlugin::kSmoothness, s.smoothness);
  plugin.SetParamValue(EchoTranzPlugin::kMix, s.mix);
}

using EffectTest::Layout;
using EffectTest::Process;

class EchoTranzMatchesModel : public testing::TestWithParam<Layout> {};

TEST_P(EchoTranzMatchesModel, OverNoiseWhileTheDelayGlides) {
  const Layout& c = GetParam();
  // Feedback of 120 and mix of 150 run into their clamps, and a smoothness of 99 leaves the delay
  // almost still for a block.
  const TranzSettings settings[] = {
      {2, 50, 0, 100}, {7.3f, -70, 40, 60}, {0.5f, 90, 80, 30}, {12, 120, 20, 150}, {1, -100, 99, 50},
  };
  const long frames = 4096, block = 512;
  const auto input = EffectTest::WhiteNoise(frames * c.ci, 23);
  auto plugin = MakeEchoTranz(c.rate);
  TranzModel model(c.rate);
  const auto [got, want] = EffectTest::RenderBesideModel<TranzSettings>(*plugin, model, settings,
                                                                        ApplyEchoTranz, input, c, block);
  EffectTest::ExpectSamplesNear(got, want, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Layouts, EchoTranzMatchesModel,
                         testing::ValuesIn(EffectTest::kModelLayouts), EffectTest::LayoutName);

TEST(EchoTranz, OneCallEqualsAnyBlockSize) {
  const auto noise = EffectTest::WhiteNoise(2 * 4096, 5);
  const auto make = [&](long) { return MakeEchoTranz(44100, 3); };
  EXPECT_EQ(EffectTest::FirstBlockSizeThatDiffersFor(make, noise, 2, 2), 0);
}

TEST(EchoTranz, NewInstanceStartsFromTheTableDefaults) {
  // Created directly, since MakeInstance would overwrite the defaults with a preset.
  std::unique_ptr<VQUEXPlugin> plugin(EchoTranzClass().CreatePlugin());
  EXPECT_EQ(plugin->GetParamValue(EchoTranzPlugin::kDelay), 1000.0f);
  EXPECT_EQ(plugin->GetParamValue(EchoTranzPlugin::kFeedback), 62.0f);
  EXPECT_EQ(plugin->GetParamValue(EchoTranzPlugin::kSmoothness), 0.5f);
  EXPECT_EQ(plugin->GetParamValue(EchoTranzPlugin::kMix), 50.0f);
  const auto* tranz = static_cast<const EchoTranzPlugin*>(plugin.get());
  EXPECT_EQ(tranz->CurrentDelay(), 3.0f);
  EXPECT_EQ(tranz->CurrentFeedback(), 0.62f);
  EXPECT_EQ(tranz->CurrentMix(), 0.0f);
}

// A requested delay and the length in frames it must settle on.
struct DelayCase {
  float rate;
  float delayMs;
  float frames;
};

TEST(EchoTranz, DelayIsHeldBetweenThreeFramesAndTheLine) {
  const DelayCase cases[] = {
      {48000, 0, 3.0f}, {48000, 0.05f, 3.0f}, {44100, 1, 44.1f}, {96000, 3000, 262142.5f}, {48000, -5, 3.0f},
  };
  for (const DelayCase& c : cases) {
    auto plugin = MakeEchoTranz(c.rate);
    // No smoothness, so 16 frames are plenty. 0.05 ms at 48 kHz would be 2.4 frames and is raised
    // to 3; 3000 ms at 96 kHz would be 288000 and is cut to the line.
    ApplyEchoTranz(*plugin, {c.delayMs, 0, 0, 50});
    std::vector<float> silence(2 * 16, 0.0f), out(2 * 16, 0.0f);
    Process(*plugin, silence.data(), 2, out.data(), 2, 16);
    EXPECT_FLOAT_EQ(plugin->CurrentDelay(), c.frames) << c.delayMs << " ms at " << c.rate;
  }
}

TEST(EchoTranz, NegativeFeedbackInvertsEveryRepeat) {
  auto plugin = MakeEchoTranz(48000);
  ApplyEchoTranz(*plugin, {1, -50, 0, 100});
  // Let the feedback and the mix settle on their targets.
  const long settle = 4000, d = 48;
  std::vector<float> silence(2 * settle, 0.0f), out(2 * settle, 0.0f);
  Process(*plugin, silence.data(), 2, out.data(), 2, settle);
  std::vector<float> impulse(2 * 256, 0.0f);
  impulse[0] = impulse[1] = 1.0f;
  std::vector<float> echo(2 * 256, 0.0f);
  Process(*plugin, impulse.data(), 2, echo.data(), 2, 256);
  // The first echo keeps its sign, as feedback acts only on what is written back; from then on
  // each pass multiplies by -0.5.
  EXPECT_NEAR(echo[2 * d], 1.0f, 1e-4f);
  EXPECT_NEAR(echo[2 * 2 * d], -0.5f, 1e-4f);
  EXPECT_NEAR(echo[2 * 3 * d], 0.25f, 1e-4f);
  EXPECT_NEAR(echo[2 * 4 * d + 1], -0.125f, 1e-4f);
}

TEST(EchoTranz, FullSmoothnessGlidesWithATimeConstantOfAMillionFrames) {
  auto plugin = MakeEchoTranz(48000);
  ApplyEchoTranz(*plugin, {0, 0, 0, 50});
  std::vector<float> silence(2 * 48000, 0.0f), out(2 * 48000, 0.0f);
  // One frame without smoothness pins the delay at its minimum, a known start for the glide.
  Process(*plugin, silence.data(), 2, out.data(), 2, 1);
  ASSERT_EQ(plugin->CurrentDelay(), 3.0f);
  ApplyEchoTranz(*plugin, {1000, 0, 100, 50});
  Process(*plugin, silence.data(), 2, out.data(), 2, 48000);
  // The gap of 47997 frames closes by a millionth per frame: after 48000 frames 4.7% is covered,
  // so about 2252 is expected. The 1% tolerance leaves room for rounding in the float delay.
  const double expected = 3.0 + 47997.0 * (1.0 - std::exp(-48000.0 / 1e6));
  EXPECT_NEAR(plugin->CurrentDelay(), expected, 0.01 * expected);
}

TEST(EchoTranz, ResetSilencesTheLineAndFadesTheWetSignalIn) {
  auto plugin = MakeEchoTranz(48000, 3);
  const auto noise = EffectTest::WhiteNoise(2 * 2048, 2);
  EffectTest::Render(*plugin, noise, 2, 2, 512);
  const float delay = plugin->CurrentDelay();
  plugin->Reset();
  EXPECT_EQ(plugin->CurrentMix(), 0.0f);
  // Reset keeps the delay where it had glided to, so silence afterwards shows that the line itself
  // was emptied.
  EXPECT_EQ(plugin->CurrentDelay(), delay);
  const std::vector<float> silence(2 * 2048, 0.0f);
  for (float s : EffectTest::Render(*plugin, silence, 2, 2, 512)) {
    ASSERT_EQ(s, 0.0f);
  }
}

}  // namespace
