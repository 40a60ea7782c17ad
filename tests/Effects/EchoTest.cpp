// The stereo feedback echo: a double-precision model of its block ramps, tap crossfade and
// line, and the behaviour at its edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Effects/Echo.h"
#include "Effects/EffectTestSupport.h"

namespace {

// Checks the echo against EchoModel over changing settings, then pins single properties with
// impulses and constants whose output can be worked out by hand. The model reads its line at the
// previous and the new delay, crossfades between the two, mixes the result with the input, and
// writes input plus feedback back. Mix and crossfade run over exactly one block, so the output
// depends on the block size and both sides must be given the same cuts. Tests that expect exact
// samples first run a block that lets those ramps end.
struct EchoSettings {
  float mix;
  float delay;
  float feedback;
};

// The echo written out plainly in double precision; only the target delay is a float
// count of frames, as the effect keeps it.
class EchoModel {
 public:
  EchoModel(double sampleRate, size_t frames) : fRate(sampleRate), fLine(2 * frames) {}

  void Block(const EchoSettings& s, const float* in, int ci, float* out, int co, long n) {
    // The ramp steps below divide by n.
    if (n == 0) {
      return;
    }
    const double targetMix = std::clamp<double>(s.mix, 0.0, 100.0) * 0.01;
    const double feedback = std::clamp<double>(s.feedback, 0.0, 100.0) * 0.01;
    // The extra frame keeps the target at 1 or more: 10 ms at 48 kHz gives 481.
    const float dt = std::clamp(s.delay, 0.0f, 4000.0f) * (static_cast<float>(fRate) / 1000.0f) + 1.0f;
    // In mono output both channels add into one sample. The wet part is halved for that but the
    // dry part is not, so a mono input comes through twice.
    const double wetScale = co == 1 ? 0.5 : 1.0;
    const long iT = static_cast<long>(dt);
    const double fT = dt - static_cast<float>(iT);
    const long iC = static_cast<long>(fDelay);
    const double fC = fDelay - iC;
    double wet = fMix, dry = 1.0 - fMix;
    const double wetStep = (targetMix - fMix) / n, dryStep = ((1.0 - targetMix) - (1.0 - fMix)) / n;
    double position = 0.0;
    for (long k = 0; k < n; ++k) {
      // Stepping before use gives frame k a ramp share of (k + 1) / n, so the last frame sits on
      // the target. The crossfade steps after use and starts wholly on the old tap.
      wet += wetStep;
      dry += dryStep;
      double d[2];
      for (int c = 0; c < 2; ++c) {
        const double x = in[k * ci + (ci == 2 ? c : 0)];
        // Both taps are read before this frame is written, so fW still marks the previous frame. A
        // delay of 1 therefore returns the input two frames later.
        const double dT = Tap(iT, fT, c), dC = Tap(iC, fC, c);
        d[c] = dC + position * (dT - dC);
        out[k * co + (co == 2 ? c : 0)] += static_cast<float>(wetScale * d[c] * wet + x * dry);
      }
      fW += 2;
      for (int c = 0; c < 2; ++c) {
        fLine[Index(fW) + c] = in[k * ci + (ci == 2 ? c : 0)] + feedback * d[c];
      }
      position += 1.0 / n;
    }
    // The next block's ramp and crossfade start from these.
    fMix = wet;
    fDelay = dt;
  }

 private:
  size_t Index(long w) const { return static_cast<size_t>(w) % fLine.size(); }
  // Interpolates linearly between the frames i and i + 1 back from the newest; f is the share of
  // the older one.
  double Tap(long i, double f, int c) const {
    return (1.0 - f) * fLine[Index(fW - 2 * i) + c] + f * fLine[Index(fW - 2 * i - 2) + c];
  }

