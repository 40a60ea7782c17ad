// The timeline's paint pass: which objects are drawn and in which order, the tracker's
// feedback between objects and markers, the debugging switch that paints nothing, the
// grid, the slice band, the play-bar strip copied from the cached scene, and the deferral
// of a command's invalidations into one rectangle for the first view.

#include <QSignalSpy>

#include <algorithm>
#include <functional>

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

constexpr VostTime kFramesPerPixel = 2048;  // frames per pixel at the default zoom

// A tracker whose feedback is a red square.
class SquareTracker : public MIMouseTracker {
public:
  using MIMouseTracker::MIMouseTracker;
  void draw(MITimelinePainter& painter, const MIPixelRect&) override { painter.fillRect(fSquare, Qt::red); }
  MIPixelRect fSquare{100, 700, 100, 100};
};

TEST_F(MITimelinePaintTest, OnlyObjectsMeetingTheDirtyRectAreDrawnTransitionsFirst) {
  MIObject* a = Add<TVostContainer>(fRoot.get(), 0, 800, 100 * kFramesPerPixel);
  MIObject* transition = Add<TransitionWS>(fRoot.get(), 120 * kFramesPerPixel, 800, 40 * kFramesPerPixel);
  MIObject* b = Add<TVostContainer>(fRoot.get(), 200 * kFramesPerPixel, 800, 100 * kFramesPerPixel);
  MIObject* far = Add<TVostContainer>(fRoot.get(), 500 * kFramesPerPixel, 800, 50 * kFramesPerPixel);
  MIObject* child = Add<TVostContainer>(b, 10 * kFramesPerPixel, 5, 20 * kFramesPerPixel, 30);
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

// More top-level objects than the paint pass walks one by one, so that it finds those near
// a dirty rectangle through its grid: rows of containers (every fifth holding a child)
// with a transition after every third, and a few that lie far outside the view.
std::vector<MIObject*> AddCrowd(MIObject* root,
                                const std::function<MIObject*(MIObject*, VostTime, MIVPos, VostTime, MIVPos)>& add) {
  std::vector<MIObject*> objects;
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 14; ++column) {
      const VostTime start = column * 45 * kFramesPerPixel;
      const MIVPos vpos = 960 - row * 70;
      MIObject* object = add(root, start, vpos, 40 * kFramesPerPixel, 55);
      objects.push_back(object);
      if ((row * 14 + column) % 5 == 0)
        objects.push_back(add(object, 5 * kFramesPerPixel, 5, 20 * kFramesPerPixel, 20));
    }
  }
  for (int far = 0; far < 4; ++far)
    objects.push_back(add(root, (5000 + 100 * far) * kFramesPerPixel, 500, 40 * kFramesPerPixel, 55));
  return objects;
}

TEST_F(MITimelinePaintTest, ACrowdedContainerDrawsTheSameObjectsInTheSameOrderThroughItsGrid) {
  const std::vector<MIObject*> crowd =
      AddCrowd(fRoot.get(), [&](MIObject* parent, VostTime start, MIVPos vpos, VostTime length, MIVPos height) {
        MIObject* object = Add<TVostContainer>(parent, start, vpos, length, height);
        if (parent == fRoot.get() && (start / (45 * kFramesPerPixel)) % 3 == 2)
          Add<TransitionWS>(parent, start + 38 * kFramesPerPixel, vpos, 10 * kFramesPerPixel, height);
        return object;
      });
  ASSERT_GE(fRoot->getChildren().size(), 64u);
  auto* view = MakeInteractionView();
  auto drawnIn = [&](const MIPixelRect& r, bool walk) {
    MITopLevelContainerRep::setChildGridsDisabled(walk);
    view->fDrawn.clear();
    view->viewport()->repaint(DeviceRect(r));
    MITopLevelContainerRep::setChildGridsDisabled(false);
    return view->fDrawn;
  };
  const MIPixelRect visible = view->visiblePixelRect();
  // An object of the top level wholly in view (a column of the first rows).
  MIPixelRect first;
  for (const MIObject* object : crowd) {
    const MIPixelRect f = view->representationOf(object)->getTLCFrame();
    if (object->parentObject() == fRoot.get() && f.x >= visible.x + 20 && f.maxX() <= visible.maxX() - 20 &&
        f.y >= visible.y + 20 && f.maxY() <= visible.maxY() - 20) {
      first = f;
      break;
    }
  }
  ASSERT_FALSE(first.isEmpty());
  const std::vector<MIPixelRect> areas = {
      visible,                                                  // everything in view
      {first.x + 30, visible.y, 3, visible.height},             // a strip through a column
      {visible.x, first.y + 20, visible.width, 2},              // a line through a row
      {first.maxX() - 2, first.y - 8, 6, 30},                   // an object's edge and shadow
  };
  for (const MIPixelRect& area : areas) {
    SCOPED_TRACE(testing::Message() << area.x << "," << area.y << " " << area.width << "x" << area.height);
    const std::vector<const MIObject*> walked = drawnIn(area, true);
    EXPECT_FALSE(walked.empty());
    EXPECT_EQ(drawnIn(area, false), walked);
  }
  // An object moved from far away into the view is found at its new place.
  MIObject* mover = fRoot->getChildren().back().get();
  MIObjectRep* rep = view->representationOf(mover);
  ASSERT_NE(rep, nullptr);
  const std::vector<const MIObject*> beforeMove = drawnIn(visible, false);
  EXPECT_TRUE(std::find(beforeMove.begin(), beforeMove.end(), mover) == beforeMove.end());
  rep->setFrameOrigin({first.x + 20, first.y + 10});
  const std::vector<const MIObject*> afterMove = drawnIn(visible, false);
  EXPECT_TRUE(std::find(afterMove.begin(), afterMove.end(), mover) != afterMove.end());
  EXPECT_EQ(afterMove, drawnIn(visible, true));
}

