// The timeline's paint pass: which objects are drawn and in which order, the tracker's
// feedback between objects and markers, the debugging switch that paints nothing, the
// grid, the slice band, the play-bar strip copied from the cached scene, and the deferral
// of a command's invalidations into one rectangle for the first view.

#include <QSignalSpy>

#include "MIDocumentTestSupport.h"
#include "MITimelineInteractionSupport.h"
#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Model/MISnapper.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/MI/Timeline/MITimelineDocumentHooks.h"
#include "Source/MI/_Commands/MICommand.h"

using namespace mi_test;

namespace {

using MITimelinePaintTest = InteractionTest;

constexpr VostTime kPx = 2048;  // frames per pixel at the default zoom

// A tracker whose feedback is a red square.
class SquareTracker : public MIMouseTracker {
public:
  using MIMouseTracker::MIMouseTracker;
  void draw(MITimelinePainter& painter, const MIPixelRect&) override { painter.fillRect(fSquare, Qt::red); }
  MIPixelRect fSquare{100, 700, 100, 100};
};

TEST_F(MITimelinePaintTest, OnlyObjectsMeetingTheDirtyRectAreDrawnTransitionsFirst) {
  MIObject* a = Add<TVostContainer>(fRoot.get(), 0, 800, 100 * kPx);
  MIObject* transition = Add<TransitionWS>(fRoot.get(), 120 * kPx, 800, 40 * kPx);
  MIObject* b = Add<TVostContainer>(fRoot.get(), 200 * kPx, 800, 100 * kPx);
  MIObject* far = Add<TVostContainer>(fRoot.get(), 500 * kPx, 800, 50 * kPx);
  MIObject* child = Add<TVostContainer>(b, 10 * kPx, 5, 20 * kPx, 30);
  auto* view = MakeInteractionView();
  view->fDrawn.clear();
  // From x 0 to 350: everything but the far object, transitions before the rest; a child
  // after its container.
  view->viewport()->repaint(DeviceRect({0, 600, 350, 400}));
  EXPECT_EQ(view->fDrawn, (std::vector<const MIObject*>{transition, a, b, child}));
  // A strip that meets only the transition and the shadow-free gap beside it.
  view->fDrawn.clear();
  view->viewport()->repaint(DeviceRect({130, 600, 5, 400}));
  EXPECT_EQ(view->fDrawn, (std::vector<const MIObject*>{transition}));
  (void)far;
}

TEST_F(MITimelinePaintTest, TheTrackerIsDrawnOverObjectsAndUnderMarkers) {
  Add<TVostContainer>(fRoot.get(), 0, 650, 300 * kPx, 300);
  auto* view = MakeInteractionView();
  view->setMarkers({150 * kPx});
  view->fTrackerFactory = [view](MITrackerKind, MIPixelPoint p, uint32_t m) {
    return std::make_unique<SquareTracker>(view, p, m);
  };
  QTest::mousePress(view->viewport(), Qt::LeftButton, {}, At({20, 620}));
  ASSERT_NE(view->mouseTracker(), nullptr);
  view->setNeedsDisplay();
  const QImage image = Grab();
  const QPoint inside = At({120, 750});
  EXPECT_TRUE(SameColour(image.pixel(inside), Qt::red));
  const QPoint marker = At({150, 750});
  EXPECT_TRUE(SameColour(image.pixel(marker), QColor(128, 128, 128)));
  // Released, the tracker's feedback is gone.
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, At({20, 620}));
  view->setNeedsDisplay();
  EXPECT_FALSE(SameColour(Grab().pixel(inside), Qt::red));
}

TEST_F(MITimelinePaintTest, WithRedrawingSwitchedOffNothingIsPainted) {
  Add<TVostContainer>(fRoot.get(), 0, 800, 100 * kPx);
  auto* view = MakeInteractionView();
  view->fDrawn.clear();
  const long scenes = view->scenePaintCount();
  MITopLevelContainerRep::setMainViewRedrawDisabled(true);
  view->setNeedsDisplay();
  view->viewport()->repaint();
  MITopLevelContainerRep::setMainViewRedrawDisabled(false);
  EXPECT_EQ(view->scenePaintCount(), scenes);  // not even the background
  EXPECT_TRUE(view->fDrawn.empty());
  view->viewport()->repaint();
  EXPECT_EQ(view->fDrawn.size(), 1u);
}

