/*
 * Checks how ranges are stretched or shrunk to a new number of frames, with algorithm 0
 * interpolating and algorithm 1 picking the nearest frame. Noise, counting samples and sine tones
 * go through the resampler, and the results are judged by exact length, kept end frames, distance
 * from an ideal tone and suppression of aliases. Further tests pin down block sizes, progress, the
 * dialog's rules, refused lengths, cancelling and the size at which a job counts as lengthy.
 */
#include "OfflineProcessing/OfflineAudioResample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "OfflineProcessing/OfflineScriptedDialogs.h"
#include "OfflineProcessing/OfflineTestIO.h"

namespace {

constexpr double kRate = 48000.0;

// The seed is fixed by the caller, so a failure can be repeated with the same samples.
std::vector<float> Noise(VostTime frames, long channels, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> samples(size_t(frames * channels));
  for (float& x : samples) x = dist(gen);
  return samples;
}

// The params come from the caller because they own the writer in the returned pair; the caller
// must keep them for as long as it uses the pair.
OfflineTestPair Resample(OfflineAudioResampleParams& params, std::vector<float> samples, long channels,
                         VostTime newDuration, int32_t algorithm) {
  params.fNewDuration = newDuration;
  params.fAlgorithm = algorithm;
  OfflineTestPair pair = OfflineAdoptMemoryPair(params, std::move(samples), channels);
  EXPECT_TRUE(OfflineAudioResample::GetInstance()->PerformAudioProcessing(&params).IsOK());
  EXPECT_EQ(params.GetProgress(), 1.0f);
  return pair;
}

TEST(OfflineAudioResample, TheSameLengthGivesBackTheInput) {
  const std::vector<float> input = Noise(10000, 2, 1);
  OfflineAudioResampleParams interpolated;
  const std::vector<float> lagrange = Resample(interpolated, input, 2, 10000, 0).writer->samples;
  ASSERT_EQ(lagrange.size(), input.size());
  // Interpolation may round in the last digits, so a small tolerance is allowed; picking the
  // nearest frame below must give back the very same values.
  for (size_t i = 0; i < input.size(); ++i) ASSERT_NEAR(lagrange[i], input[i], 1e-6f) << i;
  OfflineAudioResampleParams nearest;
  EXPECT_EQ(Resample(nearest, input, 2, 10000, 1).writer->samples, input);
}

TEST(OfflineAudioResample, TheLastBlockIsWrittenOnlyUpToTheNewLength) {
  OfflineAudioResampleParams params;
  OfflineTestPair pair = Resample(params, Noise(3000, 1, 2), 1, 4097, 0);
  // Output goes out in blocks of 4096 frames, so 4097 frames need a second write of a single frame
  // and not of another full block.
  EXPECT_EQ(pair.writer->writes, (std::vector<OfflineTestCall>{{0, 4096}, {4096, 1}}));
  EXPECT_EQ(pair.writer->GetDuration(), 4097);
}

TEST(OfflineAudioResample, EveryRangeGetsTheOneNewLength) {
  OfflineAudioResampleParams params;
  // Set once for the whole job: ranges of 10000 and 40000 frames both end up with 20000.
  params.fNewDuration = 20000;
  OfflineTestPair stretched = OfflineAdoptMemoryPair(params, Noise(10000, 1, 3), 1);
  OfflineTestPair shrunk = OfflineAdoptMemoryPair(params, Noise(40000, 2, 4), 2);
  ASSERT_TRUE(OfflineAudioResample::GetInstance()->PerformAudioProcessing(&params).IsOK());
  EXPECT_EQ(stretched.writer->Frames(), 20000);
  EXPECT_EQ(shrunk.writer->Frames(), 20000);
  OfflineScriptedDialogs dialogs;
  // A new length of 4096 is turned down and 4097 is accepted, yet the entered value is stored in
  // either case.
  dialogs.duration = 4096;
  EXPECT_FALSE(OfflineAudioResample::GetInstance()->DisplayAudioProcessorConfiguration(&params));
  // The dialog opens with 40000, the length of the second and longer range, not with the new
  // length set above.
  EXPECT_EQ(dialogs.shownDuration, 40000);
  EXPECT_EQ(dialogs.lastTitle, "MIOfflineAudioResample");
  EXPECT_EQ(params.fNewDuration, 4096);
  dialogs.duration = 4097;
  dialogs.algorithmAnswer = 1;
  EXPECT_TRUE(OfflineAudioResample::GetInstance()->DisplayAudioProcessorConfiguration(&params));
  EXPECT_EQ(params.fAlgorithm, 1);
  // Declining also returns false and still stores the length that was entered.
  dialogs.proceed = false;
  dialogs.duration = 30000;
  EXPECT_FALSE(OfflineAudioResample::GetInstance()->DisplayAudioProcessorConfiguration(&params));
  EXPECT_EQ(params.fNewDuration, 30000);
}

// Stretched by 1.37, a 1 kHz tone must come out as the tone the ideal resampler makes.
TEST(OfflineAudioResample, OneKilohertzStretchedStaysWithinMinus100DecibelsOfTheIdeal) {
  constexpr VostTime O = 48000;
  // 48000 * 1.37 = 65760, so each output frame moves about 0.73 source frames onward.
  constexpr VostTime N = 65760;
  OfflineAudioResampleParams params;
  const std::vector<float> out = Resample(params, OfflineSine(O, 2, 1000.0, kRate), 2, N, 0).writer->samples;
  const double r = double(O) / double(N);
  double error = 0.0, signal = 0.0;
  // The first and last 100 frames are left out, since the interpolation there reaches past the
  // ends of the source.
  for (VostTime j = 100; j < N - 100; ++j) {
    // Output frame j stands at source position j * r, so the ideal value is the same sine taken at
    // that position.
    const double ideal = 0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * double(j) * r / kRate);
    for (long c = 0; c < 2; ++c) {
      const double e = double(out[size_t(2 * j + c)]) - ideal;
      error += e * e;
      signal += ideal * ideal;
    }
  }
  // Both sums are powers, hence the factor 10; the -100 dB limit means an error power of less than
  // 10^-10 of the signal's.
  const double db = 10.0 * std::log10(error / signal);
  RecordProperty("error_dB", std::to_string(db));
  EXPECT_LT(db, -100.0);
}

