// The error panel as a real dialog on the offscreen platform: it opens collapsed, grows to
// its maximum size with its top-left corner fixed, shrinks back, and closing it in either
// state returns from the modal run.

#include "Source/MI/Dialogs/MIErrorPanel.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "App/QtWidgetTestSupport.h"

namespace {

using MIErrorPanelTest = QtWidgetTest;

// The first test shows the panel without a modal loop and sends mouse clicks to its disclosure
// button, comparing the live geometry with the panel's own minimum and maximum sizes. The second
// lets MIRunErrorPanel run the dialog and reaches it through a callback registered beforehand. No
// pixel sizes are hard-coded, so the checks hold for any layout.
TEST_F(MIErrorPanelTest, GrowsToItsMaximumWithItsTopLeftFixedAndBack) {
  MIErrorPanel panel;
  panel.setTitle(QStringLiteral("Unable to open file \"take.wav\""));
  panel.setNonTechnicalReason(QStringLiteral("An internal error has occured."));
  panel.setErrorNumber(QStringLiteral("Error -43 fnfErr"));
  panel.setTechnicalReason(QStringLiteral("in file \"/tmp/take.wav\""));
  panel.move(120, 80);
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  EXPECT_FALSE(panel.isExpanded());
  EXPECT_EQ(panel.size(), panel.minimumSize());
  // If both heights were equal, the size checks below would pass even for a panel that never
  // grows.
  EXPECT_LT(panel.minimumSize().height(), panel.maximumSize().height());
  const QPoint topLeft = panel.geometry().topLeft();
  // The second round starts from a panel that has already grown and shrunk, so drift left by one
  // cycle shows up.
  for (int round = 0; round < 2; ++round) {
    QTest::mouseClick(panel.disclosureButton(), Qt::LeftButton);
    EXPECT_TRUE(panel.isExpanded());
    EXPECT_EQ(panel.size(), panel.maximumSize());
    EXPECT_EQ(panel.geometry().topLeft(), topLeft);
    EXPECT_TRUE(panel.findChild<QLabel*>() != nullptr);
    QTest::mouseClick(panel.disclosureButton(), Qt::LeftButton);
    EXPECT_FALSE(panel.isExpanded());
    EXPECT_EQ(panel.size(), panel.minimumSize());
    EXPECT_EQ(panel.geometry().topLeft(), topLeft);
  }
  EXPECT_EQ(panel.errorNumberText(), QStringLiteral("Error -43 fnfErr"));
}

TEST_F(MIErrorPanelTest, ClosingInEitherStateReturnsFromTheRun) {
  for (const bool expandFirst : {false, true}) {
    bool sawIt = false;
    // Registered before the run because MIRunErrorPanel returns only once the panel is closed.
    WhenModalShows<QDialog>([&](QDialog& window) {
      auto* panel = dynamic_cast<MIErrorPanel*>(&window);
      ASSERT_NE(panel, nullptr);
      sawIt = panel->titleText() == QStringLiteral("Unable to open file \"x\"");
      if (expandFirst)
        panel->disclosureButton()->click();
      // This click ends the run, so the title check and any expansion come first.
      panel->closeButton()->click();
    });
    MIRunErrorPanel(QStringLiteral("Unable to open file \"x\""), QStringLiteral("An internal error has occured."),
                    QStringLiteral("Error 1 x"), QStringLiteral("in file \"x\""));
    // Fails both when the callback never ran and when the title differed.
    EXPECT_TRUE(sawIt);
  }
}

}  // namespace
