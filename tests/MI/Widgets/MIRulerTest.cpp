// The ruler as a real widget over a timeline view: its cached scale, what it shows of the
// locators and the play position, and where its presses go.
#include "Source/MI/Timeline/MIRuler.h"

#include <gtest/gtest.h>

#include "MI/Widgets/MITimelineTestSupport.h"
#include "Source/MI/Timeline/MIImageController.h"
#include "Source/MI/Timeline/MIMainScrollView.h"

namespace {

using mi_test::SameColour;
using mi_test::TimelineTest;

class MIRulerTest : public TimelineTest {
protected:
  void SetUp() override {
    auto* view = new mi_test::RecordingTimeline;
    fScroll = std::make_unique<MIMainScrollView>(view);
    fScroll->setHost(&fHost);
    fScroll->resize(800, 400);
    fScroll->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fScroll.get()));
    fTimeline = view;
    fTimeline->setTopLevelContainer(fRoot.get());
    fRuler = fScroll->ruler();
    QApplication::processEvents();
  }
  void TearDown() override { fScroll.reset(); }

  QImage GrabRuler() {
    fRuler->repaint();
    return fRuler->grab().toImage();
  }
  // The device row of a ruler y (y up from the bottom edge).
  int Row(double y) const { return static_cast<int>(MIRuler::kHeight - 1 - std::floor(y)); }

  std::unique_ptr<MIMainScrollView> fScroll;
  mi_test::RecordingTimeline* fTimeline = nullptr;
  MIRuler* fRuler = nullptr;
};

TEST_F(MIRulerTest, TheScaleIsDrawnOnceAndCopiedUntilTheZoomOrTheFormatChanges) {
  GrabRuler();
  const long renders = fRuler->scaleRenderCount();
  ASSERT_GE(renders, 1);
  // Moving the play position repaints a strip of the ruler from the cache.
  const long hits = fRuler->scaleCacheHitCount();
  fTimeline->setCurrentPlayBarPosition(2048 * 300);
  fRuler->repaint(QRect(290, 0, 20, MIRuler::kHeight));
  EXPECT_EQ(fRuler->scaleRenderCount(), renders);
  EXPECT_GT(fRuler->scaleCacheHitCount(), hits);
  // So does a scroll of less than the ruler's width.
  fTimeline->scrollPoint({300.0, 0.0});
  GrabRuler();
  EXPECT_EQ(fRuler->scaleRenderCount(), renders);
  // A new zoom draws the scale again, and so does a new time format (the captions change).
  fTimeline->setHZoom(50);
  GrabRuler();
  EXPECT_EQ(fRuler->scaleRenderCount(), renders + 1);
  MIRulerTimeFormat musical = fRuler->timeFormat();
  musical.musical = true;
  fRuler->setTimeFormat(musical);
  GrabRuler();
  EXPECT_EQ(fRuler->scaleRenderCount(), renders + 2);
  GrabRuler();
  EXPECT_EQ(fRuler->scaleRenderCount(), renders + 2);
}

TEST_F(MIRulerTest, TheUnitsFollowTheZoom) {
  EXPECT_EQ(fRuler->units().mainUnit, 48000.0);
  EXPECT_FALSE(fRuler->minSubTimeUnit());
  fTimeline->setHZoom(82);
  EXPECT_EQ(fRuler->units().mainUnit, 48000.0);
  ASSERT_TRUE(fRuler->minSubTimeUnit());
  EXPECT_EQ(fRuler->minSubTimeUnit()->getDoubleTime(), 1600.0);
  EXPECT_EQ(fRuler->minTimeUnit().getDoubleTime(), 48000.0);
}

TEST_F(MIRulerTest, ItShowsTheBaselineLocatorsPlayPositionAndOffScreenIndicators) {
  fTimeline->setLeftLocatorPosition(2048 * 100);
  fTimeline->setRightLocatorPosition(2048 * 500);
  fTimeline->setCurrentPlayBarPosition(2048 * 300);
  QImage image = GrabRuler();
  EXPECT_TRUE(SameColour(image.pixel(200, Row(18.0)), Qt::black));  // the baseline
  // Two-pixel lines over the whole height, centred on each position; the icons sit low,
  // so the lines show clear at the top.
  EXPECT_TRUE(SameColour(image.pixel(100, 1), QColor(0, 160, 0)));
  EXPECT_TRUE(SameColour(image.pixel(99, 1), QColor(0, 160, 0)));
  EXPECT_TRUE(SameColour(image.pixel(500, 1), QColor(220, 0, 0)));
  EXPECT_TRUE(SameColour(image.pixel(300, 1), QColor(0, 0, 255)));

  // Scrolled past both locators' left: the left one's indicator at the left edge, y 2 to 7.
  fTimeline->setRightLocatorPosition(2048 * 4000);
  fTimeline->scrollPoint({1000.0, 0.0});
  image = GrabRuler();
  EXPECT_TRUE(SameColour(image.pixel(5, Row(4.0)), QColor(0, 160, 0)));
  EXPECT_TRUE(SameColour(image.pixel(9, Row(2.0)), QColor(0, 160, 0)));
  EXPECT_FALSE(SameColour(image.pixel(11, Row(4.0)), QColor(0, 160, 0)));
  EXPECT_FALSE(SameColour(image.pixel(5, Row(8.0)), QColor(0, 160, 0)));
  // The right locator is to the right of the view, at the ruler's right edge, y 11 to 16.
  const int right = fRuler->width() - 1;
  EXPECT_TRUE(SameColour(image.pixel(right - 2, Row(12.0)), QColor(220, 0, 0)));
  EXPECT_FALSE(SameColour(image.pixel(right - 11, Row(12.0)), QColor(220, 0, 0)));
}

