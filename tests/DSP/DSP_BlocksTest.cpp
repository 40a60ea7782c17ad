/*
 * Checks a delay line, a table wave shaper, a two-band crossover, an oversampler and a look-ahead
 * limiter against levels and sample positions that can be worked out by hand. Most tests feed a
 * constant, an impulse or a sine, let the start-up transient pass, then compare what comes out.
 * The blocks carry state from call to call, so the loops that reuse one stateful instance call
 * Rewind or ClearState before each case. Parameters and internal values are written and read
 * directly as fields, so their scaling is part of what is tested. The real FFT serves only to
 * measure the upsampler's spectrum.
 */
#include "DSP/DSP_Crossover.h"
#include "DSP/DSP_Delay.h"
#include "DSP/DSP_Limiter.h"
#include "DSP/DSP_OverSample.h"
#include "DSP/DSP_WaveShaper.h"
#include "DSP/DSP_rfft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

} // namespace

// With a length of 5 the inputs 1, 2, 3 … come out after five zeros: at i = 5 the output is the
// value written at i = 0, which is i - 4 = 1. The comparison is exact because a delay moves
// samples without doing arithmetic on them.
TEST(Delay, ReturnsEachSampleLengthFramesLater)
{
  DSP_Delay<float> d;
  EXPECT_EQ(d.ProcessFrame(3.0f), 3.0f) << "an unallocated line passes its input";
  d.Allocate(5);
  std::vector<float> out;
  for (int i = 0; i < 12; ++i) {
    out.push_back(d.ProcessFrame(static_cast<float>(i + 1)));
  }
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(out[i], i < 5 ? 0.0f : static_cast<float>(i - 4)) << i;
  }
  // The line still holds inputs 8 to 12 here; if Clear left them in place, the next output would
  // be 8 instead of 0.
  d.Clear();
  EXPECT_EQ(d.ProcessFrame(1.0f), 0.0f);
}