TEST_F(MITimelinePaintTest, GridLinesFollowThePreferences) {
  MIObject* object = Add<TVostContainer>(fRoot.get(), 300 * kPx, 700, 50 * kPx);
  auto* view = MakeInteractionView();
  MISnapperDB db;
  db.refreshWholeSnapDB(fRoot.get());
  view->setSnapperDB(&db);
  const QColor grid(108, 108, 108);
  const QColor bounds(160, 160, 160);
  MITimelinePreferences preferences;
  preferences.gridShowMask = kMIGridShowTime | kMIGridShowVPos | kMIGridShowObjectTimes;
  preferences.horizontalGridSpacing = 1;  // 1 s = 48,000 frames, 23.4 px
  preferences.gridVSpacingIndex = 1;      // 55
  view->setPreferences(preferences);
  QImage image = Grab();
  const double x = view->doubleTimeToPixel(48000.0 * 4);
  EXPECT_TRUE(SameColour(image.pixel(Pixel(x, 650)), grid));
  const double y = view->vposToPixel(55 * 15);
  EXPECT_TRUE(SameColour(image.pixel(Pixel(5, y)), grid));
  EXPECT_TRUE(SameColour(image.pixel(Pixel(view->vostTimeToPixel(300 * kPx), 650)), bounds));
  EXPECT_TRUE(SameColour(image.pixel(Pixel(view->vostTimeToPixel(350 * kPx), 650)), bounds));
  // Spacing 9 is read as 1 second; an index of 9 as the last of the table; nothing loops.
  preferences.horizontalGridSpacing = 9;
  preferences.gridVSpacingIndex = 9;
  view->setPreferences(preferences);
  EXPECT_EQ(view->gridTimeUnit(), 48000.0);
  image = Grab();
  EXPECT_TRUE(SameColour(image.pixel(Pixel(5, view->vposToPixel(900))), grid));
  // Off: no lines.
  preferences.gridShowMask = 0;
  view->setPreferences(preferences);
  image = Grab();
  EXPECT_FALSE(SameColour(image.pixel(Pixel(x, 650)), grid));
  (void)object;
}

