// Chain, stack and align: where the selected objects end up, that transitions are never
// anchored on, that too small a selection pushes nothing, and the frames stacking uses.

#include "Source/MI/_Commands/MIArrangement.h"

#include <gtest/gtest.h>

#include <vector>

#include "MIEditTestSupport.h"
#include "Source/MI/_Commands/MICommandDispatch.h"
#include "Source/MI/_Commands/MIMacroCommand.h"

using namespace mi_test;

namespace {

// Checks the arrange commands by two routes. Tests of the resulting positions build a small tree,
// create its representations, then call Run, which makes the composite and runs it directly. The
// test of refused selections goes through MIArrange instead, with a context that counts the
// commands handed to it. The last two tests call the stacking helpers on their own, one on frames
// of a real tree and one on plain rectangles.
class CountingContext final : public MICommandDispatchContext {
public:
  MIWSSelection* selection() override { return fSelection.get(); }
  MIDocumentPort* documentPort() override { return nullptr; }
  long doCmd(MICommand* command) override {
    ++fRuns;
    return command->_doIt();
  }
  VostObjCPtr<MIWSSelection> fSelection;
  int fRuns = 0;
};

class MIArrangementTest : public EditTree {
protected:
  // A null composite is turned into -1 rather than dereferenced. The temporary selection dies at
  // the end of the line that makes the composite, so the composite must keep what it needs of it
  // before _doIt runs.
  long Run(MIArrangeKind kind, std::initializer_list<MIObject*> objects) {
    auto composite = MIMakeArrangeCommand(kind, Objects(objects).get());
    if (!composite)
      return -1;
    return composite->_doIt();
  }
};

TEST_F(MIArrangementTest, ChainPutsTheObjectsEndToEndInSelectionOrder) {
  MIObject* x = AddAudio("X", fRoot.get(), 0, 1000, 100);
  MIObject* y = AddAudio("Y", fRoot.get(), 500, 2000, 50);
  MIObject* z = AddAudio("Z", fRoot.get(), 50, 3000, 30);
  fRoot->createRepresentationsRecursively(&fView);
  // X stays at 0 and lasts 100, so Y starts at 100; Y lasts 50, so Z starts at 150, although Z
  // began before Y in time.
  ASSERT_EQ(Run(MIArrangeKind::kChain, {x, y, z}), kMICommandDone);
  EXPECT_EQ(StartOf(x), 0);
  EXPECT_EQ(StartOf(y), 100);
  EXPECT_EQ(StartOf(z), 150);
  EXPECT_EQ(y->getVerticalPos(), 2000);
}

TEST_F(MIArrangementTest, ATransitionSelectedFirstIsDroppedBeforeAnchoring) {
  MIObject* t = Add<TransitionLeaf>("T", fRoot.get(), 900, 500, 20);
  MIObject* x = AddAudio("X", fRoot.get(), 0, 1000, 100);
  MIObject* y = AddAudio("Y", fRoot.get(), 500, 2000, 50);
  fRoot->createRepresentationsRecursively(&fView);
  // T ends at 900 + 20 = 920; had it served as the anchor, X would have been placed there instead
  // of staying at 0.
  ASSERT_EQ(Run(MIArrangeKind::kChain, {t, x, y}), kMICommandDone);
  EXPECT_EQ(StartOf(x), 0);
  EXPECT_EQ(StartOf(y), 100);  // the object after the transition moved too
  EXPECT_EQ(StartOf(t), 900);
}

TEST_F(MIArrangementTest, FewerThanTwoObjectsPushNothing) {
  MIObject* t = Add<TransitionLeaf>("T", fRoot.get(), 900, 500, 20);
  MIObject* x = AddAudio("X", fRoot.get(), 0, 1000, 100);
  fRoot->createRepresentationsRecursively(&fView);
  for (MIArrangeKind kind : {MIArrangeKind::kChain, MIArrangeKind::kStack, MIArrangeKind::kAlignLeft,
                             MIArrangeKind::kAlignRight}) {
    CountingContext context;
    // With the transition left out, this selection counts one object, the same as the next one, so
    // neither reaches the two that an arrangement needs.
    context.fSelection = Objects({t, x});
    EXPECT_FALSE(MIArrange(kind, context));
    context.fSelection = Objects({x});
    EXPECT_FALSE(MIArrange(kind, context));
    EXPECT_EQ(context.fRuns, 0);
  }
}

TEST_F(MIArrangementTest, AlignRightKeepsVerticalPositions) {
  MIObject* a = AddAudio("A", fRoot.get(), 100, 1000, 200);
  MIObject* b = AddAudio("B", fRoot.get(), 1000, 3000, 50);
  fRoot->createRepresentationsRecursively(&fView);
  ASSERT_EQ(Run(MIArrangeKind::kAlignRight, {a, b}), kMICommandDone);
  // A ends at 100 + 200 = 300, so B, which lasts 50, has to start at 250.
  EXPECT_EQ(StartOf(b) + DurationOf(b), 300);
  EXPECT_EQ(b->getVerticalPos(), 3000);
  // This runs on the result of the first alignment: B goes from 250 to A's start at 100.
  ASSERT_EQ(Run(MIArrangeKind::kAlignLeft, {a, b}), kMICommandDone);
  EXPECT_EQ(StartOf(b), 100);
}

TEST_F(MIArrangementTest, StackPilesOverlappingObjectsDownwardInSelectionOrder) {
  MIObject* a = AddAudio("A", fRoot.get(), 0, 5000, 100);
  MIObject* b = AddAudio("B", fRoot.get(), 10, 5000, 100);
  MIObject* c = AddAudio("C", fRoot.get(), 20, 5000, 100);
  fRoot->createRepresentationsRecursively(&fView);
  // Heights are measured from the stacking frames, not written as constants, because the expected
  // positions below depend on them.
  const MIVPos hb = MIHeight(MIStackingFrame(b));
  const MIVPos hc = MIHeight(MIStackingFrame(c));
  ASSERT_EQ(Run(MIArrangeKind::kStack, {a, b, c}), kMICommandDone);
  EXPECT_EQ(a->getVerticalPos(), 5000);
  // Vertical positions grow upwards, and an object drops by its own height, not by that of the
  // object above it. C therefore ends at 5000 minus both hb and hc.
  EXPECT_EQ(b->getVerticalPos(), 5000 - hb);
  EXPECT_EQ(c->getVerticalPos(), 5000 - hb - hc);
}

TEST_F(MIArrangementTest, StackOfObjectsApartInTimeMovesNothing) {
  MIObject* a = AddAudio("A", fRoot.get(), 0, 5000, 100);
  MIObject* b = AddAudio("B", fRoot.get(), 1000, 5000, 100);
  fRoot->createRepresentationsRecursively(&fView);
  ASSERT_EQ(Run(MIArrangeKind::kStack, {a, b}), kMICommandDone);
  EXPECT_EQ(a->getVerticalPos(), 5000);
  EXPECT_EQ(b->getVerticalPos(), 5000);
}

TEST_F(MIArrangementTest, AContainersStackingFrameReachesItsHighestChild) {
  MIObject* group = AddGroup("G", fRoot.get(), 0, 1000, 5000);
  MIObject* empty = AddGroup("E", fRoot.get(), 0, 100, 5000);
  MIObject* child = AddAudio("C", group, 0, 800, 100);
  const MIRect own = group->absoluteModelFrame();
  const MIRect childFrame = child->absoluteModelFrame();
  ASSERT_GT(MIMaxY(childFrame), MIMaxY(own));  // the child sticks out above
  // The stacking frame joins the group's own bottom edge to the child's top edge; a group without
  // children keeps its plain frame.
  const MIRect frame = MIStackingFrame(group);
  EXPECT_EQ(MIMinY(frame), MIMinY(own));
  EXPECT_EQ(MIMaxY(frame), MIMaxY(childFrame));
  EXPECT_EQ(MIStackingFrame(empty), empty->absoluteModelFrame());
  EXPECT_EQ(MIHighestObject({empty, group}), group);
  EXPECT_EQ(MIHighestObject({}), nullptr);
}

TEST(MIStackRect, MovesUnderTheLowestOverlappingFrameOnly) {
  // The rectangle covers times 0 to 50 and heights 100 to 110. In the case with two frames the
  // lowest bottom is 80, so the moved rectangle starts at 80 - 10 = 70.
  const MIRect r = MIMakeRect(0, 100, 50, 10);
  EXPECT_EQ(MIStackRectUnderLowest(r, {}), r);
  // Apart in time (touching ends do not overlap): unchanged.
  EXPECT_EQ(MIStackRectUnderLowest(r, {MIMakeRect(50, 100, 10, 10)}), r);
  // Two overlapping frames at or below: under the lowest.
  EXPECT_EQ(MIMinY(MIStackRectUnderLowest(r, {MIMakeRect(0, 100, 60, 10), MIMakeRect(10, 80, 10, 10)})), 70);
  // An overlapping frame above does not move it.
  EXPECT_EQ(MIStackRectUnderLowest(r, {MIMakeRect(0, 200, 60, 10)}), r);
}

}  // namespace
