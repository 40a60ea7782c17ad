// The toolkit additions as real widgets: the slider's last call, the divider's pixels, the
// modifier reading, the descendant search and the clipboard saver.

#include "Source/MI/Shell/MIToolkit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include "App/QtWidgetTestSupport.h"

namespace {

using MIToolkitTest = QtWidgetTest;

// The action's calls are recorded with the tracking flag: true during a drag, false for the
// closing call after the release. A click that never moves the handle must produce neither kind.
TEST_F(MIToolkitTest, ASliderClickWithoutMovementSendsNoLastCall) {
  MIContinuousSlider slider;
  slider.setRange(0, 100);
  slider.setValue(50);
  slider.resize(200, 30);
  slider.show();
  std::vector<std::pair<int, bool>> calls;
  int original = -1;
  slider.action = [&](MIContinuousSlider& s) {
    calls.emplace_back(s.value(), s.isTracking());
    original = s.originalValue();
  };
  // The value 50 in a range of 0 to 100 puts the handle in the middle, so the press lands on the
  // handle and not on the groove, where it could change the value by itself.
  const QPoint handle = slider.rect().center();
  QTest::mousePress(&slider, Qt::LeftButton, {}, handle);
  QTest::mouseRelease(&slider, Qt::LeftButton, {}, handle);
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(slider.isTracking());

  QTest::mousePress(&slider, Qt::LeftButton, {}, handle);
  // Built by hand so that it looks like a move during a drag: no button caused the event, but the
  // left one is reported as held.
  QMouseEvent move(QEvent::MouseMove, QPointF(handle + QPoint(40, 0)), slider.mapToGlobal(QPointF(handle + QPoint(40, 0))),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&slider, &move);
  QTest::mouseRelease(&slider, Qt::LeftButton, {}, handle + QPoint(40, 0));
  ASSERT_GE(calls.size(), 2u);
  EXPECT_TRUE(calls.front().second);
  EXPECT_FALSE(calls.back().second);
  EXPECT_GT(calls.back().first, 50);
  // The original value is still readable in the closing call, so an action can compare the start
  // of the drag, 50, with its end.
  EXPECT_EQ(original, 50);
}

TEST_F(MIToolkitTest, TheDividerDrawsSixLinesFromTheRoundedEdge) {
  QImage image(30, 40, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The inner block ends the painter before the pixels are read back from the image.
    QPainter painter(&image);
    MIDrawSplitDivider(painter, QRectF(10.4, 0, 6, 40), 1);
  }
  // Lines at 10.5 ... 15.5 cover the pixel columns 10 ... 15.
  EXPECT_EQ(QColor(image.pixel(10, 30)), QColor(19, 85, 176));
  EXPECT_EQ(QColor(image.pixel(13, 30)), QColor(120, 173, 232));
  EXPECT_EQ(QColor(image.pixel(15, 30)), QColor(19, 84, 173));
  // The neighbouring columns stay white, so the lines fall on whole pixels and do not bleed
  // sideways. Row 30 is used because it lies clear of the grip around the middle row, 20.
  EXPECT_EQ(QColor(image.pixel(9, 30)), QColor(Qt::white));
  EXPECT_EQ(QColor(image.pixel(16, 30)), QColor(Qt::white));
  // The grip at the middle.
  EXPECT_EQ(QColor(image.pixel(12, 20)), QColor(128, 128, 128));
  EXPECT_EQ(QColor(image.pixel(13, 20)), QColor(170, 170, 170));

  QImage graphite(30, 40, QImage::Format_RGB32);
  graphite.fill(Qt::white);
  {
    QPainter painter(&graphite);
    MIDrawSplitDivider(painter, QRectF(10.4, 0, 6, 40), 6);
  }
  // The last argument chooses the colours: the same edge column that was 19, 85, 176 with 1 turns
  // grey with 6.
  EXPECT_EQ(QColor(graphite.pixel(10, 30)), QColor(89, 103, 116));

  MISplitView split;
  // The handle is as wide as the six lines drawn, one pixel each.
  EXPECT_EQ(split.handleWidth(), 6);
}

TEST_F(MIToolkitTest, NoModifierHeldReadsZero) { EXPECT_EQ(MIModifiers(), 0u); }

// All direct children are looked at before the search goes deeper, so the slider created last wins
// over the older one nested in the first child. No match and a null root both give null.
TEST_F(MIToolkitTest, ViewOfClassPrefersALateDirectChildOverAnEarlierGrandchild) {
  QWidget root;
  auto* first = new QWidget(&root);
  auto* grandchild = new QSlider(first);
  auto* late = new QSlider(&root);
  EXPECT_EQ(MIViewOfClass<QSlider>(&root), late);
  EXPECT_EQ(MIViewOfClass<QSlider>(first), grandchild);
  EXPECT_EQ(MIViewOfClass<QSplitter>(&root), nullptr);
  EXPECT_EQ(MIViewOfClass<QWidget>(nullptr), nullptr);
}

TEST_F(MIToolkitTest, TheClipboardComesBackWithEveryType) {
  auto* mime = new QMimeData;
  mime->setText("user text");
  // A type without any bytes still has to survive; a backup that skipped empty data would lose it.
  mime->setData("application/x-empty", QByteArray());
  // The clipboard takes ownership of the mime data, so the test does not delete it.
  QGuiApplication::clipboard()->setMimeData(mime);
  MIBackupPasteboard saver;
  saver.backup();
  EXPECT_TRUE(saver.setString("title", "text/plain"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "title");
  saver.retrieve();
  // Fetched only after the restore, because the clipboard owns this object and replaces it when
  // its contents change.
  const QMimeData* back = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->text(), "user text");
  EXPECT_TRUE(back->formats().contains("application/x-empty"));
}

// A modifier without a cursor of its own shows the plain one, and setting the Shift cursor leaves
// the Command cursor on that fallback.
TEST_F(MIToolkitTest, ActiveCursorFallsBackToThePlainCursor) {
  MIActiveCursor cursor(QCursor(Qt::ArrowCursor), {0, 0, 10, 10});
  EXPECT_EQ(cursor.shiftCursor().shape(), Qt::ArrowCursor);
  cursor.setShiftCursor(QCursor(Qt::SizeHorCursor));
  EXPECT_EQ(cursor.shiftCursor().shape(), Qt::SizeHorCursor);
  EXPECT_EQ(cursor.commandCursor().shape(), Qt::ArrowCursor);
}

TEST_F(MIToolkitTest, TheQuickDrawViewShowsItsPictureScaled) {
  MIQuickDrawView view;
  view.resize(320, 240);
  view.picture().fill(QColor(10, 200, 30));
  view.startUpdating();
  EXPECT_TRUE(view.isUpdating());
  // grab() renders the widget directly, so the view need not be shown and no update has to be
  // waited for. With one flat colour the check holds whatever the scale.
  const QImage grabbed = view.grab().toImage();
  EXPECT_EQ(QColor(grabbed.pixel(100, 100)), QColor(10, 200, 30));
  view.stopUpdating();
  EXPECT_FALSE(view.isUpdating());
}

}  // namespace

namespace {

// The font set with false changes the selection silently; choosing by name takes the user's path
// and calls each callback once, hence one and not two.
TEST_F(MIToolkitTest, TheFontManagerAnnouncesOnlyTheUsersChoice) {
  MIFontManager& manager = MIFontManager::shared();
  int announced = 0;
  int applied = 0;
  manager.onSelectedFontChanged = [&](const QFont&) { ++announced; };
  manager.onApply = [&](const QFont&) { ++applied; };
  manager.setSelectedFont(QFont("DejaVu Sans", 12), false);
  manager.selectFontNamed("DejaVu Sans", 18);
  EXPECT_EQ(announced, 1);
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(manager.selectedFont().pointSizeF(), 18);
  // The manager is shared and outlives the test, while the callbacks hold references to its local
  // counters, so they are removed before those go away.
  manager.onSelectedFontChanged = nullptr;
  manager.onApply = nullptr;
}

}  // namespace
