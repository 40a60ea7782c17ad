// The level meter on the offscreen platform: its segments counted on the painted pixels,
// a level that does not change paints nothing, the grey block of a disabled meter, and a
// meter that turns horizontal when it becomes wider than tall.

#include "Source/MI/Palettes/MILevelMeterView.h"

#include <QEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "App/QtWidgetTestSupport.h"

namespace {

class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* watched) { watched->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

class MILevelMeterViewTest : public QtWidgetTest {
 protected:
  MILevelMeterViewTest() {
    fWindow.resize(60, 140);
    fMeter = new MIVUMeterView(&fWindow);
    fMeter->setGeometry(10, 10, 12, 100);
    fWindow.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&fWindow));
  }

  QImage Picture() { return fMeter->grab().toImage(); }

  // Lit segments along the meter's middle line, counted from the bottom (or the left).
  static int LitSegments(const QImage& image, bool vertical) {
    int segments = 0;
    bool inSegment = false;
    const int length = vertical ? image.height() : image.width();
    for (int i = 0; i < length; ++i) {
      const QColor c = vertical ? image.pixelColor(image.width() / 2, image.height() - 1 - i)
                                : image.pixelColor(i, image.height() / 2);
      const bool lit = c.red() > 0 || c.green() > 0;
      const bool grey = c.red() == c.green() && c.green() == c.blue();
      const bool segment = lit && !grey;
      if (segment && !inSegment) ++segments;
      inSegment = segment;
    }
    return segments;
  }

  QWidget fWindow;
  MIVUMeterView* fMeter = nullptr;
};

TEST_F(MILevelMeterViewTest, LevelsLightWholeSegmentsFromTheBottom) {
  EXPECT_TRUE(fMeter->isVertical());
  struct Case {
    float level;
    int segments;
  };
  for (const Case c : {Case{1.0f, 15}, Case{97.0f / 1500.0f, 1}, Case{0.06f, 0}, Case{0.5f, 7}, Case{0.0f, 0}}) {
    SCOPED_TRACE(c.level);
    fMeter->setLevel(c.level);
    const QImage image = Picture();
    EXPECT_EQ(LitSegments(image, true), c.segments);
    // The top three points stay dark even at full level.
    EXPECT_EQ(image.pixelColor(6, 1), QColor(Qt::black));
  }
  fMeter->setLevel(1.0f);
  const QImage full = Picture();
  EXPECT_EQ(full.pixelColor(6, 97), MIVUMeterView::segmentColor(0)) << "green at the bottom";
  EXPECT_EQ(full.pixelColor(6, 5), MIVUMeterView::segmentColor(14)) << "red at the top";
}

TEST_F(MILevelMeterViewTest, TheSameLevelTwiceDrawsOnce) {
  QCoreApplication::processEvents();
  PaintCounter paints(fMeter);
  EXPECT_TRUE(fMeter->setLevelAndDisplay(0.5f));
  QCoreApplication::processEvents();
  EXPECT_EQ(paints.count, 1);
  EXPECT_FALSE(fMeter->setLevelAndDisplay(0.5f));
  QCoreApplication::processEvents();
  EXPECT_EQ(paints.count, 1);
  EXPECT_TRUE(fMeter->setLevelAndDisplay(0.25f));
  QCoreApplication::processEvents();
  EXPECT_EQ(paints.count, 2);
  // A hidden meter keeps the level for its next paint.
  fMeter->hide();
  EXPECT_TRUE(fMeter->setLevelAndDisplay(1.0f));
  QCoreApplication::processEvents();
  EXPECT_EQ(paints.count, 2);
  fMeter->show();
  EXPECT_EQ(LitSegments(Picture(), true), 15);
}

TEST_F(MILevelMeterViewTest, ADisabledMeterIsAGreyBlock) {
  fMeter->setLevel(1.0f);
  fMeter->setEnabled(false);
  const QImage image = Picture();
  for (int y = 0; y < image.height(); y += 7)
    for (int x = 0; x < image.width(); x += 3) ASSERT_EQ(image.pixelColor(x, y), QColor(100, 102, 109)) << x << "," << y;
  fMeter->setEnabled(true);
  EXPECT_EQ(LitSegments(Picture(), true), 15);
}

TEST_F(MILevelMeterViewTest, TallToWideTurnsHorizontal) {
  fMeter->setLevel(1.0f);
  fMeter->resize(100, 12);
  EXPECT_FALSE(fMeter->isVertical());
  const QImage image = Picture();
  EXPECT_EQ(LitSegments(image, false), 15);
  EXPECT_EQ(image.pixelColor(3, 6), MIVUMeterView::segmentColor(0)) << "lit from the left";
  EXPECT_EQ(image.pixelColor(98, 6), QColor(Qt::black));
  fMeter->setLevel(97.0f / 1500.0f);
  EXPECT_EQ(LitSegments(Picture(), false), 1);
}

}  // namespace
