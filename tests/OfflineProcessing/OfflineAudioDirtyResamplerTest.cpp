/*
 * Checks a processor that changes the length of audio by one of four algorithms, mostly by running
 * it beside the two processors whose results it must equal. Input and output stay in memory: a
 * helper sets the new length and algorithm, runs a processor and returns the samples written. The
 * last test goes through scripted dialogs instead and pairs what the configuration step accepts
 * with what processing then does.
 */
#include "OfflineProcessing/OfflineAudioDirtyResampler.h"

#include <gtest/gtest.h>

#include "OfflineProcessing/OfflineAudioResample.h"
#include "OfflineProcessing/OfflineAudioTimeStretch.h"
#include "OfflineProcessing/OfflineScriptedDialogs.h"
#include "OfflineProcessing/OfflineTestIO.h"

namespace {

// The processor's parameters must derive from OfflineAudioDurationParams, as the cast is not
// checked. The algorithm number is the processor's own, so the same number can mean different
// things to two processors.
std::vector<float> RunDurationProcessor(OfflineAudioProcessor& processor, const std::vector<float>& input, long channels,
                       VostTime newDuration, int32_t algorithm) {
  auto params = processor.CreateDefaultParams();
  auto* settings = dynamic_cast<OfflineAudioDurationParams*>(params.get());
  settings->fNewDuration = newDuration;
  settings->fAlgorithm = algorithm;
  OfflineTestPair pair = OfflineAdoptMemoryPair(*params, input, channels);
  EXPECT_TRUE(processor.PerformAudioProcessing(params.get()).IsOK());
  EXPECT_EQ(params->GetProgress(), 1.0f);
  return pair.writer->samples;
}

TEST(OfflineAudioDirtyResampler, DefaultsToTheSearchingStretchWithNoLengthSet) {
  auto params = OfflineAudioDirtyResampler::GetInstance()->CreateDefaultParams();
  auto* settings = dynamic_cast<OfflineAudioDirtyResamplerParams*>(params.get());
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->fAlgorithm, 0);
  EXPECT_EQ(settings->fNewDuration, OfflineAudioDurationParams::kUnsetDuration);
}

// Each algorithm makes exactly what the processor it borrows from makes.
TEST(OfflineAudioDirtyResampler, AlgorithmsMatchTheStretcherAndTheResampler) {
  const std::vector<float> input = OfflineSine(30000, 2, 523.0, 48000.0);
  OfflineAudioDirtyResampler& dirty = *OfflineAudioDirtyResampler::GetInstance();
  // One length stretches the 30000 frames and one shrinks them. Algorithms 0 and 1 match the
  // stretcher's 0 and 1, while 2 and 3 match the resampler's 0 and 1.
  for (VostTime N : {VostTime(45000), VostTime(17000)}) {
    EXPECT_EQ(RunDurationProcessor(dirty, input, 2, N, 0), RunDurationProcessor(*OfflineAudioTimeStretch::GetInstance(), input, 2, N, 0));
    EXPECT_EQ(RunDurationProcessor(dirty, input, 2, N, 1), RunDurationProcessor(*OfflineAudioTimeStretch::GetInstance(), input, 2, N, 1));
    EXPECT_EQ(RunDurationProcessor(dirty, input, 2, N, 2), RunDurationProcessor(*OfflineAudioResample::GetInstance(), input, 2, N, 0));
    EXPECT_EQ(RunDurationProcessor(dirty, input, 2, N, 3), RunDurationProcessor(*OfflineAudioResample::GetInstance(), input, 2, N, 1));
  }
}

TEST(OfflineAudioDirtyResampler, NearestPicksFramesOfAnyChannelCount) {
  const std::vector<float> out = RunDurationProcessor(*OfflineAudioDirtyResampler::GetInstance(), OfflineCountingSamples(10001, 3), 3, 5001, 3);
  ASSERT_EQ(out.size(), 3u * 5001);
  for (size_t i = 0; i < 5001; ++i) {
    // Going from 10001 frames to 5001 maps first to first and last to last, a step of 10000 / 5000
    // = 2, so output frame i is input frame 2 * i.
    for (size_t c = 0; c < 3; ++c) ASSERT_EQ(out[3 * i + c], float(3 * (2 * i) + c + 1)) << i;
  }
  const std::vector<float> stretched = RunDurationProcessor(*OfflineAudioDirtyResampler::GetInstance(), OfflineCountingSamples(3, 1), 1, 7, 3);
  // Here the step is 2 / 6, and positions round down: output frame 2 lies at 0.67 and still takes
  // the first sample.
  EXPECT_EQ(stretched, (std::vector<float>{1, 1, 1, 2, 2, 2, 3}));
}

TEST(OfflineAudioDirtyResampler, LengthsTheAlgorithmCannotMakeAreRefusedAndUnknownOnesDoNothing) {
  struct Case {
    VostTime newDuration;
    int32_t algorithm;
    int32_t expected;
    bool dialogProceeds;
  };
  OfflineScriptedDialogs dialogs;
  // Nearest, number 3, needs at least two frames, while number 2 can make a single one. Numbers
  // outside 0 to 3 pass the dialog, and processing reports success without writing.
  for (const Case& c : {Case{1, 3, kVostAudioProcFailed, false}, Case{0, 2, kVostAudioProcFailed, false},
                        Case{0, 0, kVostAudioProcFailed, false}, Case{1, 2, kVostOK, true},
                        Case{2, 3, kVostOK, true}, Case{5000, 4, kVostOK, true}, Case{5000, -1, kVostOK, true}}) {
    OfflineAudioDirtyResamplerParams params;
    dialogs.duration = c.newDuration;
    dialogs.algorithmAnswer = c.algorithm;
    EXPECT_EQ(OfflineAudioDirtyResampler::GetInstance()->DisplayAudioProcessorConfiguration(&params), c.dialogProceeds);
    // The length entered is kept even when the dialog refuses it, so processing has to refuse it
    // again by itself.
    EXPECT_EQ(params.fNewDuration, c.newDuration);
    OfflineTestPair pair = OfflineAdoptMemoryPair(params, std::vector<float>(100, 0.5f), 1);
    EXPECT_EQ(OfflineAudioDirtyResampler::GetInstance()->PerformAudioProcessing(&params).code, c.expected);
    if (c.expected != kVostOK || c.algorithm > 3 || c.algorithm < 0) {
      EXPECT_TRUE(pair.writer->writes.empty());
    } else {
      EXPECT_EQ(pair.writer->Frames(), c.newDuration);
    }
    EXPECT_EQ(params.GetProgress(), 1.0f);
  }
  EXPECT_EQ(dialogs.lastTitle, "MIOfflineAudioDirtyResampler");
}

}  // namespace