TEST(WaveShaper, ReadsTheTableWithinItsBounds)
{
  std::vector<float> table(2049);
  for (size_t i = 0; i < table.size(); ++i) {
    table[i] = static_cast<float>(i) * 0.5f;
  }
  table[2048] = -1000.0f; // never read
  DSP_WaveShaper<float> shaper;
  EXPECT_EQ(shaper.fScale, 0.0f);
  EXPECT_EQ(shaper.fTable, nullptr);
  // These settings map x to the table position p = (x + 1) · 1023.5, held between 0 and 2046. As
  // table[i] is i / 2, the expected result is simply p / 2. The -1000 in the last entry is a
  // marker: giving it any weight would throw a result far off.
  shaper.fSize = 2048.0f;
  shaper.fScale = 1023.5f;
  shaper.fMaxIndex = 2046.0f;
  shaper.fTable = table.data();

  struct Case {
    float x, want;
  };
  // The NaN case expects the lowest table entry. NaN compares false with every bound, so the clamp
  // has to turn it into a valid position before it becomes an index.
  const Case cases[] = {
      {-1.0f, 0.0f},
      {-5.0f, 0.0f},
      {1.0f, 1023.0f},            // p = 2047 is held to 2046: table[2046]
      {100.0f, 1023.0f},
      {0.0f, 1023.5f * 0.5f},     // p = 1023.5, halfway between 1023 and 1024
      {std::numeric_limits<float>::quiet_NaN(), 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(shaper.ProcessFrame(c.x), c.want) << c.x;
  }
}

TEST(Crossover, BandsArePowerComplementaryAndSplitAtTheCrossover)
{
  DSP_Crossover<float> x;
  x.SetSampleRate(48000.0f);
  x.SetTargetFrequency(2000.0f);
  x.CopyTargetsToCurrent();
  // 0 Hz, the crossover (period 24) and half the sample rate.
  struct Case {
    double cycles;
    int period;
    double lowShare;
  };
  // The second tone is 2000 / 48000 = 1/24 cycles per sample, hence its period of 24. There each
  // band must carry half the input power.
  const Case cases[] = {{0.0, 1, 1.0}, {2000.0 / 48000.0, 24, 0.5}, {0.5, 2, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cycles);
    // Drops the tail of the previous tone, which would otherwise be counted in this case's start.
    x.ClearState();
    double lowPower = 0, highPower = 0, inPower = 0;
    // 4000 samples let the filters settle, then 100 whole periods are summed. Whole periods keep
    // the power ratios independent of the phase shift each band adds.
    for (int i = 0; i < 4000 + 100 * c.period; ++i) {
      // A cosine is needed at the two extremes: at 0 cycles it is a constant 1 and at 0.5 it
      // alternates between 1 and -1, whereas a sine would be practically zero at both and leave no
      // input power to divide by.
      const float in = static_cast<float>(std::cos(2.0 * kPi * c.cycles * i));
      float low, high;
      x.ProcessFrame(1, in, low, high);
      if (i >= 4000) {
        lowPower += low * low;
        highPower += high * high;
        inPower += in * in;
      }
    }
    EXPECT_NEAR((lowPower + highPower) / inPower, 1.0, 1e-3);
    EXPECT_NEAR(lowPower / inPower, c.lowShare, 1e-3);
  }
}

// googletest builds a new fixture object for each test, so os starts fresh every time; within one
// test its state carries on until Rewind.
class OverSampleTest : public testing::Test {
protected:
  DSP_OverSample<float> os;
};

// Checks a gain of one at 0 Hz on each output phase of all four paths. Each call overwrites the
// outputs, so only the last of the 100 frames is compared, when the filters have long been filled
// with the constant.
TEST_F(OverSampleTest, ConstantsSettleToThemselves)
{
  const float c = 0.75f;
  float y[4] = {};
  for (int i = 0; i < 100; ++i) {
    os.ProcessFrameUS4(c, y[0], y[1], y[2], y[3]);
  }
  for (float v : y) {
    EXPECT_NEAR(v, c, 1e-4f);
  }
  float u[2] = {};
  for (int i = 0; i < 100; ++i) {
    os.ProcessFrameUS2(c, u[0], u[1]);
  }
  EXPECT_NEAR(u[0], c, 1e-4f);
  EXPECT_NEAR(u[1], c, 1e-4f);
  float d2 = 0, d4 = 0;
  for (int i = 0; i < 100; ++i) {
    os.ProcessFrameDS2(c, c, d2);
  }
  os.Rewind();
  for (int i = 0; i < 100; ++i) {
    os.ProcessFrameDS4(c, c, c, c, d4);
  }
  EXPECT_NEAR(d2, c, 1e-4f);
  EXPECT_NEAR(d4, c, 1e-4f);
}

// The block paths give, to the bit, what the same frames give one call at a time, across
// runs of every length (longer than the internal run, odd, a single frame) and when the two
// kinds of call alternate on one instance.
TEST(OverSampleBlocks, MatchTheSingleFramePathsBitForBit)
{
  std::vector<float> x(4 * 1500);
  // A fixed seed makes the signal repeatable. The unsigned product wraps modulo 2^32 by
  // definition, and reading the result as a signed number and dividing by 2^31 spreads it over -1
  // to 1.
  uint32_t seed = 12345;
  for (float& v : x) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<float>(static_cast<int32_t>(seed)) * (1.0f / 2147483648.0f);
  }
  // Every fourth pass makes a single-frame call in place of the listed run. As 9 and 4 share no
  // factor, the replaced length changes: 129 is skipped at r = 3 but used at r = 12.
  const int runs[] = {1, 7, 128, 129, 300, 2, 64, 255, 500};
  for (int factor : {2, 4}) {
    for (bool up : {true, false}) {
      SCOPED_TRACE(testing::Message() << factor << (up ? " up" : " down"));
      DSP_OverSample<float> single, block;
      const int frames = 1500;
      // Samples per frame on each side. Decimating by 4 reads four samples and writes one, so
      // frame i starts at x[4 * i] and want[i]; upsampling is the reverse.
      const int inPer = up ? 1 : factor, outPer = up ? factor : 1;
      std::vector<float> want(frames * outPer), got(frames * outPer);
      for (int i = 0; i < frames; ++i) {
        const float* in = x.data() + i * inPer;
        float* y = want.data() + i * outPer;
        if (up && factor == 2) {
          single.ProcessFrameUS2(in[0], y[0], y[1]);
        } else if (up) {
          single.ProcessFrameUS4(in[0], y[0], y[1], y[2], y[3]);
        } else if (factor == 2) {
          single.ProcessFrameDS2(in[0], in[1], y[0]);
        } else {
          single.ProcessFrameDS4(in[0], in[1], in[2], in[3], y[0]);
        }
      }
      int done = 0;
      for (int r = 0; done < frames; ++r) {
        // The last run is cut short so that exactly 1500 frames are produced: at r = 16 the listed
        // 255 becomes 55.
        const int n = std::min(runs[r % 9], frames - done);
        const float* in = x.data() + done * inPer;
        float* y = got.data() + done * outPer;
        if (r % 4 == 3) {
          // A single-frame call between runs takes over the state the runs left.
          if (up && factor == 2) {
            block.ProcessFrameUS2(in[0], y[0], y[1]);
          } else if (up) {
            block.ProcessFrameUS4(in[0], y[0], y[1], y[2], y[3]);
          } else if (factor == 2) {
            block.ProcessFrameDS2(in[0], in[1], y[0]);
          } else {
            block.ProcessFrameDS4(in[0], in[1], in[2], in[3], y[0]);
          }
          done += 1;
          continue;
        }
        if (up && factor == 2) {
          block.ProcessBlockUS2(in, y, n);
        } else if (up) {
          block.ProcessBlockUS4(in, y, n);
        } else if (factor == 2) {
          block.ProcessBlockDS2(in, y, n);
        } else {
          block.ProcessBlockDS4(in, y, n);
        }
        done += n;
      }
      for (size_t i = 0; i < want.size(); ++i) {
        // Comparing bit patterns also tells 0 from -0, which == would not. ASSERT stops at the
        // first difference, because later samples depend on the same state and would fail in bulk.
        ASSERT_EQ(std::bit_cast<uint32_t>(got[i]), std::bit_cast<uint32_t>(want[i])) << i;
      }
    }
  }
}

