/*
 * Checks reading at and beyond the edges of a range, and the scratch file that holds intermediate
 * audio. The forgiving read fills whatever lies outside the range with silence and passes just the
 * overlapping part to the plain read, which itself refuses any overhang. The scratch tests cover
 * gaps, reading past the end, and creation in a folder that does not exist.
 */
#include "OfflineProcessing/OfflineAudioReader.h"

#include <gtest/gtest.h>

#include "OfflineProcessing/OfflineAudioScratch.h"
#include "OfflineProcessing/OfflineTestIO.h"
#include "support/TestFolder.h"

namespace {

// Neither silence nor a sample value used here, so a cell that still holds it was not written.
constexpr float kUntouched = -99.0f;

// Besides the samples, each case lists the plain reads expected underneath as start and count; an
// empty list means that the source must not be touched.
struct SafeReadCase {
  const char* name;
  VostTime start;
  VostTime n;
  std::vector<float> expected;  // the window of a 3-frame stereo range holding 1 .. 6
  std::vector<OfflineTestCall> reads;
};

class OfflineAudioReaderSafeRead : public ::testing::TestWithParam<SafeReadCase> {};

TEST_P(OfflineAudioReaderSafeRead, FillsFramesOutsideTheRangeWithSilence) {
  const SafeReadCase& c = GetParam();
  OfflineMemoryReader reader(OfflineCountingSamples(3, 2), 2);
  // One stereo frame more than is asked for, as a guard against writing past the window.
  std::vector<float> window(size_t(c.n) * 2 + 2, kUntouched);
  EXPECT_TRUE(reader.ReadFramesSafe(window.data(), c.start, c.n).IsOK());
  std::vector<float> expected = c.expected;
  // Pads the expected samples with the marker, so the comparison covers the guard frame as well.
  expected.resize(window.size(), kUntouched);
  EXPECT_EQ(window, expected);
  EXPECT_EQ(reader.reads, c.reads);
}

// A window from -5 over 10 frames has 5 silent frames, then the 3 real ones read as {0, 3}, then 2
// silent ones: 10 zeros, 1 to 6, 4 zeros. The case at INT64_MIN rules out arithmetic that negates
// the start, since that value has no positive counterpart in 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Windows, OfflineAudioReaderSafeRead,
    ::testing::Values(
        SafeReadCase{"OverhangingBothEnds", -5, 10, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0, 0, 0}, {{0, 3}}},
        SafeReadCase{"Inside", 1, 2, {3, 4, 5, 6}, {{1, 2}}},
        SafeReadCase{"BeforeTheStartOnly", -4, 2, {0, 0, 0, 0}, {}},
        SafeReadCase{"StartingAtTheEnd", 3, 2, {0, 0, 0, 0}, {}},
        SafeReadCase{"FarPastTheEnd", 1000, 1, {0, 0}, {}},
        SafeReadCase{"TailOverhang", 2, 3, {5, 6, 0, 0, 0, 0}, {{2, 1}}},
        SafeReadCase{"NothingAsked", 1, 0, {}, {}},
        SafeReadCase{"FarthestBeforeTheStart", INT64_MIN, 1, {0, 0}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OfflineAudioReader, SafeReadReturnsTheFailureOfTheInsidePart) {
  OfflineMemoryReader reader(OfflineCountingSamples(3, 1), 1);
  reader.failAtRead = 1;
  float window[6];
  // The window holds 2 silent frames, 3 real ones and 1 silent; the error from the middle part
  // must not be lost to the filling around it.
  EXPECT_EQ(reader.ReadFramesSafe(window, -2, 6).code, kVostErrErrorReadingInFile);
}

TEST(OfflineAudioReader, PlainReadRefusesAWindowOutsideTheRange) {
  OfflineMemoryReader reader(OfflineCountingSamples(3, 1), 1);
  float window[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
  // Frames 1 to 3 are wanted but the last is 2, so the whole read is refused instead of being
  // shortened.
  EXPECT_EQ(reader.ReadFrames(window, 1, 3).code, kVostErrErrorReadingInFile);
  EXPECT_EQ(reader.ReadFrames(window, -1, 1).code, kVostErrErrorReadingInFile);
  EXPECT_EQ(window[0], kUntouched);
}

TEST(OfflineAudioScratch, ReadsBackWhatWasWrittenWithGapsAsSilenceAndLeavesNoFile) {
  TestFolder folder;
  VostErr err;
  auto scratch = OfflineAudioScratch::Create(folder.Path(), 2, &err);
  ASSERT_NE(scratch, nullptr);
  const float block[] = {1, 2, 3, 4};
  // Writes at frame 3 of an empty scratch, so the duration becomes 3 + 2 = 5 and frames 0 to 2
  // must read back as zeros.
  ASSERT_TRUE(scratch->WriteFrames(block, 3, 2).IsOK());
  EXPECT_EQ(scratch->GetDuration(), 5);
  // The folder looks empty even while the scratch is in use, so there is no file to clean up if
  // the program stops.
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
  std::vector<float> all(10, kUntouched);
  ASSERT_TRUE(scratch->ReadFrames(all.data(), 0, 5).IsOK());
  EXPECT_EQ(all, (std::vector<float>{0, 0, 0, 0, 0, 0, 1, 2, 3, 4}));
  // Frames 4 and 5 are asked for but the scratch ends after 4.
  EXPECT_EQ(scratch->ReadFrames(all.data(), 4, 2).code, kVostErrErrorReadingInFile);
}

TEST(OfflineAudioScratch, CannotBeMadeInAMissingFolder) {
  TestFolder folder;
  VostErr err;
  // Failure shows as a null scratch, with the reason in err.
  EXPECT_EQ(OfflineAudioScratch::Create(folder.File("missing"), 1, &err), nullptr);
  EXPECT_EQ(err.code, kVostErrCannotOpenFileForWriting);
}

}  // namespace
