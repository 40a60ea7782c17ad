// Snapping: the candidates and their order, the radius, Command, negative times, vertical
// positions, shifting a rectangle, and the database of object bounds over a nested tree.

#include "Source/MI/Model/MISnapper.h"

#include <gtest/gtest.h>

#include "MIModelTestSupport.h"
#include "Source/MI/Model/MITimelineGrid.h"

using namespace mi_test;

namespace {

// 1,000 frames and 1 position per pixel; everything else set by each case.
class FakeSnapContext : public MISnapContext {
public:
  double doubleTimeToPixel(double frames) const override { return frames / 1000.0; }
  double pixelToDoubleTime(double pixels) const override { return pixels * 1000.0; }
  double vposToPixel(double vpos) const override { return vpos; }
  double pixelToVPos(double pixels) const override { return pixels; }
  uint32_t snapOptionsMask() const override { return fOptions; }
  double gridTimeUnit() const override { return fUnit; }
  MIVPos gridVSpacing() const override { return fVSpacing; }
  std::array<VostTime, 3> locators() const override { return fLocators; }
  std::vector<VostTime> markers() const override { return fMarkers; }
  const MISnapperDB* snapperDB() const override { return fDB; }

  uint32_t fOptions = 0x1F;
  double fUnit = 0.0;
  MIVPos fVSpacing = 0;
  std::array<VostTime, 3> fLocators{-1'000'000'000, -1'000'000'000, -1'000'000'000};
  std::vector<VostTime> fMarkers;
  const MISnapperDB* fDB = nullptr;
};

class MISnapperTest : public ModelTree {
protected:
  VostTime Snap(VostTime t, float* d, uint32_t modifiers = 0, int32_t avoid = -4) {
    return MISnapper(&fContext).snapTime(t, d, modifiers, avoid);
  }
  FakeSnapContext fContext;
  MISnapperDB fDB;
};

TEST_F(MISnapperTest, CommandReturnsTheInputWithTheNoSnapDistance) {
  fContext.fUnit = 10'000;
  fContext.fVSpacing = 27;
  float d = 0.0f;
  EXPECT_EQ(Snap(12'000, &d, kMISnapOffModifier), 12'000);
  EXPECT_EQ(d, 2000.0f);
  EXPECT_EQ(MISnapper(&fContext).snapVPos(30, &d, kMISnapOffModifier), 30);
  EXPECT_EQ(d, 2000.0f);
  const MIRect r{{12'000, 30}, {5'000, 20}};
  EXPECT_EQ(MISnapper(&fContext).snapRectByShifting(r, kMISnapOffModifier), r);
}

TEST_F(MISnapperTest, GridLinesAndTheRadius) {
  fContext.fOptions = kMISnapTimeGrid | kMISnapPositions;
  fContext.fUnit = 100'000;
  float d = 0.0f;
  EXPECT_EQ(Snap(105'000, &d), 100'000);
  EXPECT_FLOAT_EQ(d, 5.0f);
  EXPECT_EQ(Snap(195'000, &d), 200'000);
  EXPECT_FLOAT_EQ(d, 5.0f);
  EXPECT_EQ(Snap(300'000, &d), 300'000);  // exactly on a line: the lower one, at 0
  EXPECT_FLOAT_EQ(d, 0.0f);
  // A candidate exactly 14.0 pixels away is not taken; a little nearer it is.
  fContext.fOptions = kMISnapPositions;
  fContext.fMarkers = {64'000};
  EXPECT_EQ(Snap(50'000, &d), 50'000);
  EXPECT_EQ(d, 2000.0f);
  EXPECT_EQ(Snap(50'001, &d), 64'000);
  EXPECT_FLOAT_EQ(d, 13.999f);
  // Without any option bit nothing is a candidate.
  fContext.fOptions = 0;
  EXPECT_EQ(Snap(64'000, &d), 64'000);
  EXPECT_EQ(d, 2000.0f);
}

TEST_F(MISnapperTest, TiesGoToTheCandidateTestedFirst) {
  // The time is 100,000; every candidate is 4 pixels away, at A = 96,000 or B = 104,000, so
  // the winner tells which candidate was tested first.
  constexpr VostTime kA = 96'000;
  constexpr VostTime kB = 104'000;
  constexpr VostTime kFar = -1'000'000'000;
  AddClip("clip", fRoot.get(), kA, 0, kB - kA);
  fDB.refreshWholeSnapDB(fRoot.get());
  fContext.fDB = &fDB;
  struct Case {
    const char* what;
    uint32_t options;
    double unit;
    std::array<VostTime, 3> locators;
    std::vector<VostTime> markers;
    VostTime expected;
  };
  const uint32_t all = kMISnapTimeGrid | kMISnapPositions | kMISnapObjectTimes;
  const Case cases[] = {
      {"lower grid line before the upper and the rest", all, 8'000, {kB, kB, kB}, {kB}, kA},
      {"upper grid line before the locators", all, 13'000, {kA, kA, kA}, {kA}, kB},
      {"left locator before play", kMISnapPositions, 0, {kA, kB, kB}, {kB}, kA},
      {"play before the right locator", kMISnapPositions, 0, {kFar, kA, kB}, {kB}, kA},
      {"right locator before markers", kMISnapPositions, 0, {kFar, kFar, kA}, {kB}, kA},
      {"markers by index, before objects", kMISnapPositions | kMISnapObjectTimes, 0, {kFar, kFar, kFar}, {kB, kA}, kB},
      {"object start before its end", kMISnapObjectTimes, 0, {kB, kB, kB}, {kB}, kA},
  };
  for (const Case& c : cases) {
    fContext.fOptions = c.options;
    fContext.fUnit = c.unit;
    fContext.fLocators = c.locators;
    fContext.fMarkers = c.markers;
    float d = 0.0f;
    EXPECT_EQ(Snap(100'000, &d), c.expected) << c.what;
    EXPECT_FLOAT_EQ(d, 4.0f) << c.what;
  }
  // Leaving out a locator: -3 the left, -2 play, -1 the right.
  fContext.fOptions = kMISnapPositions;
  fContext.fMarkers = {};
  fContext.fLocators = {kA, kB, kA};
  float d = 0.0f;
  EXPECT_EQ(Snap(100'000, &d, 0, -3), kB);
  fContext.fLocators = {kB, kA, kB};
  EXPECT_EQ(Snap(100'000, &d, 0, -3), kA);
  EXPECT_EQ(Snap(100'000, &d, 0, -2), kB);
  fContext.fLocators = {kFar, kFar, kA};
  EXPECT_EQ(Snap(100'000, &d, 0, -1), 100'000);
}

TEST_F(MISnapperTest, AFarNegativeTimeIsNotPulledToZero) {
  fContext.fOptions = kMISnapTimeGrid;
  fContext.fUnit = 1'000'000;  // 1,000 pixels
  float d = 0.0f;
  EXPECT_EQ(Snap(-900'000, &d), -900'000);  // 100 px from -1,000,000 and 900 px from 0
  EXPECT_EQ(d, 2000.0f);
  EXPECT_EQ(Snap(-995'000, &d), -1'000'000);
  EXPECT_FLOAT_EQ(d, 5.0f);
  EXPECT_EQ(Snap(-3'000, &d), 0);
  EXPECT_FLOAT_EQ(d, 3.0f);
  // Shifting a rectangle left of zero follows the same rule for both edges.
  const MIRect r{{-900'000, 0}, {300'000, 0}};
  fContext.fOptions = kMISnapTimeGrid;
  EXPECT_EQ(MISnapper(&fContext).snapRectByShifting(r, 0), r);
}

TEST_F(MISnapperTest, PositionsSnapToTheGridAndToObjectEdges) {
  MIObject* group = AddGroup("group", fRoot.get(), 0, 200, 10'000);
  group->setHeight(100);  // bottom 200, body top 275, top 300
  fDB.refreshWholeSnapDB(fRoot.get());
  fContext.fDB = &fDB;
  fContext.fVSpacing = 27;
  float d = 0.0f;
  MISnapper snapper(&fContext);
  fContext.fOptions = kMISnapVPosGrid;
  EXPECT_EQ(snapper.snapVPos(30, &d, 0), 27);
  EXPECT_FLOAT_EQ(d, 3.0f);
  EXPECT_EQ(snapper.snapVPos(-30, &d, 0), -27);
  EXPECT_FLOAT_EQ(d, 3.0f);
  fContext.fOptions = kMISnapObjectVPos;
  EXPECT_EQ(snapper.snapVPos(290, &d, 0), 300);
  EXPECT_EQ(snapper.snapVPos(280, &d, 0), 275);
  EXPECT_EQ(snapper.snapVPos(207, &d, 0), 200);
  EXPECT_EQ(snapper.snapVPos(240, &d, 0), 240);
  EXPECT_EQ(d, 2000.0f);
}

TEST_F(MISnapperTest, ShiftingARectangleFollowsTheNearerEdge) {
  fContext.fOptions = kMISnapPositions | kMISnapObjectVPos;
  MIObject* group = AddGroup("group", fRoot.get(), 0, 100, 10'000);
  group->setHeight(100);  // edges at 100, 175 and 200
  fDB.refreshWholeSnapDB(fRoot.get());
  fContext.fDB = &fDB;
  MISnapper snapper(&fContext);
  // Markers 5 px before the start and 5 px after the end: equal, so the start decides.
  fContext.fMarkers = {95'000, 305'000};
  EXPECT_EQ(snapper.snapRectByShifting({{100'000, 0}, {200'000, 10}}, 0), (MIRect{{95'000, 0}, {200'000, 10}}));
  // The end nearer: the end decides.
  fContext.fMarkers = {95'000, 302'000};
  EXPECT_EQ(snapper.snapRectByShifting({{100'000, 0}, {200'000, 10}}, 0), (MIRect{{102'000, 0}, {200'000, 10}}));
  // Positions: the second edge (origin + height) at 197 is 3 from 200; the first at 187 is 12 from 175.
  fContext.fMarkers = {};
  EXPECT_EQ(snapper.snapRectByShifting({{0, 187}, {1'000, 10}}, 0), (MIRect{{0, 190}, {1'000, 10}}));
  // Nothing in reach: unchanged.
  EXPECT_EQ(snapper.snapRectByShifting({{500'000, 500}, {1'000, 10}}, 0), (MIRect{{500'000, 500}, {1'000, 10}}));
}

TEST_F(MISnapperTest, TheDatabaseHoldsEveryObjectInPreOrderUntilTheNextRebuild) {
  MIObject* a = AddGroup("a", fRoot.get(), 1'000, 100, 5'000);
  a->setHeight(200);
  MIObject* a1 = AddClip("a1", a, 500, 10, 1'000);
  a1->setHeight(55);
  MIObject* b = AddClip("b", fRoot.get(), 9'000, 400, 2'000);
  b->setHeight(55);
  fDB.refreshWholeSnapDB(fRoot.get());
  ASSERT_EQ(fDB.records().size(), 3u);
  EXPECT_EQ(fDB.records()[0].fObj, a);
  EXPECT_EQ(fDB.records()[1].fObj, a1);
  EXPECT_EQ(fDB.records()[2].fObj, b);
  EXPECT_TRUE(fDB.records()[0].fIsContainer);
  EXPECT_FALSE(fDB.records()[1].fIsContainer);
  const MIObjectBoundsInfo& nested = fDB.records()[1];
  EXPECT_EQ(nested.fStart, 1'500);
  EXPECT_EQ(nested.fEndx, 2'500);
  EXPECT_EQ(nested.fBottom, 110);
  EXPECT_EQ(nested.fTopx, 165);
  EXPECT_EQ(nested.fBodyTopx, 165 - 25);
  // Changes wait for the next rebuild.
  b->setVerticalPos(700);
  fDB.refreshSnapDB(b);
  EXPECT_EQ(fDB.records()[2].fBottom, 400);
  fDB.refreshWholeSnapDB(fRoot.get());
  EXPECT_EQ(fDB.records()[2].fBottom, 700);
  fDB.refreshWholeSnapDB(nullptr);
  EXPECT_TRUE(fDB.records().empty());
}

}  // namespace