// Shrunk by 2, an 18 kHz tone would land at 36 kHz, above half the rate: all of it must be
// filtered out rather than fold back to 12 kHz.
TEST(OfflineAudioResample, EighteenKilohertzShrunkByHalfLeavesAliasesBelowMinus60Decibels) {
  constexpr VostTime O = 96000;
  OfflineAudioResampleParams params;
  const std::vector<float> out = Resample(params, OfflineSine(O, 1, 18000.0, kRate), 1, O / 2, 0).writer->samples;
  double power = 0.0;
  // Just the middle half of the 48000 output frames is measured, 12000 up to 36000, to keep the
  // effects of the ends out. That is O / 4 = 24000 frames, the divisor used below.
  for (VostTime j = O / 8; j < 3 * O / 8; ++j) power += double(out[size_t(j)]) * out[size_t(j)];
  const double rms = std::sqrt(power / double(O / 4));
  // Relative to the level of a sine of amplitude 0.5. The floor of 1e-30 keeps the logarithm
  // finite if the output is pure silence.
  const double alias = 20.0 * std::log10(std::max(rms, 1e-30) / (0.5 / std::sqrt(2.0)));
  RecordProperty("alias_dB", std::to_string(alias));
  EXPECT_LT(alias, -60.0);
  // A tone well inside the new band passes at its level.
  OfflineAudioResampleParams low;
  // Shrinking by half moves 2 kHz to 4 kHz, well below the 24 kHz limit. Without this check, a
  // filter that removed everything would pass the one above.
  const std::vector<float> kept = Resample(low, OfflineSine(O, 1, 2000.0, kRate), 1, O / 2, 0).writer->samples;
  double keptPower = 0.0;
  for (VostTime j = O / 8; j < 3 * O / 8; ++j) keptPower += double(kept[size_t(j)]) * kept[size_t(j)];
  EXPECT_NEAR(std::sqrt(keptPower / double(O / 4)), 0.5 / std::sqrt(2.0), 0.01);
}

// The source window must hold every tap a block reaches, for ratios on both sides of 1.
TEST(OfflineAudioResample, EveryRatioGivesTheExactLengthFromInsideTheWindow) {
  const std::vector<float> input = Noise(9001, 3, 5);
  // The ratio is old length over new, so values below 1 stretch and values above 1 shrink: 0.3
  // gives 30003 frames and 40 gives 225.
  for (double ratio : {0.3, 0.5001, 0.9999, 1.0, 1.7, 2.5, 40.0}) {
    const VostTime N = VostTime(std::llround(9001.0 / ratio));
    OfflineAudioResampleParams params;
    const std::vector<float> out = Resample(params, input, 3, N, 0).writer->samples;
    ASSERT_EQ(VostTime(out.size()), 3 * N) << ratio;
    for (float x : out) ASSERT_TRUE(std::isfinite(x)) << ratio;
  }
}

TEST(OfflineAudioResample, ProgressStartsAtTwoThirdsUnlessTheRangeShrinks) {
  struct Case {
    VostTime newDuration;
    bool bandLimited;
  };
  // 10000 frames grow to 20000 in the first case and shrink to 5000 in the second; shrinking is
  // the one that needs the band limit.
  for (const Case& c : {Case{20000, false}, Case{5000, true}}) {
    OfflineProgressRecorder<OfflineAudioResampleParams> params;
    params.fNewDuration = c.newDuration;
    OfflineAdoptMemoryPair(params, Noise(10000, 1, 6), 1);
    OfflineAdoptMemoryPair(params, Noise(10000, 1, 7), 1);
    ASSERT_TRUE(OfflineAudioResample::GetInstance()->PerformAudioProcessing(&params).IsOK());
    // The first value reported is 0.33 for the stretch and 0 for the shrink.
    EXPECT_NEAR(params.values.front(), c.bandLimited ? 0.0f : 0.33f, 1e-6f);
    EXPECT_EQ(params.values.back(), 1.0f);
    // Progress must not fall back when the second range begins.
    EXPECT_TRUE(std::is_sorted(params.values.begin(), params.values.end()));
  }
}

