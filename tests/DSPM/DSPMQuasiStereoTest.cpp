/*
 * Checks the stereo widener, which delays and high-passes the sum of the channels and adds the
 * result to left and right with opposite signs. That structure gives the main rules tested: the
 * mono sum is kept, a signal without a sum passes untouched, and the effect vanishes at zero
 * amount. Amount and delay are public fields set before feeding audio. The line keeps its contents
 * between calls, so most tests start with a new instance.
 */
#include "DSP/DSPM/DSPMQuasiStereo.h"
#include "DSPM/DSPMTestSignals.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace dspmtest;

namespace {

constexpr float kQuasiStereoRate = 44100.0f;

std::vector<float> Feed(DSPMQuasiStereo& q, const std::vector<float>& x, int block = 256)
{
  std::vector<float> y(x.size());
  const int frames = static_cast<int>(x.size() / 2);
  for (int at = 0; at < frames; at += block) {
    q.ProcessStereo(x.data() + 2 * at, y.data() + 2 * at, std::min(block, frames - at));
  }
  return y;
}

} // namespace

TEST(DSPMQuasiStereo, SideOnlySignalPassesUnchanged)
{
  auto q = std::make_unique<DSPMQuasiStereo>(kQuasiStereoRate);
  q->fAmount = 100.0f;
  std::vector<float> l = Noise(10000, 1);
  std::vector<float> r(l.size());
  for (size_t i = 0; i < l.size(); ++i) {
    // The channels cancel, so nothing enters the delay and the output must equal the input
    // exactly.
    r[i] = -l[i];
  }
  const std::vector<float> x = Interleave(l, r);
  EXPECT_EQ(Feed(*q, x), x);
}

TEST(DSPMQuasiStereo, ZeroAmountPassesTheInputAndAnyAmountKeepsTheMonoSum)
{
  // Zero and negative amounts must be bit-exact bypasses. Above that, including 250, the added
  // parts cancel in the sum up to float rounding.
  for (float amount : {0.0f, -20.0f, 35.0f, 100.0f, 250.0f}) {
    auto q = std::make_unique<DSPMQuasiStereo>(kQuasiStereoRate);
    q->fAmount = amount;
    const std::vector<float> x = Interleave(Noise(8000, 2), Noise(8000, 3));
    const std::vector<float> y = Feed(*q, x);
    if (amount <= 0.0f) {
      EXPECT_EQ(y, x);
    }
    for (size_t i = 0; i < y.size(); i += 2) {
      ASSERT_NEAR(y[i] + y[i + 1], x[i] + x[i + 1], 1e-5f) << "amount " << amount << " frame " << i / 2;
    }
  }
}

TEST(DSPMQuasiStereo, ImpulseReturnsDelayedWithOppositeSigns)
{
  auto q = std::make_unique<DSPMQuasiStereo>(kQuasiStereoRate);
  std::vector<float> x(2 * 2000, 0.0f);
  x[2 * 100] = x[2 * 100 + 1] = 1.0f;
  const std::vector<float> y = Feed(*q, x);
  const std::vector<float> l = Channel(y, 0);
  const std::vector<float> r = Channel(y, 1);
  size_t peak = 0;
  // Starts after the direct impulse at frame 100. The test on peak <= 100 lets frame 101 replace
  // the initial index, so the direct sound cannot win.
  for (size_t i = 101; i < l.size(); ++i) {
    peak = std::fabs(l[i]) > std::fabs(l[peak]) || peak <= 100 ? i : peak;
  }
  EXPECT_NEAR(static_cast<double>(peak), 100.0 + 884.0, 1.0);
  EXPECT_GT(l[peak], 0.2f);
  for (size_t i = 101; i < l.size(); ++i) {
    ASSERT_FLOAT_EQ(r[i], -l[i]) << i;
  }
  // 10 ms at 44100 Hz: D = 0.01 * 44100 / 2048 * 4092, whole part i, fraction f. The impulse
  // is first read i + 3 frames after it was written, with weight 1 - f; the high-pass passes
  // it at 2 alpha (computed here in double, the module in float) and the default amount of
  // 50 % halves that.
  const float d = 0.01f * kQuasiStereoRate / 2048.0f * 4092.0f;
  const size_t whole = static_cast<size_t>(d);
  const double f = d - static_cast<double>(whole);
  const double w = 2.0 * M_PI * 0.00022675;
  const double beta = 0.5 * (1.0 - std::sin(w) / std::sqrt(2.0)) / (1.0 + std::sin(w) / std::sqrt(2.0));
  const double alpha = (0.5 + beta + (0.5 + beta) * std::cos(w)) * 0.25;
  ASSERT_EQ(whole, 881u);
  EXPECT_EQ(MaxAbs(l, 101, 100 + whole + 3), 0.0);
  EXPECT_NEAR(l[100 + whole + 3], 0.5 * 2.0 * alpha * (1.0 - f), 1e-4);
}

TEST(DSPMQuasiStereo, LongDelaysAreHeldAtTheLineLength)
{
  // The first delay is the limit itself: 2048 frames map to D = 4092, plus 3 gives an echo at
  // 4095. The two longer ones must land in the same place and not wrap round the line.
  for (float delayMs : {2048.0f * 1000.0f / kQuasiStereoRate, 500.0f, 1e9f}) {
    auto q = std::make_unique<DSPMQuasiStereo>(kQuasiStereoRate);
    q->fDelay = delayMs;
    std::vector<float> x(2 * 6000, 0.0f);
    x[0] = x[1] = 1.0f;
    const std::vector<float> l = Channel(Feed(*q, x), 0);
    EXPECT_EQ(MaxAbs(l, 1, 4095), 0.0) << delayMs;
    EXPECT_GT(MaxAbs(l, 4095, 4097), 0.3) << delayMs;
  }
}

TEST(DSPMQuasiStereo, ConstantSideDecaysAndSilenceStaysSilent)
{
  auto q = std::make_unique<DSPMQuasiStereo>(kQuasiStereoRate);
  q->fAmount = 100.0f;
  const std::vector<float> x(2 * 441000, 0.5f);
  const std::vector<float> y = Feed(*q, x, 512);
  // The high-pass blocks the constant, so after ten seconds the added part has faded and the left
  // channel is back at its input value.
  EXPECT_NEAR(y[y.size() - 2], 0.5f, 1e-4f);
  std::vector<float> silence(2 * 441000, 0.0f);
  // The same instance goes on without a reset, so its leftover state has to fall to exact zero,
  // with no subnormals on the way.
  const std::vector<float> s = Feed(*q, silence, 512);
  EXPECT_TRUE(AllFiniteAndNormal(s));
  EXPECT_EQ(MaxAbs(s, s.size() - 1024), 0.0);
}
