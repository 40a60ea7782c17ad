// The flanger against a double-precision model of its sweep, and its identities.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "Effects/EffectTestSupport.h"
#include "Effects/Flanger.h"

namespace {

using EffectTest::MakeWithValues;
using EffectTest::Render;

// Rate (Hz), Feedback (%), Depth (ms), Mix (%).
struct FlangerValues {
  double rate, feedback, depth, mix;
};

// The flanger as its formulas read, stereo in and out: the line, the feedback and the
// output in double precision; the control path (oscillator, glides and the delay in
// frames) in single precision as the effect keeps it, since a delay of up to 2047 frames
// carries a rounding of up to 1e-4 frames, which noise turns into errors above 1e-5.
class FlangerModel {
 public:
  FlangerModel(const FlangerValues& v, double rate) {
    fFeedbackTarget = std::clamp(v.feedback / 100.0, -0.99, 0.99);
    const float depth = static_cast<float>(v.depth), sr = static_cast<float>(rate);
    fDepthTarget = std::clamp(depth * sr * 4.882813e-07f, 0.0f, 1.0f) * 2044.0f;
    fMixTarget = std::clamp(v.mix / 100.0, 0.0, 1.0);
    fStep = static_cast<float>(v.rate) * 2.0f * std::numbers::pi_v<float> / sr;
  }

  std::vector<double> Run(const std::vector<float>& in) {
    std::vector<double> out(in.size());
    for (size_t frame = 0; frame < in.size() / 2; ++frame) {
      const float d = fDepth * (0.5f * fC + 0.5f) + 3.0f;
      const long i = static_cast<long>(d);
      const double f = d - static_cast<float>(i);
      for (int ch = 0; ch < 2; ++ch) {
        const double y = (1.0 - f) * Back(i, ch) + f * Back(i + 1, ch);
        const double x = in[2 * frame + ch];
        fLine[(2 * fWrite) + ch] = x + fFeedback * y;
        out[2 * frame + ch] = (1.0 - fMix) * x + fMix * y;
      }
      fWrite = (fWrite + 1) % 2048;
      const float c = fC;
      fC = std::clamp(c + fStep * fS, -1.0f, 1.0f);
      fS = std::clamp(fS - fStep * c, -1.0f, 1.0f);
      fFeedback = 0.01f * fFeedbackTarget + 0.99f * fFeedback;
      fDepth = 0.01f * fDepthTarget + 0.99f * fDepth;
      fMix = 0.01f * fMixTarget + 0.99f * fMix;
    }
    return out;
  }

 private:
  double Back(long frames, int ch) const { return fLine[2 * ((fWrite - frames + 4096) % 2048) + ch]; }

  std::vector<double> fLine = std::vector<double>(4096, 0.0);
  long fWrite = 0;
  float fC = 1.0f, fS = 0.0f, fFeedback = 0.0f, fDepth = 0.0f, fMix = 0.0f;
  float fFeedbackTarget, fDepthTarget, fMixTarget, fStep;
};

std::vector<float> ValuesOf(const FlangerValues& v) {
  return {static_cast<float>(v.rate), static_cast<float>(v.feedback),
          static_cast<float>(v.depth), static_cast<float>(v.mix)};
}

class FlangerTest : public testing::Test {
 protected:
  FlangerPluginClass fClass;
};

TEST_F(FlangerTest, MatchesTheDoublePrecisionModelOverNoise) {
  const FlangerValues cases[] = {
      {0.2, 62, 3, 100},   {5, 60, 25, 50},   {14, -80, 0.275, 50},
      {7, 0, 5, 70},       {-3, 30, 12, 55},  {0.125, 65, 50, 100},
  };
  const auto noise = EffectTest::WhiteNoise(4096 * 2, 21);
  for (float rate : {44100.0f, 48000.0f}) {
    for (const FlangerValues& v : cases) {
      auto plugin = MakeWithValues(fClass, rate, ValuesOf(v));
      const auto out = Render(*plugin, noise, 2, 2, 512);
      FlangerModel model({v.rate, static_cast<float>(v.feedback), static_cast<float>(v.depth),
                          static_cast<float>(v.mix)},
                         rate);
      EXPECT_LT(EffectTest::MaxError(out, model.Run(noise)), 1e-5)
          << "rate " << v.rate << " feedback " << v.feedback << " depth " << v.depth << " at "
          << rate;
    }
  }
}

TEST_F(FlangerTest, OutputDoesNotDependOnTheBlockSize) {
  const auto noise = EffectTest::WhiteNoise(4096 * 2, 4);
  EXPECT_EQ(EffectTest::FirstBlockSizeThatDiffers(fClass, 48000.0f, {3, 62, 8, 60}, noise, 2), 0);
}

TEST_F(FlangerTest, MixZeroPassesTheInputExactlyInEveryLayout) {
  const int layouts[][2] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}};
  for (const auto& layout : layouts) {
    auto plugin = MakeWithValues(fClass, 44100.0f, {5, 90, 20, 0});
    const auto noise = EffectTest::WhiteNoise(2048 * layout[0], 8);
    const auto out = Render(*plugin, noise, layout[0], layout[1], 256);
    for (size_t frame = 0; frame < 2048; ++frame) {
      const float left = noise[frame * layout[0]];
      const float right = noise[frame * layout[0] + layout[0] - 1];
      if (layout[1] == 2) {
        ASSERT_EQ(out[2 * frame], left);
        ASSERT_EQ(out[2 * frame + 1], right);
      } else {
        ASSERT_EQ(out[frame], 0.5f * left + 0.5f * right);
      }
    }
  }
}

