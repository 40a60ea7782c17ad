/*
 * Runs the time stretch on noise, sines and steps, and checks the exact output length, the pitch,
 * and which source frames each block is made from. The output is written in blocks of 1024 frames,
 * each fading from the continuation of the previous block's source into a stretch taken from the
 * matching source position. Algorithm 0 is used where length and pitch matter. Algorithm 1 takes
 * that position without searching around it, so the tests that predict single reads or samples use
 * it. The remaining tests cover refused lengths, an algorithm number that writes nothing, and
 * cancelling.
 */
#include "OfflineProcessing/OfflineAudioTimeStretch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "OfflineProcessing/OfflineScriptedDialogs.h"
#include "OfflineProcessing/OfflineTestIO.h"

namespace {

constexpr double kStretchRate = 48000.0;

// Runs one stretch that has to succeed and returns its reader and writer for inspection. The
// checks are EXPECT ones because the ASSERT forms cannot be used in a function that returns a
// value. The params come from the caller so that they outlive the call together with the reader
// and writer handed to them.
OfflineTestPair Stretch(OfflineAudioTimeStretchParams& params, std::vector<float> samples, long channels,
                        VostTime newDuration, int32_t algorithm) {
  params.fNewDuration = newDuration;
  params.fAlgorithm = algorithm;
  OfflineTestPair pair = OfflineAdoptMemoryPair(params, std::move(samples), channels);
  EXPECT_TRUE(OfflineAudioTimeStretch::GetInstance()->PerformAudioProcessing(&params).IsOK());
  EXPECT_EQ(params.GetProgress(), 1.0f);
  return pair;
}

// At equal lengths the continuation and the stretch of each block start at the same source frame,
// and two fade weights that add up to 1 give that frame back. Noise is used because a shift by
// even one frame would show.
TEST(OfflineAudioTimeStretch, WithoutSearchTheSameLengthGivesBackTheInput) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> input(2 * 10000);
  for (float& x : input) x = dist(gen);
  OfflineAudioTimeStretchParams params;
  const std::vector<float> out = Stretch(params, input, 2, 10000, 1).writer->samples;
  ASSERT_EQ(out.size(), input.size());
  for (size_t i = 0; i < input.size(); ++i) ASSERT_NEAR(out[i], input[i], 1e-6f) << i;
}

TEST(OfflineAudioTimeStretch, EveryNewLengthComesOutExactly) {
  constexpr VostTime O = 20000;
  // The lengths cover less than two blocks, doubling, halving, exactly 50 blocks and a single
  // frame.
  for (VostTime N : {VostTime(1500), 2 * O, O / 2, VostTime(51200), VostTime(1)}) {
    OfflineAudioTimeStretchParams params;
    OfflineTestPair pair = Stretch(params, OfflineSine(O, 2, 440.0, kStretchRate), 2, N, 0);
    EXPECT_EQ(pair.writer->Frames(), N);
    EXPECT_EQ(pair.writer->GetDuration(), N);
    if (N == 1500) {
      // The last block is cut to what remains: 1500 - 1024 = 476.
      EXPECT_EQ(pair.writer->writes, (std::vector<OfflineTestCall>{{0, 1024}, {1024, 476}}));
    }
  }
}

TEST(OfflineAudioTimeStretch, ALengthOfZeroOrLessOrUnsetIsRefused) {
  // The third value is the one that marks a duration as not set, so forgetting to choose a length
  // is refused as well.
  for (VostTime N : {VostTime(0), VostTime(-5), OfflineAudioDurationParams::kUnsetDuration}) {
    OfflineAudioTimeStretchParams params;
    params.fNewDuration = N;
    OfflineTestPair pair = OfflineAdoptMemoryPair(params, std::vector<float>(100), 1);
    EXPECT_EQ(OfflineAudioTimeStretch::GetInstance()->PerformAudioProcessing(&params).code, kVostAudioProcFailed);
    EXPECT_TRUE(pair.writer->writes.empty());
    EXPECT_EQ(params.GetProgress(), 1.0f);
  }
  OfflineScriptedDialogs dialogs;
  OfflineAudioTimeStretchParams params;
  // The dialog step applies the same limit as the processing: 0 does not proceed, 1 does.
  dialogs.duration = 0;
  EXPECT_FALSE(OfflineAudioTimeStretch::GetInstance()->DisplayAudioProcessorConfiguration(&params));
  dialogs.duration = 1;
  EXPECT_TRUE(OfflineAudioTimeStretch::GetInstance()->DisplayAudioProcessorConfiguration(&params));
  EXPECT_EQ(dialogs.lastTitle, "MIOfflineAudioTimeStretch");
}

class OfflineAudioTimeStretchPitch : public ::testing::TestWithParam<double> {};

