/*
 * Checks two stereo effects, DSPMBassMax and DSPMExciter, first through their curve tables and
 * then through the sound they give. The table tests compare chosen entries, extremes and symmetry.
 * The sound tests set the public fields, push interleaved tones, noise, impulses or silence
 * through ProcessStereo by way of FeedStereo, and measure latency, harmonics or level on the
 * result. Both effects keep state from call to call, so a test makes a new object for each
 * independent run and reuses one only to hear what remains after earlier input.
 */
#include "DSP/DSPM/DSPMBassMax.h"
#include "DSP/DSPM/DSPMExciter.h"
#include "DSPM/DSPMTestSignals.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

using namespace dspmtest;

namespace {

// Signals, effects and tone measurements must share this rate, or a measurement would look at the
// wrong frequency.
constexpr float kRate = 48000.0f;

// Runs interleaved stereo through m in calls of at most block frames and returns output of the
// same length. Positions count frames, hence the factor 2 on the pointers. The last call takes
// what is left: 20000 frames in blocks of 333 end with a call of 20. The state of m carries on
// into a later feed.
template <typename M>
std::vector<float> FeedStereo(M& m, const std::vector<float>& x, int block = 512)
{
  std::vector<float> y(x.size());
  const int frames = static_cast<int>(x.size() / 2);
  for (int at = 0; at < frames; at += block) {
    m.ProcessStereo(x.data() + 2 * at, y.data() + 2 * at, std::min(block, frames - at));
  }
  return y;
}

struct Entry {
  int index;
  float value;
};

// Gives the first index of the largest entry, since an equal later one does not replace it. At
// least one entry is needed for the result to mean anything.
size_t ArgMax(const float* t, size_t n)
{
  size_t best = 0;
  for (size_t i = 1; i < n; ++i) {
    best = t[i] > t[best] ? i : best;
  }
  return best;
}

// Like ArgMax, the first of equal entries wins.
size_t ArgMin(const float* t, size_t n)
{
  size_t best = 0;
  for (size_t i = 1; i < n; ++i) {
    best = t[i] < t[best] ? i : best;
  }
  return best;
}

// Returns the size of x when no sample exceeds the level, so a silent signal cannot be mistaken
// for one that starts at 0.
size_t FirstAbove(const std::vector<float>& x, double level)
{
  for (size_t i = 0; i < x.size(); ++i) {
    if (std::fabs(x[i]) > level) {
      return i;
    }
  }
  return x.size();
}

} // namespace

TEST(DSPMBassMaxCurves, PassThroughTheirTellingEntriesWithTheirExtremes)
{
  auto bass = std::make_unique<DSPMBassMax>(kRate);
  const float* first = bass->FirstCurve();
  const float* second = bass->SecondCurve();
  // The tables have 2049 entries, and in both curves the last one repeats entry 2047. The searches
  // for extremes below cover only the first 2048.
  const Entry firstEntries[] = {{0, -0.309231f},     {256, -0.41129f},   {512, -0.301188f}, {761, -0.419353f},
                                {1023, -0.00152878f}, {1024, 0.00152878f}, {1280, 0.787729f}, {1475, 0.994688f},
                                {1536, 0.982087f},   {1792, 0.932952f},  {2047, 0.974786f}, {2048, 0.974786f}};
  const Entry secondEntries[] = {{0, -0.963393f},    {16, -0.983943f},   {512, -0.842492f}, {1023, -0.00210135f},
                                 {1024, 0.00210135f}, {1536, 0.842828f}, {2031, 0.983943f}, {2047, 0.963393f},
                                 {2048, 0.963393f}};
  for (const Entry& e : firstEntries) {
    EXPECT_FLOAT_EQ(first[e.index], e.value) << "first curve entry " << e.index;
  }
  for (const Entry& e : secondEntries) {
    EXPECT_FLOAT_EQ(second[e.index], e.value) << "second curve entry " << e.index;
  }
  EXPECT_EQ(ArgMin(first, 2048), 761u);
  EXPECT_EQ(ArgMax(first, 2048), 1475u);
  EXPECT_EQ(ArgMin(second, 2048), 16u);
  EXPECT_EQ(ArgMax(second, 2048), 2031u);
  // The centre of symmetry lies between entries 1023 and 1024, so entry i pairs with 2047 − i:
  // entry 16 is −0.983943 and entry 2031 is 0.983943. A curve that is odd in this way makes only
  // odd harmonics.
  for (int i = 0; i < 2048; ++i) {
    ASSERT_EQ(second[i], -second[2047 - i]) << i;
  }
  // Rising through the centre: harmonics come from the shape, not from a flat spot.
  for (int i = 761; i < 1475; ++i) {
    ASSERT_LE(first[i], first[i + 1]) << i;
  }
  for (int i = 16; i < 2031; ++i) {
    ASSERT_LE(second[i], second[i + 1]) << i;
  }
}

