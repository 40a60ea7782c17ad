// The frame-selector and automation-knot trackers on a real timeline view: the slice they
// leave in the selection, the knot moved and reordered in its curve, the image rebuilt at
// the release, and the feedback drawn in the automation area.

#include "Source/MI/_Trackers/MIAutomationTrackers.h"

#include <QPainter>

#include "MITimelineInteractionSupport.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Timeline/MITimelinePainter.h"
#include "Source/Vost/cSpline.h"

using namespace mi_test;

namespace {

constexpr VostTime kPx = 2048;

// A representation that counts the rebuilds of its automation picture.
class CountingRep : public MIObjectRep {
public:
  using MIObjectRep::MIObjectRep;
  void refreshCachedAutomationImage(bool force) override {
    ++fRebuilds;
    MIObjectRep::refreshCachedAutomationImage(force);
  }
  int fRebuilds = 0;
};

class MIAutomationTrackersTest : public InteractionTest {};

TEST_F(MIAutomationTrackersTest, AFrameSelectionDraggedLeftReportsTheEarlierBoundAsItsStart) {
  MIObject* clip = Add<TVostContainer>(fRoot.get(), 0, 100, 1'000'000);
  InteractionTimeline* view = MakeInteractionView();
  MIObjectRep* rep = view->representationOf(clip);
  MIAudioClipFrameSelectorTracker tracker(rep, view, {200, 120}, 0);
  tracker.start({200, 120}, 0);
  const MIWSSelection* selection = fSelectingHost.selection();
  EXPECT_NE(selection->type(), MIWSSelection::kObjectsType);
  EXPECT_EQ(selection->startTime(), 200 * kPx);
  EXPECT_EQ(selection->endxTime(), 200 * kPx);
  tracker.mouseMoved({120, 120}, 0);
  tracker.stop({120, 120}, 0);
  EXPECT_EQ(selection->startTime(), 120 * kPx);
  EXPECT_EQ(selection->endxTime(), 200 * kPx);
  EXPECT_EQ(fSelectingHost.Selected(), std::vector<MIObject*>{clip});
}

TEST_F(MIAutomationTrackersTest, AKnotDragStaysInTheAreaReordersAndRebuildsTheImageAtTheRelease) {
  MIObject* clip = Add<TVostContainer>(fRoot.get(), 0, 100, 1'000'000);
  InteractionTimeline* view = MakeInteractionView();
  CountingRep rep(view->representationOf(clip)->pixelFrame(), view);
  rep.setRepresentedObject(clip);
  cSpline spline;
  auto* a = new cSplineKnot(0, 0.1f);
  auto* b = new cSplineKnot(20 * kPx, 0.9f);
  auto* c = new cSplineKnot(40 * kPx, 0.5f);
  spline.addKnot(a);
  spline.addKnot(b);
  spline.addKnot(c);
  const MIPixelRect area{50, 100, 100, 40};
  MIMoveAutomationKnotTracker tracker(view, {70, 136}, 0);
  tracker.setSpline(&spline, b, &rep, area);
  EXPECT_EQ(tracker.objMinX(), 0);
  tracker.start({70, 136}, 0);
  const int positionsBefore = fSelectingHost.fPositionsChanged;
  tracker.mouseMoved({50 + 60, 500}, 0);  // past its neighbour and above the area
  EXPECT_EQ(b->time(), 60 * kPx);
  EXPECT_FLOAT_EQ(b->value(), 1.0f);
  EXPECT_EQ(c->nextKnot(), b);
  EXPECT_GT(fSelectingHost.fPositionsChanged, positionsBefore);
  tracker.mouseMoved({0, 0}, 0);  // below and left: time 0, value 0
  EXPECT_EQ(b->time(), 0);
  EXPECT_FLOAT_EQ(b->value(), 0.0f);
  const int rebuilds = rep.fRebuilds;
  tracker.stop({0, 0}, 0);
  EXPECT_EQ(rep.fRebuilds, rebuilds + 1);

  // The feedback: the area in blue, the dragged knot's square in red.
  QImage image(600, 400, QImage::Format_RGB32);
  image.fill(Qt::black);
  {
    QPainter qp(&image);
    MITimelinePainter painter(qp, {0, 0}, 400);
    tracker.draw(painter, {});
  }
  EXPECT_EQ(image.pixelColor(140, 400 - 130), QColor(Qt::blue));
  EXPECT_EQ(image.pixelColor(51, 400 - 101), QColor(Qt::red));
}

}  // namespace
