// The scroll view's zoom controls: sliders whose values are zoom indexes, the image buttons,
// the horizontal slider's preview while dragging, and the scroll point handed to the window.
#include "Source/MI/Timeline/MIMainScrollView.h"

#include <QSlider>

#include <gtest/gtest.h>

#include "MI/Widgets/MITimelineTestSupport.h"
#include "Source/MI/Timeline/MIImageController.h"
#include "Source/MI/Timeline/MIRuler.h"

namespace {

using mi_test::TimelineTest;

// Drives a shown scroll view through its zoom sliders, image buttons and scroll origin, and checks
// that each change reaches the timeline view, the matching control and the host. Every test gets a
// new view that holds the fixture's fRoot and reports to fHost, whose recorded zooms, previews and
// scroll points are then compared. The horizontal tests count from the starting index 44, the
// vertical ones from 2.
class MIMainScrollViewTest : public TimelineTest {
protected:
  void SetUp() override {
    fScroll = std::make_unique<MIMainScrollView>();
    fScroll->setHost(&fHost);
    fScroll->resize(800, 400);
    fScroll->show();
    // A failed wait here is fatal, so the test body is skipped instead of clicking on a window
    // that never appeared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fScroll.get()));
    fScroll->timelineView()->setTopLevelContainer(fRoot.get());
  }
  // The view was given plain pointers to fHost and fRoot, so it goes while both still exist.
  void TearDown() override { fScroll.reset(); }

  MITopLevelContainerRep* Timeline() { return fScroll->timelineView(); }