TEST(DSPMBassMaxCurves, EachFillFunctionWritesOnlyItsRange)
{
  using Fill = void (*)(float*, float*);
  // The bounds are inclusive, and a range from 0 to −1 is empty, meaning that the function leaves
  // that curve alone.
  struct Range {
    Fill fill;
    int firstFrom, firstTo, secondFrom, secondTo;
  };
  const Range ranges[] = {
    {DSPMBassMax::fillTFArray1, 0, -1, 0, 551},      {DSPMBassMax::fillTFArray2, 0, -1, 552, 1009},
    {DSPMBassMax::fillTFArray3, 0, -1, 1010, 1499},  {DSPMBassMax::fillTFArray4, 0, -1, 1500, 2015},
    {DSPMBassMax::fillTFArray5, 0, 516, 2016, 2048}, {DSPMBassMax::fillTFArray6, 517, 979, 0, -1},
    {DSPMBassMax::fillTFArray7, 980, 1474, 0, -1},   {DSPMBassMax::fillTFArray8, 1475, 2048, 0, -1},
  };
  // NaN marks entries not yet written. Each function gets fresh arrays, so whatever is no longer
  // NaN was written by that function alone.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<int> coverFirst(2049, 0), coverSecond(2049, 0);
  for (const Range& r : ranges) {
    std::vector<float> a(2049, nan), b(2049, nan);
    r.fill(a.data(), b.data());
    for (int i = 0; i < 2049; ++i) {
      const bool inFirst = i >= r.firstFrom && i <= r.firstTo;
      const bool inSecond = i >= r.secondFrom && i <= r.secondTo;
      ASSERT_EQ(!std::isnan(a[i]), inFirst) << "first curve entry " << i;
      ASSERT_EQ(!std::isnan(b[i]), inSecond) << "second curve entry " << i;
      coverFirst[static_cast<size_t>(i)] += inFirst;
      coverSecond[static_cast<size_t>(i)] += inSecond;
    }
  }
  // A count of exactly 1 everywhere means that the eight functions leave no gap and never overlap,
  // so the order in which they run cannot change the tables.
  EXPECT_EQ(coverFirst, std::vector<int>(2049, 1));
  EXPECT_EQ(coverSecond, std::vector<int>(2049, 1));
}

