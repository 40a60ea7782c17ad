/*
 * Checks that normalising finds the peak of each range, or one peak over all ranges, and scales
 * the samples to the wanted level. A table of small mono ranges gives the expected factor for
 * each, and further tests cover exact full scale, progress, refused levels, the dialog and the
 * size at which a job counts as lengthy. Progress gets close attention because 1.0 is the sign
 * that the work is over.
 */
#include "OfflineProcessing/OfflineAudioProcessorNormalize.h"

#include <gtest/gtest.h>

#include "OfflineProcessing/OfflineScriptedDialogs.h"
#include "OfflineProcessing/OfflineTestIO.h"

namespace {

// The gains list runs parallel to ranges, one factor for each range.
struct NormalizeCase {
  const char* name;
  bool across;
  float levelDB;
  std::vector<std::vector<float>> ranges;  // mono
  std::vector<float> gains;                // expected per range
};

class OfflineAudioProcessorNormalizeCases : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(OfflineAudioProcessorNormalizeCases, ScalesEachRangeToTheTarget) {
  const NormalizeCase& c = GetParam();
  // Keeps the progress values in order, so that the checks can look at the whole sequence and not
  // just its end.
  OfflineProgressRecorder<OfflineAudioProcessorNormalizeParams> params;
  params.fAcrossAllClips = c.across ? 1 : 0;
  params.fLevelDB = c.levelDB;
  std::vector<OfflineTestPair> pairs;
  for (const auto& range : c.ranges) pairs.push_back(OfflineAdoptMemoryPair(params, range, 1));
  ASSERT_TRUE(OfflineAudioProcessorNormalize::GetInstance()->PerformAudioProcessing(&params).IsOK());
  for (size_t r = 0; r < pairs.size(); ++r) {
    ASSERT_EQ(pairs[r].writer->samples.size(), c.ranges[r].size());
    for (size_t i = 0; i < c.ranges[r].size(); ++i) {
      EXPECT_NEAR(pairs[r].writer->samples[i], c.ranges[r][i] * c.gains[r], 1e-6f) << r << " " << i;
    }
  }
  EXPECT_EQ(params.values.back(), 1.0f);
  // A value of 1.0 before the last would tell a waiting caller that the work is done while ranges
  // are still open.
  for (size_t i = 0; i + 1 < params.values.size(); ++i) EXPECT_LT(params.values[i], 1.0f) << i;
}

// The factor is the target level divided by the peak's absolute value: 1 / 0.5 = 2, and -6 dB
// multiplies that by 10^(-6/20) = 0.501187. Across all clips the shared peak of 0.5 gives 2 for
// both ranges, while on its own the first range gets 1 / 0.25 = 4. A peak of 1e-8 must count as
// silence; scaled to full level it would come out as 1.0.
INSTANTIATE_TEST_SUITE_P(
    Table, OfflineAudioProcessorNormalizeCases,
    ::testing::Values(NormalizeCase{"NegativePeakToZeroDecibels", true, 0.0f, {{0.1f, -0.5f, 0.25f}}, {2.0f}},
                      NormalizeCase{"ToMinusSixDecibels", false, -6.0f, {{0.1f, -0.5f}}, {2.0f * 0.501187f}},
                      NormalizeCase{"AcrossAllClipsOnePeak", true, 0.0f, {{0.25f, -0.1f}, {0.5f, 0.2f}}, {2.0f, 2.0f}},
                      NormalizeCase{"PerClipOwnPeaks", false, 0.0f, {{0.25f, -0.1f}, {0.5f, 0.2f}}, {4.0f, 2.0f}},
                      NormalizeCase{"SilenceStaysSilent", false, 0.0f, {{0.0f, 0.0f, 0.0f}}, {0.0f}},
                      NormalizeCase{"NearSilenceBecomesExactSilence", true, 0.0f, {{1e-8f, -1e-8f}}, {0.0f}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OfflineAudioProcessorNormalize, PeakReachesExactlyFullScaleAtZeroDecibels) {
  OfflineAudioProcessorNormalizeParams params;
  params.fAcrossAllClips = 0;
  OfflineTestPair pair = OfflineAdoptMemoryPair(params, {0.1f, -0.5f}, 1);
  ASSERT_TRUE(OfflineAudioProcessorNormalize::GetInstance()->PerformAudioProcessing(&params).IsOK());
  // Compared without tolerance: a peak that rounding pushed past full scale would fail.
  EXPECT_EQ(pair.writer->samples[1], -1.0f);
}

// Shares of 1 / n do not add up to exactly 1.0 in single precision for most n; the run must
// still end at 1.0 so that whoever waits for it sees the end.
TEST(OfflineAudioProcessorNormalize, EveryClipCountEndsAtOneInEitherMode) {
  for (int across : {0, 1}) {
    // Counts such as 3 and 7 matter most, since 1/3 and 1/7 have no exact binary form.
    for (int n = 1; n <= 7; ++n) {
      OfflineAudioProcessorNormalizeParams params;
      params.fAcrossAllClips = across;
      for (int i = 0; i < n; ++i) OfflineAdoptMemoryPair(params, std::vector<float>(40000, 0.5f), 1);
      ASSERT_TRUE(OfflineAudioProcessorNormalize::GetInstance()->PerformAudioProcessing(&params).IsOK());
      EXPECT_GE(params.GetProgress(), 1.0f) << across << " " << n;
    }
  }
}

TEST(OfflineAudioProcessorNormalize, ALevelWithoutAFiniteFactorIsRefused) {
  OfflineAudioProcessorNormalizeParams params;
  // A level of 1000 dB asks for a factor of 10^50, far above the largest float, about 3.4e38.
  params.fLevelDB = 1000.0f;
  OfflineTestPair pair = OfflineAdoptMemoryPair(params, {0.5f}, 1);
  EXPECT_EQ(OfflineAudioProcessorNormalize::GetInstance()->PerformAudioProcessing(&params).code, kVostAudioProcFailed);
  EXPECT_TRUE(pair.writer->writes.empty());
  // Progress goes to its end even when the job is refused, so nobody is left waiting.
  EXPECT_EQ(params.GetProgress(), 1.0f);
}

TEST(OfflineAudioProcessorNormalize, DialogStoresTheFlagAsZeroOrOne) {
  OfflineScriptedDialogs dialogs;
  OfflineAudioProcessorNormalizeParams params;
  // Starts at a value that is neither 0 nor 1, so the check below proves that the answer was
  // written and not merely left alone.
  params.fAcrossAllClips = 5;
  dialogs.across = false;
  dialogs.level = -3.0f;
  EXPECT_TRUE(OfflineAudioProcessorNormalize::GetInstance()->DisplayAudioProcessorConfiguration(&params));
  EXPECT_EQ(params.fAcrossAllClips, 0);
  EXPECT_EQ(params.fLevelDB, -3.0f);
  dialogs.across = true;
  // Declining the dialog returns false but still stores the flag.
  dialogs.proceed = false;
  EXPECT_FALSE(OfflineAudioProcessorNormalize::GetInstance()->DisplayAudioProcessorConfiguration(&params));
  EXPECT_EQ(params.fAcrossAllClips, 1);
}

TEST(OfflineAudioProcessorNormalize, LengthyAboveFiveMillionSamples) {
  // The limit itself is not lengthy, one sample more is. The reader is mono, so frames and samples
  // are the same number.
  for (VostTime frames : {VostTime(5000000), VostTime(5000001)}) {
    OfflineAudioProcessorNormalizeParams params;
    // The reader makes its samples from a function, which spares the test a buffer of five million
    // floats.
    params.AdoptReader(new OfflineGeneratedReader(frames, 1, [](VostTime, long) { return 0.0f; }));
    EXPECT_EQ(OfflineAudioProcessorNormalize::GetInstance()->IsLengthy(&params), frames > 5000000);
  }
}

}  // namespace