// At 20 frames per pixel a video frame (1600 frames) is 80 pixels: frame ticks appear between
// the second ticks, magenta while too close to the last caption, with a caption otherwise.
TEST_F(MIRulerTest, VideoFrameTicksAppearWhenAFrameIsWideEnough) {
  fTimeline->setHZoom(70);
  ASSERT_EQ(fTimeline->scale().framesPerPixel(), 20.0);
  const QImage image = GrabRuler();
  const QColor magenta(255, 0, 255);
  EXPECT_TRUE(SameColour(image.pixel(80, Row(15.0)), magenta));
  EXPECT_TRUE(SameColour(image.pixel(80, Row(21.0)), magenta));
  EXPECT_FALSE(SameColour(image.pixel(80, Row(24.0)), magenta));
  // The next frame tick carries a caption: a black line up to the top and text to its left.
  EXPECT_TRUE(SameColour(image.pixel(160, 1), Qt::black));
  EXPECT_TRUE(SameColour(image.pixel(160, Row(15.0)), Qt::black));
  bool text = false;
  for (int x = 100; x < 159 && !text; ++x)
    for (int y = 2; y < Row(21.0) && !text; ++y)
      text = qGray(image.pixel(x, y)) < 128;
  EXPECT_TRUE(text);
  // Between the ticks the ruler is white above the baseline.
  EXPECT_TRUE(SameColour(image.pixel(40, Row(21.0)), Qt::white));
}

TEST_F(MIRulerTest, PressesAreClassifiedWhereTheyLand) {
  fTimeline->setLeftLocatorPosition(2048 * 100);
  const int lowRow = Row(10.0);
  // Six pixels from the locator is not on it.
  QTest::mouseClick(fRuler, Qt::LeftButton, {}, QPoint(106, lowRow));
  // That click took the play bar there; it goes back so that the next press meets the locator.
  fTimeline->setCurrentPlayBarPosition(0);
  QTest::mouseClick(fRuler, Qt::LeftButton, {}, QPoint(105, lowRow));
  QTest::mouseClick(fRuler, Qt::LeftButton, {}, QPoint(100, Row(25.0)));
  ASSERT_EQ(fHost.fPresses.size(), 3u);
  EXPECT_EQ(fHost.fPresses[0], (MIRulerPress{MIRulerTarget::kPlayPosition, 0, true}));
  EXPECT_EQ(fHost.fPresses[1], (MIRulerPress{MIRulerTarget::kLeftLocator, 0, false}));
  EXPECT_EQ(fHost.fPresses[2], (MIRulerPress{MIRulerTarget::kMarker, -1, false}));
  EXPECT_EQ(fHost.fPressPoints[0].x, 106.0);
  EXPECT_EQ(fHost.fReleases, 3);
}

TEST_F(MIRulerTest, TheBandsSpanTheVisibleWidth) {
  fTimeline->scrollPoint({250.0, 0.0});
  EXPECT_EQ(fRuler->rulerBottomRect(), (MIPixelRect{250.0, 0.0, static_cast<double>(fRuler->width()), 18.5}));
  EXPECT_EQ(fRuler->rulerTopRect(),
            (MIPixelRect{250.0, 18.5, static_cast<double>(fRuler->width()), MIRuler::kHeight - 18.5}));
}

TEST_F(MIRulerTest, ARulerOutlivingItsViewStopsFollowingIt) {
  MIRuler ruler;
  ruler.resize(300, MIRuler::kHeight);
  auto view = std::make_unique<MITopLevelContainerRep>();
  ruler.setTopLevelContainerView(view.get());
  EXPECT_EQ(view->ruler(), &ruler);
  view.reset();
  EXPECT_EQ(ruler.getTopLevelContainerView(), nullptr);
  EXPECT_FALSE(ruler.grab().isNull());
}

}  // namespace