TEST_F(MITimelinePaintTest, TheSliceBandIsAtLeastOnePixelAndClampedToTheFrame) {
  auto* view = MakeInteractionView();
  fSelectingHost.fSelection->setTimeSliceType();
  fSelectingHost.fSelection->addObject(fRoot.get(), view->viewId());
  fSelectingHost.fSelection->setStartTime(100 * kPx);
  fSelectingHost.fSelection->setEndxTime(100 * kPx);
  view->setNeedsDisplay();
  QImage image = Grab();
  const QRgb band = image.pixel(At({100, 700}));
  EXPECT_GT(qBlue(band), qRed(band) + 40);
  EXPECT_LT(qBlue(image.pixel(At({101, 700}))), qBlue(band));
  // A slice reaching before the frame is drawn from the frame's left edge.
  fSelectingHost.fSelection->setStartTime(-1'000'000'000);
  fSelectingHost.fSelection->setEndxTime(50 * kPx);
  view->setNeedsDisplay();
  image = Grab();
  // (Column 0 holds the play bar.)
  EXPECT_EQ(image.pixel(At({5, 700})), image.pixel(At({40, 700})));
  EXPECT_NE(image.pixel(At({5, 700})), image.pixel(At({60, 700})));
}

TEST_F(MITimelinePaintTest, APlayBarStepCopiesTheStripsFromTheCachedScene) {
  Add<TVostContainer>(fRoot.get(), 0, 650, 300 * kPx, 300);
  auto* view = MakeInteractionView();
  view->setCurrentPlayBarPosition(100 * kPx);
  Grab();
  const long scenes = view->scenePaintCount();
  view->fDrawn.clear();
  view->setCurrentPlayBarPosition(150 * kPx);
  QRegion strips;
  for (const MIPixelRect& r : {view->fDirty.end()[-2], view->fDirty.end()[-1]})
    strips += DeviceRect(r);
  view->viewport()->repaint(strips);
  EXPECT_EQ(view->scenePaintCount(), scenes);  // no paint pass
  EXPECT_TRUE(view->fDrawn.empty());
  const QImage image = Grab();
  EXPECT_TRUE(SameColour(image.pixel(At({150, 700})), QColor(0, 0, 255)));
  EXPECT_FALSE(SameColour(image.pixel(At({100, 700})), QColor(0, 0, 255)));
  // Repainting behind the bar leaves the scene without it until the next paint.
  view->redrawBehindPlaybar();
  EXPECT_TRUE(view->shouldDrawPlaybar());
}

TEST_F(MITimelinePaintTest, InvalidationsDuringACommandReachTheFirstViewOnceAsOneRectangle) {
  auto* first = MakeInteractionView();
  RecordingTimeline second;
  first->fDirty.clear();
  MITopLevelContainerRep::deferAllRedraws();
  first->setNeedsDisplayInPixelRect({0, 0, 10, 10});
  second.setNeedsDisplayInPixelRect({100, 50, 10, 10});
  EXPECT_EQ(MIRedrawDeferral::pending(), (MIPixelRect{0, 0, 110, 60}));
  first->fDirty.clear();
  second.fDirty.clear();
  MITopLevelContainerRep::flushAllDeferedRedrawRects();
  EXPECT_EQ(first->fDirty, (std::vector<MIPixelRect>{{0, 0, 110, 60}}));
  EXPECT_TRUE(second.fDirty.empty());
  // A second flush has nothing left to post.
  MITopLevelContainerRep::flushAllDeferedRedrawRects();
  EXPECT_EQ(first->fDirty.size(), 1u);
}

// A command that invalidates two rectangles of a view whenever it runs, and moves an
// object by 100 positions.
class InvalidatingCommand : public MICommand {
public:
  InvalidatingCommand(MITopLevelContainerRep* view, MIObject* object) : fView(view), fObject(object) {}
  std::string commandName() const override { return "Invalidate"; }

protected:
  long doIt() override {
    fView->setNeedsDisplayInPixelRect({0, 0, 10, 10});
    fView->setNeedsDisplayInPixelRect({100, 50, 10, 10});
    fObject->setVerticalPos(fObject->getVerticalPos() + 100);
    return kMICommandDone;
  }
  void undoIt() override {
    fView->setNeedsDisplayInPixelRect({0, 0, 10, 10});
    fObject->setVerticalPos(fObject->getVerticalPos() - 100);
  }
  void redoIt() override { doIt(); }

private:
  MITopLevelContainerRep* fView;
  MIObject* fObject;
};

using MITimelineDocumentTest = DocumentTest;

TEST_F(MITimelineDocumentTest, CommandsFlushOnceAndRebuildTheSnappingDatabaseDragsDoNot) {
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0);
  ASSERT_NE(doc, nullptr);
  MIObject* tlc = doc->topLevelContainer();
  auto* ws = new TVostContainer("group", doc->vostDocument());
  ws->_SetPos(TVostWSObjPos{tlc->WSObject(), 0, 0, 100});
  ws->_SetLength(48000);
  auto group = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
  group->setDivirizDoc(doc);
  group->setVerticalPos(100);
  group->setHeight(100);
  tlc->addChild(group.get());

  MISnapperDB db;
  MITimelineDocumentConnections connections = MIConnectTimelineToDocument(doc, &db);
  ASSERT_EQ(db.records().size(), 1u);
  EXPECT_EQ(db.records()[0].fBottom, 100);
  RecordingTimeline view;
  view.resize(600, 400);
  view.setTopLevelContainer(tlc);
  view.fDirty.clear();

  auto command = VostObjCPtr<InvalidatingCommand>::Adopt(new InvalidatingCommand(&view, group.get()));
  doc->doCmd(command.get());
  // The view was asked twice and painted nothing itself: the flush went, once, to the first
  // view, the document's own timeline window.
  EXPECT_EQ(view.fDirty, (std::vector<MIPixelRect>{{0, 0, 10, 10}, {100, 50, 10, 10}}));
  EXPECT_EQ(db.records()[0].fBottom, 200);
  // A drag moves the object without a command: the records keep where it was.
  group->setVerticalPos(350);
  EXPECT_EQ(db.records()[0].fBottom, 200);
  group->setVerticalPos(200);
  const long rebuilds = db.rebuildCount();
  ASSERT_TRUE(doc->undo());
  EXPECT_EQ(db.records()[0].fBottom, 100);
  ASSERT_TRUE(doc->redo());
  EXPECT_EQ(db.records()[0].fBottom, 200);
  EXPECT_EQ(db.rebuildCount(), rebuilds + 2);
  EXPECT_FALSE(MIRedrawDeferral::isDeferring());
  connections.disconnect();
  view.setTopLevelContainer(nullptr);
}

}  // namespace
