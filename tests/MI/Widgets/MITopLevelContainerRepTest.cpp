// The timeline view as a real widget: its frame over the document, scrolling through a
// double extent with int scroll bars, the zoom steps, the play bar and locators with what
// they redraw, and what the viewport shows.
#include "Source/MI/Timeline/MITopLevelContainerRep.h"

#include <gtest/gtest.h>

#include "MI/Widgets/MITimelineTestSupport.h"
#include "Source/MI/Timeline/MIObjectRep.h"

namespace {

using mi_test::SameColour;
using mi_test::TimelineTest;

using MITopLevelContainerRepTest = TimelineTest;

constexpr uint32_t kOneFramePerPixel = 82;

TEST_F(MITopLevelContainerRepTest, TheFrameFollowsTheContentButNeverGetsSmallerThanTheViewport) {
  auto* view = MakeView(600, 400);
  // 10,000,000 frames at 2048 per pixel, 1000 positions at one per pixel.
  EXPECT_EQ(view->pixelFrame(), (MIPixelRect{0.0, 0.0, 10'000'000 / 2048.0, 1000.0}));
  // Starts at the top left: y grows upwards, so the origin is the frame's top less the height.
  EXPECT_EQ(view->visiblePixelRect(), (MIPixelRect{0.0, 600.0, 600.0, 400.0}));
  view->setZoomIndexes(0, 0);
  EXPECT_EQ(view->pixelFrame(), (MIPixelRect{0.0, 0.0, 600.0, 400.0}));
  EXPECT_EQ(view->visiblePixelRect(), (MIPixelRect{0.0, 0.0, 600.0, 400.0}));
  EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
  // Stored indexes outside the tables fall back to the defaults.
  view->setZoomIndexes(200, -1);
  EXPECT_EQ(view->hZoomIndex(), kMIDefaultHZoomIndex);
  EXPECT_EQ(view->vZoomIndex(), kMIDefaultVZoomIndex);
  EXPECT_EQ(view->vostTimeToPixel(1024), 0.5);
  EXPECT_EQ(view->pixelToVostTime(0.5), 1024);
}

// A day at 48 kHz at one frame per pixel is 4.1 billion pixels: the bar counts it in steps,
// both ends are reached exactly, and what is drawn there is in the right place.
TEST_F(MITopLevelContainerRepTest, ADayLongDocumentScrollsEndToEndAtOneFramePerPixel) {
  const VostTime day = VostTime{kRate} * 3600 * 24;
  fRootWS._SetLength(day);
  auto* view = MakeView(600, 400);
  view->setZoomIndexes(kOneFramePerPixel, 2);
  ASSERT_EQ(view->pixelFrame().width, static_cast<double>(day));
  QScrollBar* bar = view->horizontalScrollBar();
  bar->setValue(bar->maximum());
  EXPECT_EQ(view->visiblePixelRect().maxX(), static_cast<double>(day));
  const VostTime nearEnd = day - 100;
  view->setCurrentPlayBarPosition(nearEnd);
  QImage image = Grab();
  const int column = static_cast<int>(nearEnd - static_cast<VostTime>(view->visiblePixelRect().x));
  EXPECT_EQ(column, 500);
  EXPECT_TRUE(SameColour(image.pixel(column, 200), QColor(0, 0, 255)));
  EXPECT_FALSE(SameColour(image.pixel(column - 1, 200), QColor(0, 0, 255)));
  EXPECT_FALSE(SameColour(image.pixel(column + 1, 200), QColor(0, 0, 255)));

  bar->setValue(0);
  EXPECT_EQ(view->visiblePixelRect().x, 0.0);
  // A point past 2^31 and the bar's value follow each other.
  const double far = 2147483648.0 + 12345.0;
  view->scrollPoint({far, 0.0});
  EXPECT_EQ(view->visiblePixelRect().x, far);
  EXPECT_GT(bar->value(), 0);
  EXPECT_LT(bar->value(), bar->maximum());
  bar->setValue(bar->value() + 1);
  EXPECT_GT(view->visiblePixelRect().x, far);
  EXPECT_EQ(view->pixelToVostTime(view->visiblePixelRect().x), static_cast<VostTime>(view->visiblePixelRect().x));
}

TEST_F(MITopLevelContainerRepTest, TheVerticalBarIsInvertedAndAResizeKeepsTheTopEdge) {
  auto* view = MakeView(600, 400);
  QScrollBar* bar = view->verticalScrollBar();
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(view->visiblePixelRect().maxY(), 1000.0);
  bar->setValue(bar->maximum());
  EXPECT_EQ(view->visiblePixelRect().y, 0.0);
  view->scrollPoint({0.0, 300.0});
  EXPECT_EQ(bar->value(), 300);
  // 100 pixels less height: the origin goes up by 100, the top stays where it was.
  view->resize(view->width(), view->height() - 100);
  QApplication::processEvents();
  EXPECT_EQ(view->visiblePixelRect(), (MIPixelRect{0.0, 400.0, 600.0, 300.0}));
  ASSERT_FALSE(fHost.fScrollPoints.empty());
  EXPECT_EQ(fHost.fScrollPoints.back(), (MIPixelPoint{0.0, 400.0}));
}

// The stored time always follows (the time palette and new objects read it); only a change
// of pixel column redraws anything.
TEST_F(MITopLevelContainerRepTest, APlayBarMoveInsideOneColumnStoresTheTimeAndRedrawsNothing) {
  auto* view = MakeView();
  view->fDirty.clear();
  view->setCurrentPlayBarPosition(1000);
  EXPECT_EQ(view->getCurrentPlayBarTime(), 1000);
  EXPECT_TRUE(view->fDirty.empty());
  EXPECT_EQ(fHost.fPositionsChanged, 1);
  view->setCurrentPlayBarPosition(4096 + 100);
  ASSERT_EQ(view->fDirty.size(), 2u);
  EXPECT_EQ(view->fDirty[0].x, 0.0);
  EXPECT_EQ(view->fDirty[1].x, 2.0);
  EXPECT_EQ(view->getCurrentPlayBarTime(), 4196);
  // Exact, not the time of the bar's pixel.
  EXPECT_EQ(view->newObjectLocation(), (MIPoint{4196, 800}));
  view->fDirty.clear();
  view->setCurrentPlayBarPosition(4196);
  EXPECT_TRUE(view->fDirty.empty());
  EXPECT_EQ(fHost.fPositionsChanged, 2);
  // A player that was never moved reads -1; new objects still start at 0.
  view->setCurrentPlayBarPosition(-1);
  EXPECT_EQ(view->newObjectLocation(), (MIPoint{0, 800}));
}

// Far out, two times one frame apart fall on the same double-precision pixel: the locator
// redraws nothing there, but its new time is kept for whoever reads it.
TEST_F(MITopLevelContainerRepTest, ALocatorMovedWithinItsPixelKeepsItsNewTime) {
  auto* view = MakeView();
  view->setZoomIndexes(kOneFramePerPixel, 2);
  const VostTime far = VostTime{1} << 60;
  ASSERT_EQ(view->vostTimeToPixel(far), view->vostTimeToPixel(far + 1));
  for (const bool left : {true, false}) {
    SCOPED_TRACE(left ? "left" : "right");
    const auto set = [&](VostTime t) { left ? view->setLeftLocatorPosition(t) : view->setRightLocatorPosition(t); };
    set(far);
    view->fDirty.clear();
    set(far + 1);
    EXPECT_TRUE(view->fDirty.empty());
    EXPECT_EQ(left ? view->getLeftLocatorTime() : view->getRightLocatorTime(), far + 1);
  }
}

TEST_F(MITopLevelContainerRepTest, ALocatorRedrawsTheStripItCrossesOverTheFullHeight) {
  auto* view = MakeView();
  view->setZoomIndexes(kOneFramePerPixel, 2);
  view->setLeftLocatorPosition(100);
  view->fDirty.clear();
  view->setLeftLocatorPosition(40);
  ASSERT_EQ(view->fDirty.size(), 1u);
  EXPECT_EQ(view->fDirty[0], (MIPixelRect{39.0, 0.0, 62.0, 1000.0}));
  EXPECT_EQ(view->getLeftLocatorTime(), 40);
  view->fDirty.clear();
  view->setLeftLocatorPosition(40);
  view->setRightLocatorPosition(0);
  EXPECT_TRUE(view->fDirty.empty());
  view->setRightLocatorPosition(500);
  ASSERT_EQ(view->fDirty.size(), 1u);
  EXPECT_EQ(view->fDirty[0], (MIPixelRect{-1.0, 0.0, 502.0, 1000.0}));
}

TEST_F(MITopLevelContainerRepTest, TheViewFollowsThePlayBarByTheOnePercentRule) {
  fRootWS._SetLength(100'000);
  auto* view = MakeView(500, 400);
  view->setZoomIndexes(kOneFramePerPixel, 2);
  struct Case {
    VostTime bar;
    double origin;
  } const cases[] = {{1496, 1491.0}, {1400, 1000.0}, {900, 895.0}};
  for (const Case& c : cases) {
    view->scrollPoint({1000.0, 0.0});
    view->setCurrentPlayBarPosition(c.bar);
    view->moveVisibleRectToPlayBar();
    EXPECT_EQ(view->visiblePixelRect().x, c.origin) << c.bar;
  }
}

TEST_F(MITopLevelContainerRepTest, AHorizontalZoomCentresThePlayBarAndAVerticalOneKeepsTheCentre) {
  fRootWS._SetLength(100'000'000);
  auto* view = MakeView(600, 400);
  int observed = 0;
  view->addZoomObserver([&] { ++observed; });
  fHost.fPlayPosition = 40'000'000;
  EXPECT_TRUE(view->setHZoom(50));
  EXPECT_EQ(view->visiblePixelRect().x + 300.0, view->vostTimeToPixel(40'000'000));
  EXPECT_EQ(view->visiblePixelRect().y, 600.0);
  EXPECT_EQ(fHost.fHZooms, std::vector<uint32_t>{50});
  EXPECT_EQ(observed, 1);
  // The current index, or one outside the table, changes nothing at all.
  EXPECT_FALSE(view->setHZoom(50));
  EXPECT_FALSE(view->setHZoom(83));
  EXPECT_EQ(fHost.fHZooms.size(), 1u);
  EXPECT_EQ(observed, 1);
  // Near the start the view cannot scroll before zero.
  fHost.fPlayPosition = 0;
  view->hZoomIn();
  EXPECT_EQ(view->hZoomIndex(), 51u);
  EXPECT_EQ(view->visiblePixelRect().x, 0.0);

  const double x = view->visiblePixelRect().x;
  view->scrollPoint({x, 350.0});
  const MIVPos centre = view->pixelToMIVPos(350.0 + 200.0);
  EXPECT_TRUE(view->setVZoom(3));  // two pixels per position
  EXPECT_EQ(view->pixelToMIVPos(view->visiblePixelRect().y + 200.0), centre);
  EXPECT_EQ(view->visiblePixelRect().x, x);
  EXPECT_EQ(view->pixelFrame().height, 2000.0);
  EXPECT_EQ(fHost.fVZooms, std::vector<uint32_t>{3});
  view->vZoomIn();
  view->vZoomIn();
  EXPECT_EQ(view->vZoomIndex(), 4u);
  for (int i = 0; i < 90; ++i)
    view->hZoomIn();
  EXPECT_EQ(view->hZoomIndex(), 82u);
  for (int i = 0; i < 90; ++i)
    view->hZoomOut();
  EXPECT_EQ(view->hZoomIndex(), 0u);
}

TEST_F(MITopLevelContainerRepTest, RepresentationsFollowTheirObjectsThroughEveryZoom) {
  MIObject* group = AddGroup(fRoot.get(), 2048 * 100, 300, 2048 * 200, 200);
  MIObject* inner = AddGroup(group, 2048 * 10, 20, 2048 * 50, 55);
  auto* view = MakeView();
  ASSERT_EQ(view->representationCount(), 2u);
  MIObjectRep* groupRep = view->representationOf(group);
  MIObjectRep* innerRep = view->representationOf(inner);
  ASSERT_NE(groupRep, nullptr);
  ASSERT_NE(innerRep, nullptr);
  EXPECT_EQ(groupRep->pixelFrame(), (MIPixelRect{100.0, 300.0, 200.0, 200.0}));
  EXPECT_EQ(innerRep->pixelFrame(), (MIPixelRect{10.0, 20.0, 50.0, 55.0}));
  EXPECT_EQ(innerRep->getTLCFrame(), (MIPixelRect{110.0, 320.0, 50.0, 55.0}));
  view->setHZoom(48);  // 1024 frames per pixel
  EXPECT_EQ(innerRep->getTLCFrame(), (MIPixelRect{220.0, 320.0, 100.0, 55.0}));
  view->setVZoom(4);  // five pixels per position
  EXPECT_EQ(innerRep->getTLCFrame(), (MIPixelRect{220.0, 1600.0, 100.0, 275.0}));
  // The model hit test goes through the view's frames.
  EXPECT_EQ(fRoot->hitTest({250.0f, 1700.0f}, view), innerRep);

  // A view given another top-level container drops the representations of the first, and
  // a view leaves none behind in objects that outlive it.
  TVostTLC otherWS("TopLevelContainer", &fDoc);
  auto other = VostObjCPtr<MIObject>::Adopt(new MIObject(&otherWS));
  MIObject* otherChild = AddGroup(other.get(), 0, 0, 2048, 55);
  view->setTopLevelContainer(other.get());
  EXPECT_TRUE(group->getRepresentations().empty());
  EXPECT_TRUE(inner->getRepresentations().empty());
  EXPECT_TRUE(fRoot->getRepresentations().empty());
  EXPECT_EQ(view->representationCount(), 1u);
  view->setTopLevelContainer(fRoot.get());
  EXPECT_EQ(view->representationCount(), 2u);
  fView.reset();
  EXPECT_TRUE(otherChild->getRepresentations().empty());
  EXPECT_TRUE(group->getRepresentations().empty());
  EXPECT_TRUE(inner->getRepresentations().empty());
  EXPECT_TRUE(fRoot->getRepresentations().empty());
}

TEST_F(MITopLevelContainerRepTest, TheViewportShowsObjectsLocatorsAndThePlayBarOverTheWorkspaceColour) {
  AddGroup(fRoot.get(), 2048 * 100, 500, 2048 * 200, 200);
  auto* view = MakeView(600, 400);
  view->setLeftLocatorPosition(2048 * 50);
  view->setRightLocatorPosition(2048 * 550);
  view->setCurrentPlayBarPosition(2048 * 400);
  const QImage image = Grab();
  // Visible y runs from 600 up to 1000: the group's frame (y 500 to 700) shows its top
  // 100 pixels at device rows 300 to 399: the title band on rows 300 to 324, the body below.
  const QColor workspace = QColor::fromRgbF(0.686f, 0.737f, 0.808f);
  const QColor group = QColor::fromRgbF(0.788f, 0.843f, 0.835f);
  const QColor outline = QColor::fromRgbF(0.699f, 0.699f, 0.699f);
  EXPECT_TRUE(SameColour(image.pixel(50, 10), QColor(0, 160, 0)));
  EXPECT_TRUE(SameColour(image.pixel(550, 390), QColor(220, 0, 0)));
  EXPECT_TRUE(SameColour(image.pixel(400, 200), QColor(0, 0, 255)));
  EXPECT_TRUE(SameColour(image.pixel(200, 299), workspace));
  EXPECT_TRUE(SameColour(image.pixel(100, 350), outline));
  EXPECT_TRUE(SameColour(image.pixel(299, 350), outline));
  EXPECT_TRUE(SameColour(image.pixel(200, 350), group));   // body
  EXPECT_TRUE(SameColour(image.pixel(200, 318), group));   // title band under the bar
  EXPECT_TRUE(SameColour(image.pixel(200, 100), workspace));
  EXPECT_TRUE(SameColour(image.pixel(51, 10), workspace));
}

TEST_F(MITopLevelContainerRepTest, CentringAndScrollingToNewObjectsStayInsideTheFrame) {
  fRootWS._SetLength(2048 * 5000);
  auto* view = MakeView(600, 400);
  view->CenterOnPoint({2048 * 1000, 500});
  EXPECT_EQ(view->visiblePixelRect(), (MIPixelRect{700.0, 300.0, 600.0, 400.0}));
  EXPECT_EQ(view->currentCenter(), (MIPoint{2048 * 1000, 500}));
  view->CenterOnPoint({10, 10});
  EXPECT_EQ(view->visiblePixelRect().x, 0.0);
  EXPECT_EQ(view->visiblePixelRect().y, 0.0);
  view->setCurrentPlayBarPosition(2048 * 3000);
  view->scrollToNewObject();
  // Just far enough to show the new object's strip, which is 10 pixels narrower than the view.
  EXPECT_EQ(view->visiblePixelRect().x, 2990.0);
}

}  // namespace