TEST_P(OfflineAudioTimeStretchPitch, A440HertzToneKeepsItsPitch) {
  constexpr VostTime O = 96000;
  const VostTime N = VostTime(double(O) * GetParam());
  OfflineAudioTimeStretchParams params;
  const std::vector<float> out = Stretch(params, OfflineSine(O, 2, 440.0, kStretchRate), 2, N, 0).writer->samples;
  // One second from the middle of the output is measured, away from both ends. For a factor of 1.5
  // the output has 144000 frames and the window starts at 72000 - 24000 = 48000. Plain resampling
  // would have moved the tone to about 293 Hz.
  const double hz = OfflinePeakFrequency(out, 2, N / 2 - 24000, 48000, kStretchRate, 420.0, 460.0, 0.05);
  RecordProperty("peak_Hz", std::to_string(hz));
  EXPECT_NEAR(hz, 440.0, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Factors, OfflineAudioTimeStretchPitch, ::testing::Values(1.5, 0.7));

TEST(OfflineAudioTimeStretch, DoublingWithoutSearchTakesEachBlocksStretchFromHalfItsPosition) {
  OfflineAudioTimeStretchParams params;
  OfflineTestPair pair = Stretch(params, OfflineSine(8192, 1, 100.0, kStretchRate), 1, 16384, 1);
  const auto& reads = pair.reader->reads;
  // Per block: the continuation (1024 frames), then the stretch (2048 frames), in the first
  // half of the output where neither window reaches past the end of the source.
  std::vector<VostTime> continuations, stretches;
  ASSERT_GE(reads.size(), 16u);
  // Sixteen reads are eight blocks, half of the 16 that make up 16384 frames.
  for (size_t i = 0; i < 16; ++i) (i % 2 == 0 ? continuations : stretches).push_back(reads[i].start);
  for (size_t k = 0; k < stretches.size(); ++k) EXPECT_EQ(stretches[k], VostTime(k * 512)) << k;
  EXPECT_EQ(continuations.front(), 0);
  // A continuation starts 1024 frames after the previous block's stretch did. Block 3 has its
  // stretch at 1536 and its continuation at 2 * 512 + 1024 = 2048.
  for (size_t k = 1; k < continuations.size(); ++k) EXPECT_EQ(continuations[k], VostTime((k - 1) * 512 + 1024)) << k;
}

TEST(OfflineAudioTimeStretch, EachBlockFadesFromTheContinuationIntoTheStretchAtItsPosition) {
  // Halving without search: the second block's continuation is source frames 1024 to 2047
  // (silence here) and its stretch starts at source frame 2048 (full scale here), so the
  // block rises from the one to the other along half a cosine.
  std::vector<float> input(8192, 0.0f);
  std::fill(input.begin() + 2048, input.begin() + 3072, 1.0f);
  OfflineAudioTimeStretchParams params;
  const std::vector<float> out = Stretch(params, input, 1, 4096, 1).writer->samples;
  ASSERT_EQ(out.size(), 4096u);
  constexpr double kPi = 3.14159265358979323846;
  for (size_t i = 0; i < 1024; ++i) {
    // The weight is 0 at the first frame, 0.5 at frame 512 and about 0.000002 short of 1 at frame
    // 1023. As the continuation is silent and the stretch is 1, the output equals this weight.
    const double weightOfStretch = 0.5 - 0.5 * std::cos(double(i) * kPi / 1024.0);
    ASSERT_NEAR(out[1024 + i], weightOfStretch, 1e-4) << i;
  }
  EXPECT_LT(out[1024], 1e-5f);
  EXPECT_NEAR(out[1024 + 512], 0.5f, 1e-4f);
  EXPECT_GT(out[2047], 1.0f - 1e-5f);
}

// An unknown algorithm number counts as success, so an OK result alone does not prove that there
// is any output.
TEST(OfflineAudioTimeStretch, OtherAlgorithmsLeaveEveryWriterEmpty) {
  OfflineAudioTimeStretchParams params;
  params.fNewDuration = 5000;
  params.fAlgorithm = 2;
  OfflineTestPair pair = OfflineAdoptMemoryPair(params, std::vector<float>(1000), 1);
  EXPECT_TRUE(OfflineAudioTimeStretch::GetInstance()->PerformAudioProcessing(&params).IsOK());
  EXPECT_TRUE(pair.writer->writes.empty());
  EXPECT_EQ(params.GetProgress(), 1.0f);
}

TEST(OfflineAudioTimeStretch, CancelStopsAfterTheBlockInHand) {
  OfflineAudioTimeStretchParams params;
  params.fNewDuration = 30000;
  OfflineTestPair pair = OfflineAdoptMemoryPair(params, std::vector<float>(20000), 1);
  // The hook sets the flag as soon as the first block is written. The full length would take 30
  // blocks, so a single write shows that the flag is looked at between blocks.
  pair.writer->afterWrite = [&](int) { params.SetCancelled(); };
  EXPECT_EQ(OfflineAudioTimeStretch::GetInstance()->PerformAudioProcessing(&params).code, kVostAudioProcCancelled);
  EXPECT_EQ(pair.writer->writes.size(), 1u);
}

}  // namespace