TEST(OfflineAudioResample, NearestPicksEveryOtherFrameOfTenThousandAndOne) {
  OfflineAudioResampleParams params;
  const std::vector<float> out = Resample(params, OfflineCountingSamples(10001, 1), 1, 5001, 1).writer->samples;
  ASSERT_EQ(out.size(), 5001u);
  // The step is (10001 - 1) / (5001 - 1) = 2 exactly, so output frame i is source frame 2i, whose
  // counting sample is 2i + 1.
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], float(2 * i + 1)) << i;
}

TEST(OfflineAudioResample, NearestKeepsTheFirstAndLastFramesForAnyLengths) {
  std::mt19937 gen(11);
  // Lengths start at 2 because a single frame cannot be both the first and the last of a longer
  // source.
  std::uniform_int_distribution<VostTime> length(2, 90000);
  for (int trial = 0; trial < 20; ++trial) {
    const VostTime O = length(gen), N = length(gen);
    OfflineAudioResampleParams params;
    const std::vector<float> out = Resample(params, OfflineCountingSamples(O, 3), 3, N, 1).writer->samples;
    ASSERT_EQ(VostTime(out.size()), 3 * N);
    EXPECT_EQ(out[0], 1.0f);
    // With 3 channels the last counting sample is 3 * O, at most 270000, which a float holds
    // exactly.
    EXPECT_EQ(out[size_t(3 * N - 1)], float(3 * O)) << O << " " << N;
  }
}

TEST(OfflineAudioResample, LengthsThatCannotBeMadeAreRefusedAndOtherAlgorithmsDoNothing) {
  struct Case {
    VostTime newDuration;
    int32_t algorithm;
    int32_t expected;
  };
  // An unset or zero length is refused, and so is a single frame with the nearest algorithm. An
  // algorithm other than 0 or 1 counts as success, though nothing is written.
  for (const Case& c : {Case{OfflineAudioDurationParams::kUnsetDuration, 0, kVostAudioProcFailed},
                        Case{0, 0, kVostAudioProcFailed}, Case{1, 1, kVostAudioProcFailed},
                        Case{5000, 2, kVostOK}, Case{5000, -1, kVostOK}}) {
    OfflineAudioResampleParams params;
    params.fNewDuration = c.newDuration;
    params.fAlgorithm = c.algorithm;
    OfflineTestPair pair = OfflineAdoptMemoryPair(params, Noise(100, 1, 8), 1);
    EXPECT_EQ(OfflineAudioResample::GetInstance()->PerformAudioProcessing(&params).code, c.expected);
    EXPECT_TRUE(pair.writer->writes.empty());
    // Progress ends at 1.0 whether the job was refused or had nothing to do.
    EXPECT_EQ(params.GetProgress(), 1.0f);
  }
  EXPECT_EQ(OfflineAudioResample::GetInstance()->CreateDefaultParams().get() != nullptr, true);
}

TEST(OfflineAudioResample, CancelStopsAfterTheBlockInHand) {
  for (int32_t algorithm : {0, 1}) {
    OfflineAudioResampleParams params;
    // Long enough to need many blocks, so a run that ignored the flag would show more than one
    // write.
    params.fNewDuration = 100000;
    params.fAlgorithm = algorithm;
    OfflineTestPair pair = OfflineAdoptMemoryPair(params, Noise(60000, 1, 9), 1);
    // The flag is set from inside the first write; that block is finished, and the check before
    // the next one must stop the run.
    pair.writer->afterWrite = [&](int) { params.SetCancelled(); };
    EXPECT_EQ(OfflineAudioResample::GetInstance()->PerformAudioProcessing(&params).code, kVostAudioProcCancelled);
    EXPECT_EQ(pair.writer->writes.size(), 1u);
    EXPECT_EQ(params.GetProgress(), 1.0f);
  }
}

TEST(OfflineAudioResample, LengthyAboveFiftyThousandSamples) {
  // The limit counts samples, not frames: two channels of 25000 frames make exactly 50000, which
  // is not yet lengthy, and one frame more makes 50002.
  for (VostTime frames : {VostTime(25000), VostTime(25001)}) {
    OfflineAudioResampleParams params;
    params.AdoptReader(new OfflineGeneratedReader(frames, 2, [](VostTime, long) { return 0.0f; }));
    EXPECT_EQ(OfflineAudioResample::GetInstance()->IsLengthy(&params), frames > 25000);
  }
}

}  // namespace