TEST(DSPMExciterCurves, PassThroughTheirTellingEntriesWithTheirExtremes)
{
  auto exciter = std::make_unique<DSPMExciter>(kRate);
  const float* first = exciter->FirstCurve();
  const float* second = exciter->SecondCurve();
  // Unlike the bass curves, both of these end in a 0 at entry 2048 instead of a repeat of entry
  // 2047.
  const Entry firstEntries[] = {{0, 0.309382f},   {296, 0.557047f},  {413, 0.53596f},   {512, 0.602964f},
                                {1023, 3.13094f}, {1024, 3.13094f}, {1152, 3.36833f}, {1536, 1.96226f},
                                {2047, 0.975262f}, {2048, 0.0f}};
  const Entry secondEntries[] = {{0, 0.963863f},    {512, 1.68663f},  {1023, 4.30357f}, {1024, 4.30357f},
                                 {1536, 1.68401f}, {2047, 0.963863f}, {2048, 0.0f}};
  for (const Entry& e : firstEntries) {
    EXPECT_FLOAT_EQ(first[e.index], e.value) << "first curve entry " << e.index;
  }
  for (const Entry& e : secondEntries) {
    EXPECT_FLOAT_EQ(second[e.index], e.value) << "second curve entry " << e.index;
  }
  EXPECT_EQ(ArgMax(first, 2048), 1152u);
  EXPECT_EQ(first[ArgMax(first, 2048)], 3.36833f);
  // Only the peak value is checked, because entries 1023 and 1024 share it and the index would
  // depend on how the search breaks ties.
  EXPECT_EQ(second[ArgMax(second, 2048)], 4.30357f);
  // The mirror image keeps its sign here, whereas the second bass curve changes sign about the
  // centre.
  for (int i = 0; i < 2048; ++i) {
    ASSERT_EQ(second[i], second[2047 - i]) << i;
    ASSERT_GT(first[i], 0.0f) << i;
  }
}

TEST(DSPMBassMax, OutputIsSilentForItsLatencyThenCarriesTheSignal)
{
  for (float mix : {0.0f, 50.0f, 100.0f}) {
    auto bass = std::make_unique<DSPMBassMax>(kRate);
    bass->fMix = mix;
    bass->fLowCut = 20.0f;
    std::vector<float> x(2 * 4000, 0.0f);
    for (size_t i = 0; i < x.size(); ++i) {
      // i / 2 is the frame, so both channels carry the same square wave with a period of 200
      // frames, 240 Hz at this rate.
      x[i] = (i / 2) % 200 < 100 ? 0.3f : -0.3f;
    }
    // Blocks of 100 frames do not divide the latency of 512, so the first sound appears in the
    // middle of the sixth call.
    const std::vector<float> y = FeedStereo(*bass, x, 100);
    EXPECT_EQ(MaxAbs(y, 0, 2 * 512), 0.0) << mix;
    EXPECT_GT(MaxAbs(y, 2 * 512, 2 * 700), 1e-3) << mix;
  }
}

TEST(DSPMBassMax, OddCurveAddsOnlyOddHarmonicsAndTheFirstCurveAddsEvenOnes)
{
  auto harmonics = [](int curve) {
    auto bass = std::make_unique<DSPMBassMax>(kRate);
    bass->fMix = 100.0f;
    bass->fCurveSelect = curve;
    bass->fCrossover = 200.0f;
    const std::vector<float> tone = Sine(96000, 60.0, kRate, 0.4);
    const std::vector<float> l = Channel(FeedStereo(*bass, Interleave(tone, tone)), 0);
    // Only the second half is measured, after the effect has had a second to settle. These 48000
    // frames hold whole numbers of cycles of 60, 120 and 180 Hz.
    const size_t from = 48000, to = 96000;
    return std::vector<double>{ToneAmplitude(l, from, to, 60.0, kRate), ToneAmplitude(l, from, to, 120.0, kRate),
                               ToneAmplitude(l, from, to, 180.0, kRate)};
  };
  const std::vector<double> odd = harmonics(2);
  const std::vector<double> asym = harmonics(1);
  EXPECT_GT(odd[2], 0.02 * odd[0]);
  // The second harmonic must stay below a thousandth of the fundamental with the odd curve, while
  // the first curve has to bring it above a twentieth.
  EXPECT_LT(odd[1], 1e-3 * odd[0]);
  EXPECT_GT(asym[1], 0.05 * asym[0]);
}

