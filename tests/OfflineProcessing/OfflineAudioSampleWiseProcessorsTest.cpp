// DC adjust, gain, invert phase, reverse, swap channels and silence.
#include <gtest/gtest.h>

#include <cmath>

#include "OfflineProcessing/OfflineAudioProcessorDCAdjust.h"
#include "OfflineProcessing/OfflineAudioProcessorDialogs.h"
#include "OfflineProcessing/OfflineAudioProcessorGain.h"
#include "OfflineProcessing/OfflineAudioProcessorInvertPhase.h"
#include "OfflineProcessing/OfflineAudioProcessorReverse.h"
#include "OfflineProcessing/OfflineAudioProcessorSilence.h"
#include "OfflineProcessing/OfflineAudioProcessorSwapChannels.h"
#include "OfflineProcessing/OfflineScriptedDialogs.h"
#include "OfflineProcessing/OfflineTestIO.h"

namespace {

// Both clips go through one run, and no mean may leak between clips or channels. The mono mean is
// 2; in the stereo clip the left mean is (1 + 3) / 2 = 2 and the right one (10 + 30) / 2 = 20. All
// these values are exact in a float, so the outputs can be compared for equality.
TEST(OfflineAudioProcessorDCAdjust, RemovesEachChannelsOwnMean) {
  OfflineAudioProcessorParams params;
  OfflineTestPair mono = OfflineAdoptMemoryPair(params, {1.0f, 2.0f, 3.0f}, 1);
  OfflineTestPair stereo = OfflineAdoptMemoryPair(params, {1.0f, 10.0f, 3.0f, 30.0f}, 2);
  EXPECT_TRUE(OfflineAudioProcessorDCAdjust::GetInstance()->PerformAudioProcessing(&params).IsOK());
  EXPECT_EQ(mono.writer->samples, (std::vector<float>{-1.0f, 0.0f, 1.0f}));
  EXPECT_EQ(stereo.writer->samples, (std::vector<float>{-1.0f, -10.0f, 1.0f, 10.0f}));
}

// Ten minutes at 48 kHz of 0.1 plus a small 100 Hz tone. A single-precision sum stops
// growing near 2^21 and puts the mean near 0.073, leaving a large offset behind.
TEST(OfflineAudioProcessorDCAdjust, MeanOfTenMinutesIsRemovedWithinOneMillionth) {
  constexpr VostTime kFrames = 28800000;
  // 480 frames at 48 kHz are one cycle of 100 Hz. The clip holds exactly 60000 cycles, so the sine
  // adds nothing to the mean and only the 0.1 has to go.
  constexpr int kPeriod = 480;
  std::vector<float> tone(kPeriod);
  for (int i = 0; i < kPeriod; ++i) tone[size_t(i)] = 0.1f + 0.01f * float(std::sin(2.0 * M_PI * i / kPeriod));
  OfflineAudioProcessorParams params;
  params.AdoptReader(new OfflinePeriodicReader(kFrames, tone));
  // The summing writer is enough here, because the check needs only the frame count and the sum of
  // the output, not 28800000 stored samples.
  auto* writer = new OfflineSummingWriter(1);
  params.AdoptWriter(writer);
  ASSERT_TRUE(OfflineAudioProcessorDCAdjust::GetInstance()->PerformAudioProcessing(&params).IsOK());
  EXPECT_EQ(writer->frames, kFrames);
  // The output's own mean is the offset that was left behind.
  EXPECT_LT(std::fabs(writer->sums[0] / double(kFrames)), 1e-6);
}

// Each clip is gone through twice, once to find the mean and once to subtract it, and progress
// starts again from 0 for each pass.
TEST(OfflineAudioProcessorDCAdjust, ProgressRisesOnceForEachPassOfEachClip) {
  OfflineProgressRecorder<OfflineAudioProcessorParams> params;
  OfflineAdoptMemoryPair(params, std::vector<float>(70000, 1.0f), 1);
  OfflineAdoptMemoryPair(params, std::vector<float>(40000, 1.0f), 1);
  ASSERT_TRUE(OfflineAudioProcessorDCAdjust::GetInstance()->PerformAudioProcessing(&params).IsOK());
  // Progress is reported as block start over clip length, in blocks of 32768 frames. 70000 frames
  // give three values per pass and 40000 give two, so two passes of each make 6 + 4, and the
  // closing 1.0 is the eleventh.
  const std::vector<float> rises = {0.0f, 32768.0f / 70000, 65536.0f / 70000, 0.0f, 32768.0f / 70000,
                                    65536.0f / 70000, 0.0f, 32768.0f / 40000, 0.0f, 32768.0f / 40000, 1.0f};
  ASSERT_EQ(params.values.size(), rises.size());
  for (size_t i = 0; i < rises.size(); ++i) EXPECT_FLOAT_EQ(params.values[i], rises[i]) << i;
}

// The factor is 10 to the power dB / 20. At 0 dB it has to be exactly 1, not merely close, since
// the next test demands unchanged bits.
TEST(OfflineAudioProcessorGain, FactorsFollowTheDecibels) {
  EXPECT_EQ(OfflineAudioProcessorGain::FactorFromDB(0.0f), 1.0f);
  EXPECT_NEAR(OfflineAudioProcessorGain::FactorFromDB(-6.0f), 0.501187f, 1e-6f);
  EXPECT_NEAR(OfflineAudioProcessorGain::FactorFromDB(6.0206f), 2.0f, 1e-5f);
}

TEST(OfflineAudioProcessorGain, ZeroDecibelsLeavesEverySampleBitIdenticalAndSixDoubles) {
  // Six samples divide evenly into frames of one, two or three channels, so the same input serves
  // every pass of the loop.
  const std::vector<float> input = {0.1f, -0.3f, 1e-30f, -0.0f, 0.7f, 0.9f};
  for (long channels : {1L, 2L, 3L}) {
    OfflineAudioProcessorGainParams unity;
    OfflineTestPair same = OfflineAdoptMemoryPair(unity, input, channels);
    ASSERT_TRUE(OfflineAudioProcessorGain::GetInstance()->PerformAudioProcessing(&unity).IsOK());
    // Comparing bytes also catches a change from -0.0 to 0.0, which a comparison of float values
    // would accept as equal.
    EXPECT_EQ(std::memcmp(same.writer->samples.data(), input.data(), input.size() * sizeof(float)), 0);
    OfflineAudioProcessorGainParams doubling;
    doubling.fGainDB = 6.0206f;
    OfflineTestPair twice = OfflineAdoptMemoryPair(doubling, input, channels);
    ASSERT_TRUE(OfflineAudioProcessorGain::GetInstance()->PerformAudioProcessing(&doubling).IsOK());
    // 6.0206 dB is only nearly a factor of 2, so this comparison needs a tolerance.
    for (size_t i = 0; i < input.size(); ++i) EXPECT_NEAR(twice.writer->samples[i], 2.0f * input[i], 1e-5f);
  }
}

TEST(OfflineAudioProcessorGain, GainWithoutAFiniteFactorIsRefusedBeforeAnythingIsWritten) {
  // 1000 dB would be a factor of 10 to the power 50, far beyond the largest float of about 3.4e38,
  // so it becomes infinite just as the infinite setting does.
  for (float dB : {1000.0f, NAN, INFINITY}) {
    OfflineAudioProcessorGainParams params;
    params.fGainDB = dB;
    OfflineTestPair pair = OfflineAdoptMemoryPair(params, {0.5f}, 1);
    EXPECT_EQ(OfflineAudioProcessorGain::GetInstance()->PerformAudioProcessing(&params).code, kVostAudioProcFailed);
    EXPECT_TRUE(pair.writer->writes.empty());
    // A refused run still has to bring the progress to its end, so that whoever waits for the
    // progress is not left hanging.
    EXPECT_GE(params.GetProgress(), 1.0f);
  }
}

TEST(OfflineAudioProcessorInvertPhase, TwiceGivesBackEverySampleExactly) {
  // 3e-39 lies below the smallest normal float, so it would be lost if tiny values were flushed to
  // zero on the way.
  const std::vector<float> input = {0.0f, 0.25f, -1.0f, 3e-39f};
  OfflineAudioProcessorParams once;
  OfflineTestPair first = OfflineAdoptMemoryPair(once, input, 2);
  ASSERT_TRUE(OfflineAudioProcessorInvertPhase::GetInstance()->PerformAudioProcessing(&once).IsOK());
  // Inverting 0.0 has to set its sign bit. Computing 0 - x instead would leave a positive zero
  // here.
  EXPECT_TRUE(std::signbit(first.writer->samples[0]));
  OfflineAudioProcessorParams again;
  // The first run's output is the second run's input, so any rounding in either run would show in
  // the byte comparison.
  OfflineTestPair second = OfflineAdoptMemoryPair(again, first.writer->samples, 2);
  ASSERT_TRUE(OfflineAudioProcessorInvertPhase::GetInstance()->PerformAudioProcessing(&again).IsOK());
  EXPECT_EQ(std::memcmp(second.writer->samples.data(), input.data(), input.size() * sizeof(float)), 0);
}

class OfflineAudioProcessorReverseTest : public ::testing::TestWithParam<long> {};

// The source is read forwards and each block is written, reversed, at its mirrored place, so the
// whole range never has to be in memory at once.
TEST_P(OfflineAudioProcessorReverseTest, SeventyThousandFramesComeOutBackwardsInMirrorBlocks) {
  const long K = GetParam();
  constexpr VostTime kFrames = 70000;
  OfflineProgressRecorder<OfflineAudioProcessorParams> params;
  OfflineTestPair pair = OfflineAdoptMemoryPair(params, OfflineCountingSamples(kFrames, K), K);
  ASSERT_TRUE(OfflineAudioProcessorReverse::GetInstance()->PerformAudioProcessing(&params).IsOK());
  // 70000 frames are two full blocks of 32768 and a rest of 70000 - 65536 = 4464.
  EXPECT_EQ(pair.reader->reads, (std::vector<OfflineTestCall>{{0, 32768}, {32768, 32768}, {65536, 4464}}));
  // A block read at start with n frames is written at 70000 - start - n. The first goes to 70000 -
  // 0 - 32768 = 37232, and the short last one lands at 0.
  EXPECT_EQ(pair.writer->writes, (std::vector<OfflineTestCall>{{37232, 32768}, {4464, 32768}, {0, 4464}}));
  // The length has to be right before the loop below looks up every frame.
  ASSERT_EQ(pair.writer->Frames(), kFrames);
  for (VostTime f = 0; f < kFrames; ++f) {
    for (long c = 0; c < K; ++c) {
      // Only the frames change order; the channels inside a frame stay where they are. With three
      // channels, output frame 0 is source frame 69999 and holds 209998, 209999 and 210000.
      ASSERT_EQ(pair.writer->At(f, c), float((kFrames - 1 - f) * K + c + 1)) << f << " " << c;
    }
  }
  // Reverse ends above 1 rather than at 1, so a check of the final progress that covers this
  // processor too has to ask for at least 1.
  EXPECT_FLOAT_EQ(params.values.back(), 1.01f);
}

INSTANTIATE_TEST_SUITE_P(Channels, OfflineAudioProcessorReverseTest, ::testing::Values(1L, 3L));

TEST(OfflineAudioProcessorSwapChannels, ExchangesLeftAndRight) {
  OfflineAudioProcessorParams params;
  // Two frames with four different values, so that exchanging whole frames instead of the channels
  // within each would fail.
  OfflineTestPair pair = OfflineAdoptMemoryPair(params, {0.25f, -0.5f, 1.0f, 2.0f}, 2);
  ASSERT_TRUE(OfflineAudioProcessorSwapChannels::GetInstance()->PerformAudioProcessing(&params).IsOK());
  EXPECT_EQ(pair.writer->samples, (std::vector<float>{-0.5f, 0.25f, 2.0f, 1.0f}));
}

TEST(OfflineAudioProcessorSwapChannels, ARangeThatIsNotStereoFailsTheRunWithNothingWritten) {
  // One channel too few and one too many. The channel count is checked before any frame is read,
  // which is why the reader sees no call either.
  for (long channels : {1L, 3L}) {
    OfflineAudioProcessorParams params;
    OfflineTestPair pair = OfflineAdoptMemoryPair(params, std::vector<float>(size_t(6 * channels)), channels);
    EXPECT_EQ(OfflineAudioProcessorSwapChannels::GetInstance()->PerformAudioProcessing(&params).code,
              kVostAudioProcFailed);
    EXPECT_TRUE(pair.reader->reads.empty());
    EXPECT_TRUE(pair.writer->writes.empty());
  }
}

// A positive setting is itself the output length and the length of the range does not matter. The
// replace setting takes the length from the range instead.
TEST(OfflineAudioProcessorSilence, ReplacesARangeOrInsertsTheEnteredLength) {
  struct Case {
    VostTime setting;
    VostTime rangeFrames;
    VostTime expectedFrames;
  };
  // The second case puts 48000 frames in place of a range of 10, and the third inserts them at a
  // range with no frames at all.
  for (const Case& c : {Case{kOfflineSilenceReplaceSelWithSilence, 1000, 1000}, Case{48000, 10, 48000},
                        Case{48000, 0, 48000}}) {
    OfflineSilenceParams params;
    params.fSilenceDuration = c.setting;
    OfflineTestPair pair = OfflineAdoptMemoryPair(params, std::vector<float>(size_t(2 * c.rangeFrames), 0.5f), 2);
    ASSERT_TRUE(OfflineAudioProcessorSilence::GetInstance()->PerformAudioProcessing(&params).IsOK());
    // The output does not depend on the source, so reading it would be wasted work.
    EXPECT_TRUE(pair.reader->reads.empty());
    EXPECT_EQ(pair.writer->GetDuration(), c.expectedFrames);
    EXPECT_EQ(pair.writer->samples, std::vector<float>(size_t(2 * c.expectedFrames), 0.0f));
  }
}

TEST(OfflineAudioProcessorSilence, UnsetOrDialogSentinelLengthIsRefused) {
  // None of these three settings gives a length to write. The dialog setting has to be turned into
  // a real length by the configuration step before the processing runs.
  for (VostTime setting : {kOfflineSilenceUninitializedTime, kOfflineSilenceInsertSilenceWithDlg, VostTime(0)}) {
    OfflineSilenceParams params;
    params.fSilenceDuration = setting;
    OfflineTestPair pair = OfflineAdoptMemoryPair(params, {1.0f}, 1);
    EXPECT_EQ(OfflineAudioProcessorSilence::GetInstance()->PerformAudioProcessing(&params).code,
              kVostAudioProcFailed);
    EXPECT_TRUE(pair.writer->writes.empty());
  }
}

TEST(OfflineAudioProcessorSilence, InsertDialogProceedsOnlyWithAPositiveLength) {
  OfflineScriptedDialogs dialogs;
  struct Case {
    VostTime answer;
    bool proceeds;
    VostTime stored;
  };
  // An answer of -1 or 0 stops the operation and leaves the setting that asks for the dialog in
  // place, so the next attempt asks again. Only the 48000 is stored.
  for (const Case& c : {Case{-1, false, kOfflineSilenceInsertSilenceWithDlg},
                        Case{0, false, kOfflineSilenceInsertSilenceWithDlg}, Case{48000, true, 48000}}) {
    OfflineSilenceParams params;
    params.fSilenceDuration = kOfflineSilenceInsertSilenceWithDlg;
    dialogs.silence = c.answer;
    EXPECT_EQ(OfflineAudioProcessorSilence::GetInstance()->DisplayAudioProcessorConfiguration(&params), c.proceeds);
    EXPECT_EQ(params.fSilenceDuration, c.stored);
  }
  // Remembering the count of dialogs shown so far lets the last check prove that replacing a
  // selection proceeds without asking.
  const int asked = dialogs.runs;
  OfflineSilenceParams replace;
  replace.fSilenceDuration = kOfflineSilenceReplaceSelWithSilence;
  EXPECT_TRUE(OfflineAudioProcessorSilence::GetInstance()->DisplayAudioProcessorConfiguration(&replace));
  EXPECT_EQ(dialogs.runs, asked);
}

// A false result does not mean that the params are untouched: the -7.5 dB is in them although the
// dialog was cancelled. A caller that needs the old gain has to keep it.
TEST(OfflineAudioProcessorGain, DialogStoresItsValueAfterCancelToo) {
  OfflineScriptedDialogs dialogs;
  dialogs.proceed = false;
  dialogs.gain = -7.5f;
  OfflineAudioProcessorGainParams params;
  EXPECT_FALSE(OfflineAudioProcessorGain::GetInstance()->DisplayAudioProcessorConfiguration(&params));
  EXPECT_EQ(params.fGainDB, -7.5f);
}

// Every sample-wise processor over ranges of different channel counts, an empty range, and
// the cases that share the loop: each range gets its own output of its own channel count.
struct Processor {
  const char* name;
  // A function instead of a pointer to the processor, so that listing the test cases does not
  // fetch the instances; that happens in the test bodies.
  OfflineAudioProcessor* (*get)();
};

class OfflineSampleWiseCommon : public ::testing::TestWithParam<Processor> {};

TEST_P(OfflineSampleWiseCommon, EmptyRangeIsNeitherReadNorWrittenAndProgressEndsAtOne) {
  OfflineAudioProcessor* processor = GetParam().get();
  auto params = processor->CreateDefaultParams();
  // The cast gives null for the other processors' params. Silence needs the replace setting so
  // that its output length follows the range, like the others.
  if (auto* silence = dynamic_cast<OfflineSilenceParams*>(params.get())) {
    silence->fSilenceDuration = kOfflineSilenceReplaceSelWithSilence;
  }
  // Two channels, because the channel swap refuses any other count.
  OfflineTestPair pair = OfflineAdoptMemoryPair(*params, {}, 2);
  EXPECT_TRUE(processor->PerformAudioProcessing(params.get()).IsOK());
  EXPECT_TRUE(pair.reader->reads.empty());
  EXPECT_TRUE(pair.writer->writes.empty());
  EXPECT_EQ(pair.writer->GetDuration(), 0);
  EXPECT_GE(params->GetProgress(), 1.0f);

  // The second half uses params without a single range. The processor must agree to go ahead and
  // still finish its progress; the error code of that run is left open.
  auto none = processor->CreateDefaultParams();
  EXPECT_TRUE(processor->DisplayAudioProcessorConfiguration(none.get()));
  processor->PerformAudioProcessing(none.get());
  EXPECT_GE(none->GetProgress(), 1.0f);
}

TEST_P(OfflineSampleWiseCommon, StopsBeforeTheFirstBlockOnceCancelled) {
  OfflineAudioProcessor* processor = GetParam().get();
  auto params = processor->CreateDefaultParams();
  if (auto* silence = dynamic_cast<OfflineSilenceParams*>(params.get())) {
    silence->fSilenceDuration = kOfflineSilenceReplaceSelWithSilence;
  }
  OfflineTestPair pair = OfflineAdoptMemoryPair(*params, std::vector<float>(200), 2);
  // The flag is set before the run begins, so no block may be written, and the result has to say
  // cancelled rather than success.
  params->SetCancelled();
  EXPECT_EQ(processor->PerformAudioProcessing(params.get()).code, kVostAudioProcCancelled);
  EXPECT_TRUE(pair.writer->writes.empty());
  EXPECT_GE(params->GetProgress(), 1.0f);
}

TEST_P(OfflineSampleWiseCommon, AReadOrWriteFailureStopsTheRunWithThatError) {
  OfflineAudioProcessor* processor = GetParam().get();
  // The first pass makes the first read fail, the second makes the first write fail. Each builds
  // new params, so nothing carries over from the failed run.
  for (bool failRead : {true, false}) {
    auto params = processor->CreateDefaultParams();
    if (auto* silence = dynamic_cast<OfflineSilenceParams*>(params.get())) {
      silence->fSilenceDuration = kOfflineSilenceReplaceSelWithSilence;
      if (failRead) continue;  // silence reads nothing
    }
    // 70000 frames take three blocks, so a run that carried on after the failure would show
    // further writes.
    OfflineTestPair pair = OfflineAdoptMemoryPair(*params, std::vector<float>(2 * 70000), 2);
    // A second range behind the failing one shows that the error ends the whole run and not just
    // its own range.
    OfflineTestPair later = OfflineAdoptMemoryPair(*params, std::vector<float>(20), 2);
    (failRead ? pair.reader->failAtRead : pair.writer->failAtWrite) = 1;
    const VostErr err = processor->PerformAudioProcessing(params.get());
    EXPECT_EQ(err.code, failRead ? kVostErrErrorReadingInFile : kVostErrErrorWritingInFile);
    // After a failed read there is nothing to write. After a failed write the writer may have
    // recorded that one attempt, but no more.
    EXPECT_LE(pair.writer->writes.size(), failRead ? 0u : 1u);
    EXPECT_TRUE(later.writer->writes.empty());
    EXPECT_GE(params->GetProgress(), 1.0f);
  }
}

// Each lambda names the base class as its return type because the function pointer in Processor
// has to match exactly; without it the lambda would return the derived pointer and not convert. A
// new sample-wise processor gets all three shared tests by being listed here.
INSTANTIATE_TEST_SUITE_P(
    Processors, OfflineSampleWiseCommon,
    ::testing::Values(Processor{"DCAdjust", []() -> OfflineAudioProcessor* { return OfflineAudioProcessorDCAdjust::GetInstance(); }},
                      Processor{"Gain", []() -> OfflineAudioProcessor* { return OfflineAudioProcessorGain::GetInstance(); }},
                      Processor{"InvertPhase", []() -> OfflineAudioProcessor* { return OfflineAudioProcessorInvertPhase::GetInstance(); }},
                      Processor{"Reverse", []() -> OfflineAudioProcessor* { return OfflineAudioProcessorReverse::GetInstance(); }},
                      Processor{"SwapChannels", []() -> OfflineAudioProcessor* { return OfflineAudioProcessorSwapChannels::GetInstance(); }},
                      Processor{"Silence", []() -> OfflineAudioProcessor* { return OfflineAudioProcessorSilence::GetInstance(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The range with more channels comes second, so a buffer sized for the first one alone would be
// too small. 40000 frames also need a second, shorter block of 7232, and at 0 dB the output has to
// equal the input.
TEST(OfflineSampleWise, TwoRangesOfDifferentChannelCountsGetTheirOwnOutputs) {
  OfflineAudioProcessorGainParams params;
  params.fGainDB = 0.0f;
  OfflineTestPair mono = OfflineAdoptMemoryPair(params, OfflineCountingSamples(40000, 1), 1);
  OfflineTestPair five = OfflineAdoptMemoryPair(params, OfflineCountingSamples(40000, 5), 5);
  ASSERT_TRUE(OfflineAudioProcessorGain::GetInstance()->PerformAudioProcessing(&params).IsOK());
  EXPECT_EQ(mono.writer->samples, OfflineCountingSamples(40000, 1));
  EXPECT_EQ(five.writer->samples, OfflineCountingSamples(40000, 5));
}

TEST(OfflineSampleWise, LengthyAboveFiveMillionSamplesForDCAdjustAndReverseOnly) {
  struct Case {
    VostTime frames;
    bool lengthy;
  };
  // The limit counts samples, not frames: 2500000 stereo frames are exactly 5000000 samples and
  // not yet lengthy, while one frame more gives 5000002.
  for (const Case& c : {Case{2500000, false}, Case{2500001, true}}) {
    OfflineAudioProcessorParams params;
    params.AdoptReader(new OfflineGeneratedReader(c.frames, 2, [](VostTime, long) { return 0.0f; }));
    params.AdoptWriter(new OfflineMemoryWriter(2));
    EXPECT_EQ(OfflineAudioProcessorDCAdjust::GetInstance()->IsLengthy(&params), c.lengthy);
    EXPECT_EQ(OfflineAudioProcessorReverse::GetInstance()->IsLengthy(&params), c.lengthy);
    // Gain and phase inversion call themselves lengthy at both sizes, so the limit does not apply
    // to them.
    EXPECT_TRUE(OfflineAudioProcessorGain::GetInstance()->IsLengthy(&params));
    EXPECT_TRUE(OfflineAudioProcessorInvertPhase::GetInstance()->IsLengthy(&params));
  }
}

}  // namespace