// With Rate 0 the oscillator of a new instance stays at its peak, so the delay settles at
// the sweep depth plus 3 frames, read by linear interpolation (the impulse lands on two
// neighbouring frames whose centre is the delay); at the cap it is 2047 frames. The glide
// runs in single precision, so it settles within about an ulp / 0.01 of its target: up to
// about 0.02 frames at the cap.
TEST_F(FlangerTest, RateZeroDelaysAnImpulseByTheDepthPlusThreeFrames) {
  struct Case {
    float rate;
    float depthMs;
  };
  for (const Case& c : {Case{48000.0f, 2.0f}, Case{44100.0f, 7.3f}, Case{48000.0f, 50.0f}}) {
    const double sweep = std::min(c.depthMs * c.rate * 4.882813e-07f, 1.0f) * 2044.0;
    const double delay = sweep + 3.0;
    constexpr long kSettle = 6000;
    std::vector<float> in(2 * (kSettle + 2100), 0.0f);
    in[2 * kSettle] = in[2 * kSettle + 1] = 1.0f;
    auto plugin = MakeWithValues(fClass, c.rate, {0, 0, c.depthMs, 100});
    const auto out = Render(*plugin, in, 2, 2, 512);
    SCOPED_TRACE(c.depthMs);
    double sum = 0.0, moment = 0.0, outside = 0.0;
    for (long i = 0; i < 2100; ++i) {
      const double y = out[2 * (kSettle + i)];
      ASSERT_EQ(y, out[2 * (kSettle + i) + 1]);
      sum += y;
      moment += i * y;
      if (std::fabs(i - delay) >= 1.02) {
        outside = std::max(outside, std::fabs(y));
      }
    }
    EXPECT_NEAR(sum, 1.0, 1e-5);
    EXPECT_NEAR(moment / sum, delay, 0.02);
    EXPECT_LT(outside, 1e-5);
  }
}

TEST_F(FlangerTest, FeedbackBeyondTheRangeActsAsItsEnd) {
  const auto noise = EffectTest::WhiteNoise(4096 * 2, 12);
  for (float sign : {1.0f, -1.0f}) {
    auto beyond = MakeWithValues(fClass, 48000.0f, {2, sign * 150, 4, 80});
    auto atEnd = MakeWithValues(fClass, 48000.0f, {2, sign * 100, 4, 80});
    EXPECT_EQ(Render(*beyond, noise, 2, 2, 512), Render(*atEnd, noise, 2, 2, 512));
  }
}

// At full feedback the loop would integrate a DC input without end; it stays below the
// DC gain of the held loop (1 / (1 - 0.99)) for ten seconds.
TEST_F(FlangerTest, FullFeedbackStaysBoundedOnDcForTenSeconds) {
  for (float feedback : {100.0f, -100.0f}) {
    auto plugin = MakeWithValues(fClass, 48000.0f, {0.5f, feedback, 1, 100}, 4800);
    std::vector<float> in(2 * 4800, 0.5f);
    double peak = 0.0;
    for (int block = 0; block < 100; ++block) {
      for (float s : Render(*plugin, in, 2, 2, 4800)) {
        ASSERT_TRUE(std::isfinite(s));
        peak = std::max(peak, std::fabs(static_cast<double>(s)));
      }
    }
    EXPECT_LT(peak, 0.5 * 100.0 + 1e-3) << feedback;
  }
}

TEST_F(FlangerTest, FollowsTheChannelRule) {
  EXPECT_EQ(EffectTest::FirstLayoutBreakingTheChannelRule(fClass, 48000.0f, {5, 60, 25, 50}), "");
}

}  // namespace