TEST(DSPMBassMax, CompressionRaisesQuietBassTowardsFullLevel)
{
  auto level = [](float compression) {
    auto bass = std::make_unique<DSPMBassMax>(kRate);
    bass->fMix = 100.0f;
    bass->fCompression = compression;
    const std::vector<float> tone = Sine(96000, 50.0, kRate, 0.01);
    const std::vector<float> l = Channel(FeedStereo(*bass, Interleave(tone, tone)), 0);
    return MaxAbs(l, 72000);
  };
  const double plain = level(0.0f);
  const double raised = level(20.0f);
  // A setting of 20 raises the quiet tone tenfold, which is 20 dB.
  EXPECT_NEAR(raised / plain, 10.0, 0.5);
  // By the same rule 60 would mean a factor of 1000 and take a tone of 0.01 to 10, so this bound
  // shows that the gain is held back near full level.
  EXPECT_LT(level(60.0f), 1.6);
}

TEST(DSPMBassMax, ExtremeSettingsStayFiniteAndSilenceStaysSilent)
{
  auto bass = std::make_unique<DSPMBassMax>(kRate);
  // A cutoff of 1 MHz lies far above half the sample rate, and 7 is neither of the curve numbers 1
  // and 2 used above.
  bass->fLowCut = 1e6f;
  bass->fHarmonics = 1e4f;
  bass->fCurveSelect = 7;
  const std::vector<float> loud = Interleave(Noise(20000, 1, 8.0f), Noise(20000, 2, 8.0f));
  const std::vector<float> y = FeedStereo(*bass, loud, 333);
  EXPECT_TRUE(AllFiniteAndNormal(y));

  auto quiet = std::make_unique<DSPMBassMax>(kRate);
  FeedStereo(*quiet, Interleave(Noise(4000, 3), Noise(4000, 4)));
  // The same object now gets ten seconds of silence. Its last 1024 frames must be exactly zero, so
  // filter tails have to end and not linger as tiny values.
  const std::vector<float> s = FeedStereo(*quiet, std::vector<float>(2 * 480000, 0.0f));
  EXPECT_TRUE(AllFiniteAndNormal(s));
  EXPECT_EQ(MaxAbs(s, s.size() - 2048), 0.0);
}

TEST(DSPMExciter, LowBandLatencyFollowsTheOversamplingFactor)
{
  struct Case {
    int quality;
    int factor;
    size_t latency;
  };
  // Oversampling adds to the base latency of 512 frames: 27 more at factor 2 and 33 more at factor
  // 4. The impulse sits at frame 0, so the index of the first audible frame is the latency itself.
  for (const Case c : {Case{1, 1, 512}, Case{2, 2, 539}, Case{3, 4, 545}}) {
    auto exciter = std::make_unique<DSPMExciter>(kRate);
    exciter->fQualityLevel = c.quality;
    exciter->fSpectralMix = -300.0f;
    std::vector<float> x(2 * 2000, 0.0f);
    x[0] = x[1] = 1.0f;
    const std::vector<float> l = Channel(FeedStereo(*exciter, x), 0);
    EXPECT_EQ(exciter->OversamplingFactor(), c.factor);
    EXPECT_EQ(FirstAbove(l, 1e-6), c.latency) << "quality " << c.quality;
  }
}

TEST(DSPMExciter, UnknownQualityKeepsThePreviousFactor)
{
  auto exciter = std::make_unique<DSPMExciter>(kRate);
  std::vector<float> x(2 * 64, 0.1f), y(2 * 64);
  // Pairs of the quality set and the factor expected. The order matters, because one object goes
  // through them all: 4 and 0 keep the factor 2 set before them, and −1 keeps the 4 that came from
  // quality 3.
  const int steps[][2] = {{2, 2}, {4, 2}, {0, 2}, {3, 4}, {-1, 4}, {1, 1}};
  for (const auto& s : steps) {
    exciter->fQualityLevel = s[0];
    exciter->ProcessStereo(x.data(), y.data(), 64);
    EXPECT_EQ(exciter->OversamplingFactor(), s[1]) << "quality " << s[0];
  }
  auto fresh = std::make_unique<DSPMExciter>(kRate);
  fresh->fQualityLevel = 0;
  // Output the effect failed to write would still be NaN, so the check below also proves that
  // every sample was filled.
  std::fill(y.begin(), y.end(), std::numeric_limits<float>::quiet_NaN());
  fresh->ProcessStereo(x.data(), y.data(), 64);
  EXPECT_TRUE(AllFiniteAndNormal(y));
}