// The picture of a rectangle painted on its own is that rectangle of the whole picture:
// the objects (shadows, titles, bodies, children, transitions) a grid finds for a part
// are those that reach into it.
TEST_F(MITimelinePaintTest, APartialRepaintMatchesTheSameRegionOfAFullOne) {
  AddCrowd(fRoot.get(), [&](MIObject* parent, VostTime start, MIVPos vpos, VostTime length, MIVPos height) {
    return Add<TVostContainer>(parent, start, vpos, length, height);
  });
  auto* view = MakeInteractionView(600, 400, false);
  QWidget* viewport = view->viewport();
  auto render = [&](const QRegion& region) {
    QImage image(viewport->size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    // The region lands where it lies in the viewport.
    viewport->render(&image, region.boundingRect().topLeft(), region);
    return image;
  };
  const QImage full = render(QRegion(viewport->rect()));
  const MIPixelRect visible = view->visiblePixelRect();
  const std::vector<MIPixelRect> parts = {
      {visible.x + 10, visible.maxY() - 200, 140, 90},
      {visible.x + 87, visible.y, 5, visible.height},
      {visible.x, visible.maxY() - 74, visible.width, 3},
      {visible.x + 300, visible.maxY() - 330, 61, 77},
  };
  for (const MIPixelRect& part : parts) {
    const QRect device = DeviceRect(part);
    SCOPED_TRACE(testing::Message() << device.x() << "," << device.y() << " " << device.width() << "x"
                                    << device.height());
    const QImage alone = render(QRegion(device));
    int differing = 0;
    for (int y = device.top(); y <= device.bottom(); ++y)
      for (int x = device.left(); x <= device.right(); ++x)
        differing += alone.pixel(x, y) != full.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
  }
}

TEST_F(MITimelinePaintTest, TheTrackerIsDrawnOverObjectsAndUnderMarkers) {
  Add<TVostContainer>(fRoot.get(), 0, 650, 300 * kFramesPerPixel, 300);
  auto* view = MakeInteractionView();
  view->setMarkers({150 * kFramesPerPixel});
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
  Add<TVostContainer>(fRoot.get(), 0, 800, 100 * kFramesPerPixel);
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
  MIObject* object = Add<TVostContainer>(fRoot.get(), 300 * kFramesPerPixel, 700, 50 * kFramesPerPixel);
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
  EXPECT_TRUE(SameColour(image.pixel(Pixel(view->vostTimeToPixel(300 * kFramesPerPixel), 650)), bounds));
  EXPECT_TRUE(SameColour(image.pixel(Pixel(view->vostTimeToPixel(350 * kFramesPerPixel), 650)), bounds));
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
  fSelectingHost.fSelection->setStartTime(100 * kFramesPerPixel);
  fSelectingHost.fSelection->setEndxTime(100 * kFramesPerPixel);
  view->setNeedsDisplay();
  QImage image = Grab();
  const QRgb band = image.pixel(At({100, 700}));
  EXPECT_GT(qBlue(band), qRed(band) + 40);
  EXPECT_LT(qBlue(image.pixel(At({101, 700}))), qBlue(band));
  // A slice reaching before the frame is drawn from the frame's left edge.
  fSelectingHost.fSelection->setStartTime(-1'000'000'000);
  fSelectingHost.fSelection->setEndxTime(50 * kFramesPerPixel);
  view->setNeedsDisplay();
  image = Grab();
  // (Column 0 holds the play bar.)
  EXPECT_EQ(image.pixel(At({5, 700})), image.pixel(At({40, 700})));
  EXPECT_NE(image.pixel(At({5, 700})), image.pixel(At({60, 700})));
}

TEST_F(MITimelinePaintTest, APlayBarStepCopiesTheStripsFromTheCachedScene) {
  Add<TVostContainer>(fRoot.get(), 0, 650, 300 * kFramesPerPixel, 300);
  auto* view = MakeInteractionView();
  view->setCurrentPlayBarPosition(100 * kFramesPerPixel);
  Grab();
  const long scenes = view->scenePaintCount();
  view->fDrawn.clear();
  view->setCurrentPlayBarPosition(150 * kFramesPerPixel);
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