  double fRate;
  std::vector<double> fLine;
  // Starting far above zero keeps fW - 2 * i positive, which the unsigned cast in Index relies on.
  // The value needs a 64-bit long, and is even so that a pair starts on its left sample.
  long fW = 1L << 40;
  double fDelay = 0.0;
  double fMix = 0.0;
};

std::unique_ptr<EchoPlugin> MakeEcho(float rate, const EchoSettings& s, long maxFrames = 512) {
  static const EchoPluginClass pluginClass;
  auto plugin = std::unique_ptr<EchoPlugin>(static_cast<EchoPlugin*>(
      EffectTest::MakeInstance(pluginClass, rate, maxFrames).release()));
  plugin->SetParamValue(EchoPlugin::kMix, s.mix);
  plugin->SetParamValue(EchoPlugin::kDelay, s.delay);
  plugin->SetParamValue(EchoPlugin::kFeedback, s.feedback);
  return plugin;
}

void ApplyEcho(EchoPlugin& plugin, const EchoSettings& s) {
  plugin.SetParamValue(EchoPlugin::kMix, s.mix);
  plugin.SetParamValue(EchoPlugin::kDelay, s.delay);
  plugin.SetParamValue(EchoPlugin::kFeedback, s.feedback);
}

using EffectTest::Process;

struct EchoModelCase {
  const char* name;
  float rate;
  int ci;
  int co;
  long block;
};

class EchoMatchesModel : public testing::TestWithParam<EchoModelCase> {};

// Settings change between blocks (mix, fractional delays, feedback beyond its range) so
// that every ramp and the crossfade are exercised.
TEST_P(EchoMatchesModel, OverNoiseWithChangingSettings) {
  const EchoModelCase& c = GetParam();
  const EchoSettings settings[] = {
      {50, 2.3f, 50}, {80, 2.3f, 50}, {80, 7.77f, 90}, {20, 1.01f, 120},
      {100, 0.0f, -50}, {0, 5.5f, 30}, {65, 10.3f, 75}, {65, 10.3f, 75},
  };
  const long frames = 4096;
  const auto input = EffectTest::WhiteNoise(frames * c.ci, 17);
  auto plugin = MakeEcho(c.rate, settings[0]);
  EchoModel model(c.rate, plugin->LineFrames());
  std::vector<float> got(frames * c.co, 0.0f), want(frames * c.co, 0.0f);
  long block = 0;
  for (long start = 0; start < frames; start += c.block, ++block) {
    // Blocks of 333 and 100 do not divide 4096, so the last one is shorter (100 and 96 frames) and
    // its ramps are steeper.
    const long n = std::min(c.block, frames - start);
    const EchoSettings& s = settings[block % std::size(settings)];
    ApplyEcho(*plugin, s);
    Process(*plugin, &input[start * c.ci], c.ci, &got[start * c.co], c.co, n);
    model.Block(s, &input[start * c.ci], c.ci, &want[start * c.co], c.co, n);
  }
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_NEAR(got[i], want[i], 1e-5) << "sample " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, EchoMatchesModel,
    testing::Values(EchoModelCase{"Stereo48k", 48000, 2, 2, 512}, EchoModelCase{"MonoIn44k", 44100, 1, 2, 333},
                    EchoModelCase{"MonoOut96k", 96000, 2, 1, 256}, EchoModelCase{"Mono48k", 48000, 1, 1, 100}),
    [](const testing::TestParamInfo<EchoModelCase>& info) { return info.param.name; });

// Runs a first block of silence so that the ramps settle, then returns the output of the
// second block for the given input.
std::vector<float> SecondBlock(EchoPlugin& plugin, const std::vector<float>& in, int ci, int co) {
  const long n = static_cast<long>(in.size()) / ci;
  std::vector<float> silence(in.size(), 0.0f), out(n * co, 0.0f);
  Process(plugin, silence.data(), ci, out.data(), co, n);
  // Processing adds to the buffer, so it has to be zero before the block under test.
  std::fill(out.begin(), out.end(), 0.0f);
  Process(plugin, in.data(), ci, out.data(), co, n);
  return out;
}

TEST(Echo, ZeroDelayEchoesTwoFramesAfterTheInput) {
  // At 0 ms the delay is one whole frame and the mix is all wet, so no interpolation or dry signal
  // blurs the exact comparison.
  auto plugin = MakeEcho(48000, {100, 0, 0});
  std::vector<float> impulse(2 * 64, 0.0f);
  impulse[2 * 10] = 1.0f;
  impulse[2 * 10 + 1] = -1.0f;
  const auto out = SecondBlock(*plugin, impulse, 2, 2);
  for (long k = 0; k < 64; ++k) {
    EXPECT_EQ(out[2 * k], k == 12 ? 1.0f : 0.0f) << k;
    EXPECT_EQ(out[2 * k + 1], k == 12 ? -1.0f : 0.0f) << k;
  }
}

TEST(Echo, DelayInFramesIsTheSettingPlusOneReadBeforeTheWrite) {
  // 10 ms at 48 kHz: the tap sits 481 frames back, read before this frame is written.
  auto plugin = MakeEcho(48000, {100, 10, 0}, 1024);
  std::vector<float> impulse(2 * 1024, 0.0f);
  impulse[0] = impulse[1] = 1.0f;
  const auto out = SecondBlock(*plugin, impulse, 2, 2);
  for (long k = 0; k < 1024; ++k) {
    ASSERT_EQ(out[2 * k], k == 482 ? 1.0f : 0.0f) << k;
  }
}

TEST(Echo, FirstBlockFadesTheWetSignalInAndGlidesTheDelayFromZero) {
  auto plugin = MakeEcho(48000, {100, 1000, 0});
  EXPECT_EQ(plugin->CurrentMix(), 0.0f);
  EXPECT_EQ(plugin->CurrentDelay(), 0.0f);
  const long n = 256;
  std::vector<float> ones(2 * n, 1.0f), out(2 * n, 0.0f);
  Process(*plugin, ones.data(), 2, out.data(), 2, n);
  // The wet gain rises from 0 to 1 as the dry one falls. The tap fades from 0 frames (the
  // frame written just before) to 48001 frames (still silent), so from the second frame on
  // the wet part is the previous input, 1, weighted by 1 - k/n.
  for (long k = 0; k < n; ++k) {
    // At k = 128 the wet gain is 129/256 and the tap 0.5, which gives 0.252 wet plus 0.496 dry,
    // 0.748 in all.
    const double wet = (k + 1.0) / n;
    const double tap = k == 0 ? 0.0 : 1.0 - static_cast<double>(k) / n;
    ASSERT_NEAR(out[2 * k], wet * tap + (1.0 - wet), 1e-6) << k;
  }
  EXPECT_EQ(plugin->CurrentMix(), 1.0f);
  EXPECT_EQ(plugin->CurrentDelay(), 48001.0f);
}

TEST(Echo, ResetSilencesTheLineAndFadesOnlyTheWetSignalIn) {
  // With full feedback and a delay of 49 frames, noise left in the line would keep returning
  // within the 512 frames checked below.
  auto plugin = MakeEcho(48000, {100, 1, 100});
  const auto noise = EffectTest::WhiteNoise(2 * 512, 3);
  std::vector<float> out(2 * 512, 0.0f);
  Process(*plugin, noise.data(), 2, out.data(), 2, 512);
  const float delay = plugin->CurrentDelay();
  plugin->Reset();
  EXPECT_EQ(plugin->CurrentMix(), 0.0f);
  EXPECT_EQ(plugin->CurrentDelay(), delay);
  std::vector<float> silence(2 * 512, 0.0f);
  std::fill(out.begin(), out.end(), 0.0f);
  Process(*plugin, silence.data(), 2, out.data(), 2, 512);
  for (float s : out) {
    ASSERT_EQ(s, 0.0f);
  }
}

TEST(Echo, NegativeFeedbackActsAsNone) {
  auto negative = MakeEcho(44100, {50, 3, -50});
  auto none = MakeEcho(44100, {50, 3, 0});
  const auto noise = EffectTest::WhiteNoise(2 * 4096, 8);
  // The clamp turns -50 into 0, so the two runs must agree in every bit, not just closely.
  EXPECT_EQ(EffectTest::Render(*negative, noise, 2, 2, 512), EffectTest::Render(*none, noise, 2, 2, 512));
}

TEST(Echo, MonoInAndOutAddsTheDrySignalOncePerChannel) {
  auto plugin = MakeEcho(48000, {0, 20, 0});
  const auto noise = EffectTest::WhiteNoise(128, 4);
  const auto out = SecondBlock(*plugin, noise, 1, 1);
  for (size_t k = 0; k < noise.size(); ++k) {
    ASSERT_EQ(out[k], 2.0f * noise[k]);
  }
}

TEST(Echo, MonoOutputAveragesTheWetChannels) {
  auto plugin = MakeEcho(48000, {100, 0, 0});
  std::vector<float> impulse(2 * 32, 0.0f);
  impulse[2 * 4] = 1.0f;
  impulse[2 * 4 + 1] = 0.5f;
  const auto out = SecondBlock(*plugin, impulse, 2, 1);
  // The impulse at frame 4 returns at frame 6 as half of each channel: 0.5 + 0.25.
  EXPECT_EQ(out[6], 0.75f);
}

TEST(Echo, LongestDelayFitsTheLineAtHighRates) {
  // 4000 ms at 96 kHz is 384001 frames, more than the 262144 of a line sized for 48 kHz.
  auto plugin = MakeEcho(96000, {100, 4000, 0}, 4096);
  // The tap reads 384001 and 384002 frames back; counting the newest frame as 0, that spans
  // 384003.
  ASSERT_GE(plugin->LineFrames(), 384003u);
  const long total = 400000;
  std::vector<float> input(2 * total, 0.0f);
  // Frame 4096 opens the second block, when the ramps have ended.
  input[2 * 4096] = 1.0f;
  const auto out = EffectTest::Render(*plugin, input, 2, 2, 4096);
  for (long k = 4096; k < total; ++k) {
    ASSERT_EQ(out[2 * k], k == 4096 + 384002 ? 1.0f : 0.0f) << k;
  }
}

TEST(Echo, FullFeedbackOfAFullScaleSignalStaysFinite) {
  // The loop is two frames long and loses nothing, so levels pile up: about 24000 passes of
  // samples up to 1 stay far within float range.
  auto plugin = MakeEcho(48000, {100, 0, 100});
  const auto noise = EffectTest::WhiteNoise(2 * 48000, 6, 1.0f);
  EXPECT_TRUE(EffectTest::AllFinite(EffectTest::Render(*plugin, noise, 2, 2, 512)));
}

TEST(Echo, LineBitCountFollowsTheCapacityRequest) {
  // The bits count single samples, two per frame: 192000 frames need 384000, and the next power of
  // two is 2^19 = 524288. 65536 frames fill 2^17 exactly, and one more doubles the line.
  EXPECT_EQ(StereoDelayLine::BitCountFor(192000), 19);
  EXPECT_EQ(StereoDelayLine::BitCountFor(65536), 17);
  EXPECT_EQ(StereoDelayLine::BitCountFor(65537), 18);
  const StereoDelayLine line(192000);
  EXPECT_EQ(line.fMask, 524287u);
  // Clearing the lowest bit makes a masked index land on the left sample of a pair.
  EXPECT_EQ(line.fPairMask, 524286u);
  EXPECT_EQ(line.Frames(), 262144u);
}

}  // namespace