  std::unique_ptr<MIMainScrollView> fScroll;
};

TEST_F(MIMainScrollViewTest, TheControlsAreBuiltOnceWithTheirRangesNamesAndPictures) {
  ASSERT_NE(fScroll->fHZoomSlider, nullptr);
  ASSERT_NE(fScroll->fVZoomSlider, nullptr);
  EXPECT_EQ(fScroll->fHZoomSlider->minimum(), 0);
  EXPECT_EQ(fScroll->fHZoomSlider->maximum(), 82);
  EXPECT_EQ(fScroll->fHZoomSlider->value(), 44);
  EXPECT_EQ(fScroll->fVZoomSlider->maximum(), 4);
  EXPECT_EQ(fScroll->fVZoomSlider->value(), 2);
  EXPECT_EQ(fScroll->fVZoomSlider->size(), QSize(12, 100));
  EXPECT_EQ(fScroll->fHZoomSlider->size(), QSize(100, 16));
  EXPECT_EQ(fScroll->fHZoomPlusButton->size(), QSize(10, 16));
  EXPECT_EQ(fScroll->fVZoomPlusButton->size(), QSize(16, 10));
  for (const char* name : {"fHZoomSlider", "fVZoomSlider", "fHZoomPlusButton", "fHZoomMinusButton",
                           "fVZoomPlusButton", "fVZoomMinusButton", "fRuler", "fTopLevelContainerView"})
    EXPECT_NE(fScroll->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
  // Building again must add nothing. The count below is of QSlider only, so scroll bars, which are
  // QScrollBar, do not disturb it.
  fScroll->makeVSliderAndButtons();
  fScroll->makeHSliderAndButtons();
  EXPECT_EQ(fScroll->findChildren<QSlider*>().size(), 2);
  EXPECT_TRUE(fScroll->fHZoomSlider->isVisible());
  EXPECT_TRUE(fScroll->fVZoomSlider->isVisible());

  // A held button shows its blue picture.
  MIImageButton* plus = fScroll->fHZoomPlusButton;
  const QImage up = plus->grab().toImage();
  // setDown changes only the pressed look and sends no click, so the zoom stays where it is.
  plus->setDown(true);
  const QImage down = plus->grab().toImage();
  plus->setDown(false);
  EXPECT_NE(up, down);
}

TEST_F(MIMainScrollViewTest, ButtonsStepTheZoomAndStopAtTheEnds) {
  QTest::mouseClick(fScroll->fHZoomPlusButton, Qt::LeftButton);
  EXPECT_EQ(Timeline()->hZoomIndex(), 45u);
  EXPECT_EQ(fScroll->fHZoomSlider->value(), 45);
  QTest::mouseClick(fScroll->fHZoomMinusButton, Qt::LeftButton);
  QTest::mouseClick(fScroll->fHZoomMinusButton, Qt::LeftButton);
  EXPECT_EQ(fScroll->fHZoomSlider->value(), 43);
  QTest::mouseClick(fScroll->fVZoomPlusButton, Qt::LeftButton);
  EXPECT_EQ(Timeline()->vZoomIndex(), 3u);
  EXPECT_EQ(fScroll->fVZoomSlider->value(), 3);
  QTest::mouseClick(fScroll->fVZoomMinusButton, Qt::LeftButton);
  EXPECT_EQ(fScroll->fVZoomSlider->value(), 2);

  // The zoom is set on the timeline itself here, so the slider has to follow it without having
  // been touched.
  Timeline()->setHZoom(82);
  EXPECT_EQ(fScroll->fHZoomSlider->value(), 82);
  // Counted after setHZoom, so that only a zoom reported by the click at the upper end could
  // change it.
  const size_t zooms = fHost.fHZooms.size();
  QTest::mouseClick(fScroll->fHZoomPlusButton, Qt::LeftButton);
  EXPECT_EQ(Timeline()->hZoomIndex(), 82u);
  EXPECT_EQ(fScroll->fHZoomSlider->value(), 82);
  EXPECT_EQ(fHost.fHZooms.size(), zooms);
}

TEST_F(MIMainScrollViewTest, TheVerticalSliderZoomsAtEveryIndexItPasses) {
  // Two single steps from 2 give 3 and then 4, and the host must hear of both, not just the last.
  fScroll->fVZoomSlider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  fScroll->fVZoomSlider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(fHost.fVZooms, (std::vector<uint32_t>{3, 4}));
  EXPECT_EQ(Timeline()->vZoomIndex(), 4u);
}

TEST_F(MIMainScrollViewTest, TheHorizontalSliderPreviewsWhileHeldAndZoomsWhenLetGo) {
  QSlider* slider = fScroll->fHZoomSlider;
  // With the slider held down, the positions set next count as a drag: 52 and 60 go out as
  // previews while the zoom stays 44.
  slider->setSliderDown(true);
  slider->setSliderPosition(52);
  slider->setSliderPosition(60);
  EXPECT_EQ(Timeline()->hZoomIndex(), 44u);
  EXPECT_EQ(fHost.fPreviews, (std::vector<std::optional<uint32_t>>{52u, 60u}));
  // Letting go zooms once, to the last position 60; the 52 passed on the way never becomes a zoom.
  // The empty preview sent last tells the host that previewing is over.
  slider->setSliderDown(false);
  EXPECT_EQ(Timeline()->hZoomIndex(), 60u);
  ASSERT_EQ(fHost.fPreviews.size(), 3u);
  EXPECT_EQ(fHost.fPreviews.back(), std::nullopt);
  EXPECT_EQ(fHost.fHZooms, std::vector<uint32_t>{60});
  // A step without a drag applies at once.
  slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(Timeline()->hZoomIndex(), 61u);
}

TEST_F(MIMainScrollViewTest, ScrollingHandsTheOriginToTheWindowAndMovesTheRuler) {
  Timeline()->scrollPoint({10.0, 20.0});
  ASSERT_FALSE(fHost.fScrollPoints.empty());
  EXPECT_EQ(fHost.fScrollPoints.back(), (MIPixelPoint{10.0, 20.0}));
  EXPECT_EQ(fScroll->ruler()->visibleRulerRect().x, 10.0);
  // The ruler lies right above the viewport, its left edge over the viewport's.
  const QPoint rulerLeft = fScroll->ruler()->mapTo(fScroll.get(), QPoint(0, MIRuler::kHeight));
  const QPoint viewportLeft = Timeline()->viewport()->mapTo(fScroll.get(), QPoint(0, 0));
  // Row kHeight is the first one below the ruler, so equal points mean neither a gap nor an
  // overlap.
  EXPECT_EQ(rulerLeft, viewportLeft);
}

}  // namespace