// After Rewind the first output phase is exactly zero although the input is 1, so that phase
// depends only on what earlier calls left behind. Anything not cleared would show up in it.
TEST_F(OverSampleTest, RewindClearsTheCarriedSample)
{
  float y[4];
  for (int i = 0; i < 50; ++i) {
    os.ProcessFrameUS4(1.0f, y[0], y[1], y[2], y[3]);
  }
  os.Rewind();
  os.ProcessFrameUS4(1.0f, y[0], y[1], y[2], y[3]);
  EXPECT_EQ(y[0], 0.0f);
}

// Sends a unit impulse up and straight back down and finds the frame where it peaks. A path mixed
// with the round trip must be delayed by the same 27 or 33 frames to stay aligned. The 0.5 limit
// makes sure the peak is the main one and not a ripple.
TEST_F(OverSampleTest, RoundTripsDelayBy27And33Frames)
{
  struct Case {
    int factor, delay;
  };
  for (const Case c : {Case{2, 27}, Case{4, 33}}) {
    SCOPED_TRACE(c.factor);
    os.Rewind();
    std::vector<float> out;
    for (int i = 0; i < 80; ++i) {
      const float x = i == 0 ? 1.0f : 0.0f;
      float u[4], y;
      if (c.factor == 2) {
        os.ProcessFrameUS2(x, u[0], u[1]);
        os.ProcessFrameDS2(u[0], u[1], y);
      } else {
        os.ProcessFrameUS4(x, u[0], u[1], u[2], u[3]);
        os.ProcessFrameDS4(u[0], u[1], u[2], u[3], y);
      }
      out.push_back(y);
    }
    const auto peak = std::max_element(out.begin(), out.end());
    EXPECT_EQ(peak - out.begin(), c.delay);
    EXPECT_GT(*peak, 0.5f);
  }
}