TEST(DSPMExciter, SecondCurveAddsOnlyOddHarmonics)
{
  auto harmonics = [](int type) {
    auto exciter = std::make_unique<DSPMExciter>(kRate);
    exciter->fHarmonicType = type;
    exciter->fHarmonics = 100.0f;
    exciter->fSpectralMix = 0.0f;
    exciter->fCrossover = 1000.0f;
    // The tone lies above the crossover of 1000 Hz, and the measured second half holds whole
    // cycles of 3, 6 and 9 kHz.
    const std::vector<float> tone = Sine(48000, 3000.0, kRate, 0.5);
    const std::vector<float> l = Channel(FeedStereo(*exciter, Interleave(tone, tone)), 0);
    return std::vector<double>{ToneAmplitude(l, 24000, 48000, 3000.0, kRate),
                               ToneAmplitude(l, 24000, 48000, 6000.0, kRate),
                               ToneAmplitude(l, 24000, 48000, 9000.0, kRate)};
  };
  const std::vector<double> odd = harmonics(2);
  EXPECT_GT(odd[2], 20.0 * odd[1]);
  const std::vector<double> asym = harmonics(1);
  // Compares the same harmonic between the two curves: the second harmonic of the first curve must
  // be over ten times what the second curve leaves there.
  EXPECT_GT(asym[1], 10.0 * odd[1]);
}

TEST(DSPMExciter, LoudInputStaysFiniteInEveryModeAndSilenceStaysSilent)
{
  for (int type : {1, 2}) {
    for (int quality : {1, 2, 3}) {
      auto exciter = std::make_unique<DSPMExciter>(kRate);
      exciter->fHarmonicType = type;
      exciter->fQualityLevel = quality;
      exciter->fHarmonics = 200.0f;
      const std::vector<float> y = FeedStereo(*exciter, Interleave(Noise(12000, 5, 6.0f), Noise(12000, 6, 6.0f)), 300);
      EXPECT_TRUE(AllFiniteAndNormal(y)) << type << " " << quality;
      EXPECT_LT(MaxAbs(y), 100.0) << type << " " << quality;
      // Five seconds of silence follow the noise in the same object, so what is checked is how its
      // state dies away.
      const std::vector<float> s = FeedStereo(*exciter, std::vector<float>(2 * 240000, 0.0f));
      EXPECT_TRUE(AllFiniteAndNormal(s)) << type << " " << quality;
      EXPECT_EQ(MaxAbs(s, s.size() - 2048), 0.0) << type << " " << quality;
    }
  }
}

// The exciter works through its stages a run of frames at a time; calls of any size, down to
// single frames that take each stage one frame at a time, give the same bits.
TEST(DSPMExciter, OutputDoesNotDependOnTheCallSize)
{
  const std::vector<float> x = Interleave(Noise(6000, 7, 2.0f), Noise(6000, 8, 2.0f));
  for (int type : {1, 2}) {
    for (int quality : {1, 2, 3}) {
      // Every run needs a new exciter, since state left by an earlier one would change the output.
      auto make = [&] {
        auto exciter = std::make_unique<DSPMExciter>(kRate);
        exciter->fHarmonicType = type;
        exciter->fQualityLevel = quality;
        return exciter;
      };
      auto whole = make();
      const std::vector<float> want = FeedStereo(*whole, x, 6000);
      // Neither 129 nor 511 divides 6000, so these runs end in shorter calls of 66 and 379 frames.
      for (int block : {1, 129, 511}) {
        auto split = make();
        const std::vector<float> got = FeedStereo(*split, x, block);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
          // Comparing bit patterns is stricter than comparing floats, because it tells 0 from −0.
          ASSERT_EQ(std::bit_cast<uint32_t>(got[i]), std::bit_cast<uint32_t>(want[i]))
              << type << " " << quality << " block " << block << " at " << i;
        }
      }
    }
  }
}
