/*
 * Checks a container that holds one spline per plug-in parameter and answers a parameter's value
 * at a given time. Knots are added through the spline pointer and read back through the container.
 * Indices outside the range give a null spline and the value zero, and archiving reports success
 * without moving a byte.
 */
#include "Source/Vost/_ME/MEAudioPluginAutomationData.h"

#include <gtest/gtest.h>

#include <vector>

#include "Source/Vost/Archive/VostMemArchiveHandler.h"

namespace {

TEST(MEAudioPluginAutomationData, ANewContainerAnswersZeroEverywhere) {
  MEAudioPluginAutomationData data(5);
  EXPECT_EQ(data.GetParameterCount(), 5);
  for (long p = 0; p < 5; ++p) {
    ASSERT_NE(data.GetSplineForParameter(p), nullptr);
    EXPECT_EQ(data.GetSplineForParameter(p)->knotCount(), 0);
    for (VostTime t : {VostTime{-10}, VostTime{0}, VostTime{48000}}) {
      // Starts true here and false in the later tests, which shows that the lookup leaves the flag
      // as it was.
      bool flag = true;
      EXPECT_EQ(data.GetValueForParameter(t, p, flag), 0.0f);
      EXPECT_TRUE(flag);
    }
  }
  EXPECT_NE(data.GetSplineForParameter(0), data.GetSplineForParameter(1));
}

TEST(MEAudioPluginAutomationData, EachParameterReadsItsOwnCurve) {
  MEAudioPluginAutomationData data(3);
  // One knot at time 100: time 50 lies before it and reads 0, time 200 lies after it and holds
  // 0.5.
  data.GetSplineForParameter(1)->addKnot(new cSplineKnot(100, 0.5f));
  bool flag = false;
  EXPECT_EQ(data.GetValueForParameter(50, 1, flag), 0.0f);
  EXPECT_EQ(data.GetValueForParameter(200, 1, flag), 0.5f);
  EXPECT_EQ(data.GetValueForParameter(200, 0, flag), 0.0f);
  EXPECT_FALSE(flag);
}

TEST(MEAudioPluginAutomationData, UnknownParametersHaveNoCurve) {
  MEAudioPluginAutomationData data(2);
  bool flag = false;
  EXPECT_EQ(data.GetSplineForParameter(2), nullptr);
  EXPECT_EQ(data.GetSplineForParameter(-1), nullptr);
  EXPECT_EQ(data.GetValueForParameter(0, 7, flag), 0.0f);
  // A negative count is taken as zero.
  MEAudioPluginAutomationData none(-3);
  EXPECT_EQ(none.GetParameterCount(), 0);
}

TEST(MEAudioPluginAutomationData, ArchivingWritesAndReadsNothing) {
  MEAudioPluginAutomationData data(4);
  std::vector<uint8_t> block(64);
  VostMemArchiveHandler writer(block.data(), block.size(), true);
  EXPECT_TRUE(data.WriteToArchive(&writer));
  EXPECT_EQ(writer.GetSizeWritten(), 0u);
  VostMemArchiveHandler reader(block.data(), block.size(), false);
  EXPECT_TRUE(data.ReadFromArchive(&reader));
  EXPECT_EQ(reader.GetSizeRead(), 0u);
}

}  // namespace