TEST_F(OverSampleTest, UpsamplingByFourRejectsTheImages)
{
  // A tone at 1/16 of the input rate, upsampled by 4, analysed over 4096 output samples.
  const long n = 4096;
  std::vector<float> sine(n), cosine(n), up;
  for (long k = 0; k < n; ++k) {
    sine[k] = static_cast<float>(std::sin(2.0 * kPi * k / n));
    cosine[k] = static_cast<float>(std::cos(2.0 * kPi * k / n));
  }
  for (int i = 0; i < 200 + n / 4; ++i) {
    float y[4];
    os.ProcessFrameUS4(static_cast<float>(std::sin(2.0 * kPi * i / 16.0)), y[0], y[1], y[2], y[3]);
    // Skipping 200 frames leaves n / 4 = 1024 frames, or 4096 outputs. They hold exactly 64 cycles
    // of the tone, so it falls on one bin and no window is needed.
    if (i >= 200) {
      up.insert(up.end(), y, y + 4);
    }
  }
  rfft(up.data() - 1, n, sine.data(), cosine.data());
  // The transform overwrites up with its result, the two parts of bin k lying at k and n - k. Bins
  // 0 and n / 2 have one part only: n - 0 would lie past the end and n - n / 2 would count the
  // same value twice.
  auto power = [&](long k) { return k == 0 || k == n / 2 ? up[k] * up[k] : up[k] * up[k] + up[n - k] * up[n - k]; };
  // Bin of the tone: (n / 4) / 16 cycles in the window = 64; images at 512 ± 64, 1024 ± 64.
  const double tone = power(64);
  for (long image : {512 - 64, 512 + 64, 1024 - 64, 1024 + 64, 1536 - 64, 1536 + 64}) {
    EXPECT_LT(10.0 * std::log10(power(image) / tone), -60.0) << image;
  }
}

TEST_F(OverSampleTest, DecimationPassesLowTonesAndRejectsTonesThatWouldAlias)
{
  struct Case {
    int factor;
    double cycles; // per sample of the fast stream
    double minDb, maxDb;
  };
  // The three rejected tones would all fold to 0.2 cycles per output sample, well inside the
  // output band: 0.4 · 2 = 0.8, 0.3 · 4 = 1.2 and 0.45 · 4 = 1.8 are each 0.2 away from a whole
  // number.
  const Case cases[] = {
      {2, 0.05, -0.05, 0.05},
      {2, 0.4, -300.0, -60.0},
      {4, 0.025, -0.05, 0.05},
      {4, 0.3, -300.0, -60.0},
      {4, 0.45, -300.0, -60.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.factor << " at " << c.cycles);
    os.Rewind();
    double power = 0;
    long counted = 0;
    long fast = 0;
    auto next = [&] { return static_cast<float>(std::sin(2.0 * kPi * c.cycles * static_cast<double>(fast++))); };
    for (int i = 0; i < 3000; ++i) {
      float y;
      if (c.factor == 2) {
        // next() advances the tone, so the samples are drawn in separate initialisers, which run
        // left to right. As arguments of one call their order would be unspecified.
        const float x0 = next(), x1 = next();
        os.ProcessFrameDS2(x0, x1, y);
      } else {
        const float x0 = next(), x1 = next(), x2 = next(), x3 = next();
        os.ProcessFrameDS4(x0, x1, x2, x3, y);
      }
      if (i >= 200) {
        power += y * y;
        ++counted;
      }
    }
    // A unit sine has a mean power of 0.5, so a tone passed unchanged reads 0 dB. The floor of
    // 1e-30 gives about -297 dB for silence, which still lies above the -300 lower limit.
    const double db = 10.0 * std::log10(std::max(power / counted, 1e-30) / 0.5);
    EXPECT_GT(db, c.minDb);
    EXPECT_LT(db, c.maxDb);
  }
}

class LimiterTest : public testing::Test {
protected:
  void SetUp() override
  {
    limiter.Initialize(L, 48000.0f);
    // Weights of the new block peak and of the old envelope. They add to one, so a steady peak is
    // the level the envelope settles to.
    limiter.fC1 = 0.1f;
    limiter.fC2 = 0.9f;
  }
  static constexpr int L = 64;
  DSP_Limiter<float> limiter;
};

// Two copies of the window half a block (32 frames) apart add to one, so equal gains blended
// through them give that same gain without ripple.
TEST_F(LimiterTest, WindowPairSumsToOne)
{
  for (int i = 0; i < L; ++i) {
    EXPECT_NEAR(limiter.fWindow[i] + limiter.fWindow[(i + L / 2) % L], 1.0f, 1e-6f) << i;
  }
}

TEST_F(LimiterTest, BelowTheCeilingAConstantComesOutLFramesLate)
{
  limiter.fThreshold = 10.0f;
  limiter.fOutputGain = 1.0f;
  limiter.Rewind();
  for (int i = 0; i < 5 * L; ++i) {
    float y;
    limiter.ProcessFrame(0.3f, y);
    EXPECT_NEAR(y, i < L ? 0.0f : 0.3f, 1e-6f) << i;
  }
  EXPECT_FALSE(limiter.fLimiting);
  EXPECT_NEAR(limiter.CurrentGain(), 1.0f, 1e-6f);
}

