// The arithmetic of the edit and ruler trackers: constraints, clamps, destinations, the
// frames of resize and trim, the stretch refusals and the marker releases.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "MIModelTestSupport.h"
#include "Source/MI/Model/MITimelineScale.h"
#include "Source/MI/Model/MITrackerMath.h"

namespace {

TEST(MITrackerMathTest, ShiftKeepsTheLargerTravelAndALockKeepsTheTime) {
  const MIPixelPoint start{100, 100};
  struct Case {
    MIPixelPoint p;
    bool shift;
    bool lock;
    MIPixelPoint expected;
  };
  // Shift is applied before the lock, and the last row depends on it. Travel of (30, 10) is mostly
  // horizontal, so Shift resets y to 100, then the lock resets x to 100 and nothing moves. With
  // the lock first, the travel left would be vertical and the result (100, 110).
  for (const Case& c : {Case{{130, 110}, true, false, {130, 100}},   // mostly horizontal
                        Case{{110, 140}, true, false, {100, 140}},   // mostly vertical
                        Case{{120, 120}, true, false, {120, 100}},   // a tie moves across
                        Case{{130, 110}, false, false, {130, 110}},  // free
                        Case{{130, 110}, false, true, {100, 110}},   // locked: vertical only
                        Case{{130, 110}, true, true, {100, 100}}}) { // locked after Shift
    const MIPixelPoint got = MIConstrainMovePoint(c.p, start, c.shift, c.lock);
    EXPECT_EQ(got.x, c.expected.x) << c.p.x << "," << c.p.y;
    EXPECT_EQ(got.y, c.expected.y) << c.p.x << "," << c.p.y;
  }
}

TEST(MITrackerMathTest, TwoHundredPixelsAtTheDefaultZoomAreExactlyTheirFrames) {
  MITimelineScale scale;
  ASSERT_EQ(scale.framesPerPixel(), 2048.0);
  // 200 pixels times 2048 frames per pixel is 409,600. The comparison is exact because both
  // factors are whole numbers that a double holds without rounding.
  EXPECT_EQ(scale.pixelToTime(200.0), 409'600);
  EXPECT_EQ(MIClampMoveOffset(scale.pixelToTime(200.0), 0), 409'600);
}

TEST(MITrackerMathTest, TheFarLeftClampLandsExactlyAtZero) {
  // Starts a float cannot hold: the clamp works in frames, so the result is 0 exactly.
  for (VostTime start : {VostTime{16'777'217}, VostTime{(1LL << 40) + 3}, VostTime{5}}) {
    // The drag asks for 123,456,789 frames further left than zero, so the clamp must answer
    // exactly -start. The first start is 2^24 + 1, the smallest positive whole number a float
    // cannot hold; near 2^40 neighbouring floats are 131,072 apart, so the added 3 would be lost.
    const VostTime offset = MIClampMoveOffset(-(start + 123'456'789), start);
    EXPECT_EQ(start + offset, 0) << start;
    const float asFloat = static_cast<float>(start);
    // The start of 5 is exact in a float, so it is left out of this check, which only proves that
    // the two large starts would show a loss of precision.
    if (start > (1 << 24))
      EXPECT_NE(static_cast<VostTime>(asFloat), start) << "the case must not be exact in float";
  }
  // A move to the right or a small one to the left is left alone.
  EXPECT_EQ(MIClampMoveOffset(4096, 1000), 4096);
  // 1000 - 999 leaves the start at frame 1, still not below zero, so the offset passes through
  // unchanged.
  EXPECT_EQ(MIClampMoveOffset(-999, 1000), -999);
}

// The destination depends on parent links and not on positions alone, so these cases need the
// object tree with its root that the base fixture supplies.
class MIMoveDestinationTest : public mi_test::ModelTree {};

TEST_F(MIMoveDestinationTest, TheInnermostContainerNeitherSelectedNorInsideASelectedOne) {
  // The tree is root > box > inner > clipInInner, with clipInBox directly in box and loose
  // directly in the root. Two levels of nesting are needed to tell "is selected" from "lies inside
  // something selected".
  MIObject* box = AddGroup("box", fRoot.get(), 0, 100, 10'000);
  MIObject* inner = AddGroup("inner", box, 0, 10, 5000);
  MIObject* clipInBox = AddClip("clipInBox", box, 6000, 10, 1000);
  MIObject* clipInInner = AddClip("clipInInner", inner, 0, 5, 1000);
  MIObject* loose = AddClip("loose", fRoot.get(), 20'000, 10, 1000);
  MIObject* root = fRoot.get();
  struct Case {
    MIObject* hit;
    std::vector<MIObject*> selected;
    MIObject* expected;
    const char* what;
  };
  // The answer is found as if by climbing from the hit object until a container is neither
  // selected nor below a selected one. From clipInInner with box selected, inner is passed over
  // because it lies in box, then box itself, which leaves the root. A null hit stays null and does
  // not fall back to the root.
  for (const Case& c : {
           Case{clipInBox, {loose}, box, "over a clip in a container: that container"},
           Case{clipInInner, {loose}, inner, "over a nested clip: its own container"},
           Case{box, {loose}, box, "over a container's empty area: the container"},
           Case{box, {box}, root, "over a selected container: its parent"},
           Case{clipInInner, {box}, root, "inside a selected container: its parent"},
           Case{clipInInner, {inner}, box, "inside a selected nested container: its parent"},
           Case{loose, {loose}, root, "over the selected clip itself: its parent"},
           Case{root, {loose}, root, "empty space: the top level"},
           Case{nullptr, {loose}, nullptr, "nothing under the point"},
       })
    EXPECT_EQ(MIMoveDestination(c.hit, c.selected, root), c.expected) << c.what;
}

TEST(MITrackerMathTest, EachHandleMovesItsEdgesAndTheOthersStayExactly) {
  const MIRect start = MIMakeRect(10'000, 100, 5000, 50);
  struct Case {
    // Edge numbers are 0 for left, 1 for bottom, 2 for right and 3 for top. Positions grow
    // upwards, so moving the bottom edge by +10 raises the origin from 100 to 110 and shrinks the
    // height from 50 to 40, while moving the top edge only adds height.
    std::vector<int32_t> edges;
    MIRect expected;
  };
  // Travel: +1000 frames, +10 positions, no snapping.
  for (const Case& c : {Case{{3}, MIMakeRect(10'000, 100, 5000, 60)},           // zone 0: top
                        Case{{0, 3}, MIMakeRect(11'000, 100, 4000, 60)},        // zone 1
                        Case{{0}, MIMakeRect(11'000, 100, 4000, 50)},           // zone 2: left
                        Case{{0, 1}, MIMakeRect(11'000, 110, 4000, 40)},        // zone 3
                        Case{{1}, MIMakeRect(10'000, 110, 5000, 40)},           // zone 4: bottom
                        Case{{2, 1}, MIMakeRect(10'000, 110, 6000, 40)},        // zone 5
                        Case{{2}, MIMakeRect(10'000, 100, 6000, 50)},           // zone 6: right
                        Case{{2, 3}, MIMakeRect(10'000, 100, 6000, 60)},        // zone 7
                        Case{{}, start}}) {                                     // no edge
    MIResizeEdges edges;
    for (int32_t e : c.edges)
      edges.set(e);
    // Empty functions mean that neither direction snaps. The last two arguments are the smallest
    // duration and height, set to 1 here so that they never take part.
    EXPECT_EQ(MIResizeFrame(start, edges, 1000, 10, {}, {}, 1, 1), c.expected) << c.edges.size();
  }
}

TEST(MITrackerMathTest, TheLeftEdgeSnapsAndTheRightEdgeKeepsItsFrame) {
  const MIRect start = MIMakeRect(10'001, 0, 4'999, 50);  // right edge at 15,000
  MIResizeEdges edges;
  edges.set(0);
  // The snap pulls to multiples of 1,024, which the right edge is not.
  const MISnapTimeFn snap = [](VostTime t) { return (t + 512) / 1024 * 1024; };
  for (VostTime dt : {VostTime{-3000}, VostTime{1}, VostTime{2500}}) {
    // Only the left edge may go through the snap. For a travel of -3000 it goes to 7001 and snaps
    // to 7168, and the duration becomes 7832 so that the end stays at 15,000. Snapping the end as
    // well would pull it to 15,360.
    const MIRect f = MIResizeFrame(start, edges, dt, 0, snap, {}, 1, 1);
    EXPECT_EQ(MIMaxX(f), 15'000) << dt;
    EXPECT_EQ(f.origin.time % 1024, 0) << dt;
  }
}

TEST(MITrackerMathTest, AnEdgeDraggedPastTheOtherLeavesAPositiveSize) {
  const MIRect start = MIMakeRect(10'000, 100, 5000, 50);
  for (int32_t edge : {0, 1, 2, 3}) {
    MIResizeEdges edges;
    edges.set(edge);
    // Each edge travels towards the opposite one and beyond it: left goes from 10,000 to 19,000,
    // past the end at 15,000, and right goes from 15,000 to 6000, before the start. The vertical
    // travel of 90 does the same to a height of 50.
    const VostTime dt = edge == 0 ? 9000 : -9000;
    const MIVPos dv = edge == 1 ? 90 : -90;
    const MIRect f = MIResizeFrame(start, edges, dt, dv, {}, {}, 2048, 11);
    // The minimum has to be taken from the dragged edge. A left edge pulled too far must stop no
    // later than 15,000 - 2048 = 12,952, because pushing the end out instead would break the
    // checks below.
    EXPECT_GE(f.size.duration, 2048) << edge;
    EXPECT_GE(f.size.height, 11) << edge;
    // The edge that was not dragged stays.
    if (edge == 0)
      EXPECT_EQ(MIMaxX(f), 15'000);
    if (edge == 1)
      EXPECT_EQ(MIMaxY(f), 150);
    if (edge == 2)
      EXPECT_EQ(f.origin.time, 10'000);
    if (edge == 3)
      EXPECT_EQ(f.origin.vpos, 100);
  }
}

TEST(MITrackerMathTest, AResizeCommandOnlyForAMoveThatChangedTheFrame) {
  const MIRect a = MIMakeRect(0, 0, 100, 10);
  // One frame of extra duration is enough to count as a change, but only together with the moved
  // flag.
  const MIRect b = MIMakeRect(0, 0, 101, 10);
  EXPECT_FALSE(MIResizeChangesFrame(false, a, b));
  EXPECT_FALSE(MIResizeChangesFrame(true, a, a));
  EXPECT_TRUE(MIResizeChangesFrame(true, a, b));
}

TEST(MITrackerMathTest, TrimLimitsFollowTheMediaAroundTheClip) {
  // The four numbers are the clip's start A, its duration D, and the media hidden before it (S)
  // and after it (E). An edge may move outwards only as far as hidden media exists, and inwards
  // until 100 frames are left.
  const MITrimLimits l = MITrimLimitsFor({1000, 5000, 300, 700});
  EXPECT_EQ(l.minStart, 700);    // A - S
  EXPECT_EQ(l.maxStart, 5900);   // A + D - 100
  EXPECT_EQ(l.minEndx, 1100);    // A + 100
  EXPECT_EQ(l.maxEndx, 6700);    // A + D + E
  const MITrimClip clip{1000, 5000, 300, 700};
  // Builds a frame from its two edges, because the limits are stated as edges while a rectangle
  // stores a start and a duration.
  auto frame = [](VostTime start, VostTime endx) { return MIMakeRect(start, 0, endx - start, 10); };
  // The start edge: the head stops at A - S, the start 100 frames before the end.
  EXPECT_EQ(MITrimFrame(frame(0, 6000), 0, clip), frame(700, 6000));
  // A start at 5990 would leave 10 frames, so it is pulled back to 5900.
  EXPECT_EQ(MITrimFrame(frame(5990, 6000), 0, clip), frame(5900, 6000));
  // The end edge: the tail stops at A + D + E, the end 100 frames after the start.
  EXPECT_EQ(MITrimFrame(frame(1000, 9000), 2, clip), frame(1000, 6700));
  EXPECT_EQ(MITrimFrame(frame(1000, 1010), 2, clip), frame(1000, 1100));
  // Dragging one edge gives the other trim unchanged.
  EXPECT_EQ(MITrimsFor(clip, frame(700, 6000)), (MITrims{0, 700}));
  // Moving the end from 6000 to 6700 uses up all 700 hidden frames, so the end trim drops to 0 and
  // the start trim keeps its 300.
  EXPECT_EQ(MITrimsFor(clip, frame(1000, 6700)), (MITrims{300, 0}));
}

TEST(MITrackerMathTest, AClipShorterThanTheMinimumNeverGetsANegativeTrimNorAMovedStart) {
  // With 50 frames the limits cross. The start may not go below 990 nor above 1050 - 100 = 950,
  // and the end may not go below 1100 nor above 1050. A clamp has to settle which limit wins
  // without producing a negative trim.
  const MITrimClip clip{1000, 50, 10, 0};
  // The sweep begins before the clip's start, so many proposed rectangles have a negative duration
  // and must still give a valid frame.
  for (VostTime proposedEnd = 0; proposedEnd <= 2000; proposedEnd += 7) {
    const MIRect proposed = MIMakeRect(1000, 0, proposedEnd - 1000, 10);
    const MIRect f = MITrimFrame(proposed, 2, clip);
    EXPECT_EQ(f.origin.time, 1000) << proposedEnd;
    const MITrims t = MITrimsFor(clip, f);
    EXPECT_GE(t.start, 0) << proposedEnd;
    EXPECT_GE(t.end, 0) << proposedEnd;
    EXPECT_EQ(t.start, 10) << proposedEnd;
  }
  // The same sweep for the start edge, with the end held at 1050. Proposed starts beyond 1050 turn
  // the rectangle inside out.
  for (VostTime proposedStart = 0; proposedStart <= 2000; proposedStart += 7) {
    const MIRect f = MITrimFrame(MIMakeRect(proposedStart, 0, 1050 - proposedStart, 10), 0, clip);
    EXPECT_EQ(MIMaxX(f), 1050) << proposedStart;
    const MITrims t = MITrimsFor(clip, f);
    EXPECT_GE(t.start, 0) << proposedStart;
    EXPECT_GE(t.end, 0) << proposedStart;
    EXPECT_GT(f.size.duration, 0) << proposedStart;
  }
}

TEST(MITrackerMathTest, ATrimOnlyWhenMovedAndChanged) {
  const MITrimClip clip{1000, 5000, 300, 700};
  // The first call has changed trims but no movement, the second has movement but the clip's own
  // trims. Both conditions are needed for a command.
  EXPECT_FALSE(MITrimChanges(false, clip, {0, 700}));
  EXPECT_FALSE(MITrimChanges(true, clip, {300, 700}));
  EXPECT_TRUE(MITrimChanges(true, clip, {0, 700}));
}

TEST(MITrackerMathTest, TheStretchRefusalsAndTheRenderQuestion) {
  using K = MIStretchClipKind;
  using V = MIStretchVerdict;
  struct Case {
    K kind;
    VostTime d1;
    VostTime d0;
    VostTime rounded;
    V expected;
  };
  // The numbers are the new duration, the old one and the new one rounded to video frames. Audio
  // needs only a positive duration, while video and text are also refused when the rounded value
  // is 0. A duration of -10 is refused even with a rounded 1600. The render question compares the
  // unrounded value: 23,999 is below half of 48,000 although its rounded value is exactly half.
  for (const Case& c : {Case{K::kAudio, 0, 1000, 0, V::kRefuseEmpty}, Case{K::kAudio, -5, 1000, 0, V::kRefuseEmpty},
                        Case{K::kAudio, 1, 1000, 0, V::kStretch},
                        Case{K::kVideo, 700, 48'000, 0, V::kRefuseUnderOneFrame},
                        Case{K::kText, 0, 48'000, 0, V::kRefuseUnderOneFrame},
                        Case{K::kText, -10, 48'000, 1600, V::kRefuseUnderOneFrame},
                        Case{K::kVideo, 23'999, 48'000, 24'000, V::kAskRender},
                        Case{K::kVideo, 24'000, 48'000, 24'000, V::kStretch},  // exactly half: no question
                        Case{K::kText, 1000, 48'000, 1600, V::kStretch},     // the question is for video
                        Case{K::kAudio, 1000, 1000, 1000, V::kUnchanged},
                        Case{K::kVideo, 48'000, 48'000, 48'000, V::kUnchanged}})
    EXPECT_EQ(MIDecideStretch(c.kind, c.d1, c.d0, c.rounded), c.expected) << c.d1 << "/" << c.d0;
}

TEST(MITrackerMathTest, TheStretchedPictureDividesByNothing) {
  // The arguments are the picture's width, the clip's frame and its visible part. A duration or a
  // picture width of zero gives no result, so callers must test it before reading it.
  EXPECT_FALSE(MIStretchedImageSource(400, {0, 0, 0, 10}, {0, 0, 0, 10}));
  EXPECT_FALSE(MIStretchedImageSource(0, {0, 0, 100, 10}, {0, 0, 100, 10}));
  const auto whole = MIStretchedImageSource(400, {10, 0, 200, 10}, {10, 0, 200, 10});
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->x, 0.0);
  EXPECT_EQ(whole->width, 400.0);
  // The end half visible: the right half of the picture.
  const auto end = MIStretchedImageSource(400, {10, 0, 200, 10}, {110, 0, 100, 10});
  ASSERT_TRUE(end);
  // The visible part starts 100 frames into a clip of 200, so x is 400 * 100 / 200 = 200, and its
  // 100 frames take the same share of the width.
  EXPECT_EQ(end->x, 200.0);
  EXPECT_EQ(end->width, 200.0);
}

TEST(MITrackerMathTest, AMarkerReleaseMakesOneCommandOrNone) {
  using R = MIMarkerRelease;
  using B = MIRulerBand;
  struct Case {
    bool create;
    B band;
    bool live;
    R expected;
  };
  // The lower band keeps the marker at the release time of 900. The upper band discards it, which
  // is a delete for a grabbed marker and nothing for a new one. Outside both bands the live flag
  // decides. A result holds the old and new times, and both are equal unless it is a move.
  for (const Case& c : {Case{true, B::kLower, true, {R::kCreate, 900, 900}},
                        Case{true, B::kUpper, false, {}},
                        Case{true, B::kOutside, false, {}},  // passed through the upper band
                        Case{true, B::kOutside, true, {R::kCreate, 900, 900}},
                        Case{false, B::kLower, true, {R::kMove, 500, 900}},
                        Case{false, B::kUpper, false, {R::kDelete, 500, 500}},
                        Case{false, B::kOutside, false, {}},  // passed through the upper band
                        Case{false, B::kOutside, true, {R::kMove, 500, 900}}})
    EXPECT_EQ(MIDecideMarkerRelease(c.create, c.band, c.live, 500, 900), c.expected)
        << c.create << " " << static_cast<int>(c.band) << " " << c.live;
  // A grabbed marker released where it was changes nothing.
  EXPECT_EQ(MIDecideMarkerRelease(false, B::kLower, true, 500, 500), R{});
}

TEST(MITrackerMathTest, LogLinesCarryTimesBeyondThirtyTwoBits) {
  // The value is 2^33 + 5, so a conversion to 32 bits anywhere on the way to the text would print
  // 5.
  const VostTime big = (1LL << 33) + 5;
  EXPECT_EQ(MIMoveLogLine(false, big), "Move (through main view), offset = 8589934597");
  EXPECT_EQ(MIMoveLogLine(true, -big), "Create Clip From Selection with offset = -8589934597");
  EXPECT_EQ(MITrimLogLine(big, 0), "Trim, startTrim = 8589934597, endTrim = 0");
  EXPECT_EQ(MIStretchLogLine(big), "TimeStretch, new duration = 8589934597");
  EXPECT_EQ(MIMarkerLogLine({MIMarkerRelease::kCreate, big, big}), "Create Marker at time = 8589934597");
  EXPECT_EQ(MIMarkerLogLine({MIMarkerRelease::kMove, 1, big}), "Move Marker from 1 to 8589934597");
  EXPECT_EQ(MIMarkerLogLine({MIMarkerRelease::kDelete, big, big}), "Delete Marker at time = 8589934597");
}

TEST(MITrackerMathTest, TheDraggedLocatorIsLeftOutOfSnapping) {
  // Left, play bar and right have negative numbers of their own, so none of them can be mistaken
  // for the 0 given for a marker.
  EXPECT_EQ(MILocatorAvoidIndex(MILocatorType::kLeft), -3);
  EXPECT_EQ(MILocatorAvoidIndex(MILocatorType::kPlayBar), -2);
  EXPECT_EQ(MILocatorAvoidIndex(MILocatorType::kRight), -1);
  EXPECT_EQ(MILocatorAvoidIndex(MILocatorType::kMarker), 0);
}

}  // namespace