TEST_F(LimiterTest, SettledLevelsOfConstantInputs)
{
  struct Case {
    float threshold, outputGain, input, want;
    bool limiting;
  };
  // The ceiling-normalising use: G = 1/T brings peaks above T to 1 and raises quieter
  // blocks by 1/T.
  const Case cases[] = {
      {0.5f, 2.0f, 2.0f, 1.0f, true},
      {0.5f, 2.0f, 0.25f, 0.5f, false},
      {1.0f, 1.0f, -4.0f, -1.0f, true},
      {1.0f, 1.0f, 0.5f, 0.5f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    limiter.fThreshold = c.threshold;
    limiter.fOutputGain = c.outputGain;
    limiter.Rewind();
    float y = 0;
    for (int i = 0; i < 20 * L; ++i) {
      limiter.ProcessFrame(c.input, y);
    }
    EXPECT_NEAR(y, c.want, 1e-5f);
    EXPECT_EQ(limiter.fLimiting, c.limiting);
  }
}

// The input jumps from 0.5 to 4 with no ramp, in blocks 2, 6, 10, 14 and 18. The gain must be down
// to a quarter by the time the first loud frame leaves, 64 frames after it came in, and again
// after each partial release.
TEST_F(LimiterTest, PeakIsCaughtBeforeItLeavesTheLookAhead)
{
  limiter.fThreshold = 1.0f;
  limiter.fOutputGain = 1.0f;
  limiter.Rewind();
  float largest = 0;
  for (int i = 0; i < 20 * L; ++i) {
    const float x = (i / L) % 4 == 2 ? 4.0f : 0.5f;
    float y;
    limiter.ProcessFrame(x, y);
    largest = std::max(largest, std::fabs(y));
  }
  EXPECT_LE(largest, 1.0f + 1e-5f);
}

TEST_F(LimiterTest, AfterALoudPassageTheEnvelopeReleasesByItsWeights)
{
  // Four blocks at 4, then quiet blocks at 0.5: each quiet block end moves stream A's
  // envelope to 0.1 x the new peak + 0.9 x the old envelope, and its gain to T / envelope
  // while the envelope stays above the ceiling.
  limiter.fThreshold = 1.0f;
  limiter.fOutputGain = 1.0f;
  limiter.Rewind();
  float y;
  for (int i = 0; i < 4 * L; ++i) {
    limiter.ProcessFrame(4.0f, y);
  }
  // The envelope follows a rise at once. Smoothed by the same weights from zero, four blocks would
  // reach only 4 · (1 - 0.9^4), about 1.38.
  EXPECT_FLOAT_EQ(limiter.fEnvA, 4.0f);
  double envelope = 4.0;
  for (int block = 0; block < 6; ++block) {
    for (int i = 0; i < L; ++i) {
      limiter.ProcessFrame(0.5f, y);
    }
    // Gives 3.65, 3.335, 3.0515 and so on down to about 2.36 after six blocks. All stay above the
    // ceiling of 1, so the gain is 1 / envelope throughout.
    envelope = 0.1 * 0.5 + 0.9 * envelope;
    EXPECT_NEAR(limiter.fEnvA, envelope, 1e-5) << "quiet block " << block;
    EXPECT_NEAR(limiter.fGainA, 1.0 / envelope, 1e-5) << "quiet block " << block;
  }
}

// The length must come out even and at least 2, since the window pairing needs half a block to be
// a whole number of frames. fOutputGain is not set here, so the final check also relies on its
// initial value being one.
TEST_F(LimiterTest, OddAndTinyBlockLengthsAreMadeUsable)
{
  for (int asked : {0, 1, 7}) {
    DSP_Limiter<float> l;
    l.Initialize(asked, 44100.0f);
    EXPECT_GE(l.fL, 2);
    EXPECT_EQ(l.fL % 2, 0);
    EXPECT_EQ(l.fSampleRate, 44100.0f);
    l.fThreshold = 10.0f;
    float y = 0;
    for (int i = 0; i < 40; ++i) {
      l.ProcessFrame(1.0f, y);
    }
    EXPECT_NEAR(y, 1.0f, 1e-6f) << asked;
  }
}
