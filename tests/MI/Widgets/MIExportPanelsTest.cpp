// The export panel's radio cells as the rules set them, clicks included, and the export
// settings panel: the 4:3 lock on the size fields and the exporter's format it answers.

#include "Source/MI/Dialogs/MIExportPanels.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "App/QtWidgetTestSupport.h"

namespace {

using MIExportPanelTest = QtWidgetTest;
using MIExportSettingsControllerTest = QtWidgetTest;

TEST_F(MIExportPanelTest, TheCellsShowTheRulesAndFollowClicks) {
  MIExportPanel panel(kMIExportContainsVideo, kMIExportContainsVideo);
  panel.setExportCodec(kMIExportWorkingCodec);
  panel.setDestinationToCamera(true);
  panel.setExportSetting(kMIExportSelection);
  EXPECT_TRUE(panel.selectionCell()->isChecked());
  EXPECT_FALSE(panel.wholeDocumentCell()->isChecked());
  EXPECT_TRUE(panel.cameraCell()->isChecked());
  EXPECT_FALSE(panel.fileCell()->isChecked());
  EXPECT_TRUE(panel.workingCodecCell()->isChecked());
  EXPECT_FALSE(panel.chooseCodecCell()->isEnabled());

  panel.fileCell()->click();
  EXPECT_FALSE(panel.destinationIsCamera());
  EXPECT_TRUE(panel.fileCell()->isChecked());
  EXPECT_FALSE(panel.cameraCell()->isChecked());
  EXPECT_TRUE(panel.chooseCodecCell()->isEnabled());
  panel.chooseCodecCell()->click();
  EXPECT_EQ(panel.exportCodec(), kMIExportChosenCodec);
  EXPECT_FALSE(panel.workingCodecCell()->isChecked());
  panel.wholeDocumentCell()->click();
  EXPECT_EQ(panel.exportSetting(), kMIExportWholeDocument);
  EXPECT_FALSE(panel.selectionCell()->isChecked());

  // Nothing selected: the selection cell is off and cannot be clicked.
  MIExportPanel empty(kMIExportNothing, kMIExportDocumentAudioOnly);
  empty.setExportSetting(kMIExportSelection);
  EXPECT_TRUE(empty.wholeDocumentCell()->isChecked());
  EXPECT_FALSE(empty.selectionCell()->isEnabled());
  EXPECT_FALSE(empty.cameraCell()->isEnabled());
  EXPECT_FALSE(empty.workingCodecCell()->isEnabled());
  EXPECT_TRUE(empty.chooseCodecCell()->isChecked());
}

// Tab once round the panel, over OK and Cancel, then Return on a cell: OK, not Cancel.
TEST_F(MIExportPanelTest, ReturnIsOKAfterTabWentRoundThePanel) {
  MIExportPanel panel(kMIExportContainsVideo, kMIExportContainsVideo);
  panel.setDestinationToCamera(false);
  panel.QDialog::show();
  panel.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
  panel.chooseCodecCell()->setFocus(Qt::TabFocusReason);
  int tabs = 0;
  do {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  } while (QApplication::focusWidget() != panel.chooseCodecCell() && ++tabs < 16);
  ASSERT_EQ(QApplication::focusWidget(), panel.chooseCodecCell());
  EXPECT_TRUE(panel.okButton()->isDefault());
  QTest::keyClick(panel.chooseCodecCell(), Qt::Key_Return);
  EXPECT_EQ(panel.result(), QDialog::Accepted);
}

TEST_F(MIExportSettingsControllerTest, TheFourByThreeLockAndTheFormat) {
  MIExportSettingsController settings;
  // DV sizes are fixed; the JPEG compressors take the fields.
  EXPECT_EQ(settings.widthField()->text(), QStringLiteral("720"));
  EXPECT_EQ(settings.heightField()->text(), QStringLiteral("576"));
  EXPECT_FALSE(settings.widthField()->isEnabled());
  settings.setImageSettings(MIExportSettingsController::kPhotoJPEG);
  EXPECT_TRUE(settings.widthField()->isEnabled());
  settings.widthField()->setText(QStringLiteral("500"));
  settings.fixed43RatioCheckbox()->setChecked(true);
  EXPECT_EQ(settings.heightField()->text(), QStringLiteral("375"));
  settings.widthField()->clear();
  QTest::keyClicks(settings.widthField(), QStringLiteral("640"));
  EXPECT_EQ(settings.heightField()->text(), QStringLiteral("480"));
  settings.heightField()->clear();
  QTest::keyClicks(settings.heightField(), QStringLiteral("100"));
  EXPECT_EQ(settings.widthField()->text(), QStringLiteral("133"));
  // Without the lock the fields are free.
  settings.fixed43RatioCheckbox()->setChecked(false);
  settings.widthField()->clear();
  QTest::keyClicks(settings.widthField(), QStringLiteral("200"));
  EXPECT_EQ(settings.heightField()->text(), QStringLiteral("100"));

  settings.setImageSettings(MIExportSettingsController::kPhotoJPEG);
  settings.setAudioSettings(MIExportSettingsController::kSound16Bit);
  EXPECT_EQ(settings.imageDescription()->text(), QStringLiteral("Photo - JPEG, 30 fps"));
  settings.exportButton()->click();
  EXPECT_EQ(settings.getSize(), QSizeF(200, 100));
  const QTExportFormat jpeg = settings.format(true, 48000);
  EXPECT_EQ(jpeg.videoTag, QTMakeFourCC("jpeg"));
  EXPECT_EQ(jpeg.width, 200);
  EXPECT_EQ(jpeg.height, 100);
  EXPECT_EQ(jpeg.soundTag, QTMakeFourCC("sowt"));
  EXPECT_EQ(jpeg.soundRate, 48000);
  EXPECT_EQ(settings.format(false, 44100).videoTag, 0u);

  settings.setImageSettings(MIExportSettingsController::kDVNTSC);
  settings.setImageSettings(99);  // not one of the compressors: unchanged
  const QTExportFormat ntsc = settings.format(true, 48000);
  EXPECT_EQ(ntsc.videoTag, QTMakeFourCC("dvc "));
  EXPECT_EQ(ntsc.width, 720);
  EXPECT_EQ(ntsc.height, 480);
  EXPECT_EQ(ntsc.rateNum, 30000);
  EXPECT_EQ(ntsc.rateDen, 1001);
}

// "Prepare for Internet Streaming" asks the exporter for the index at the front; the
// QuickTime 3 choice, which would change nothing in what is written, is not offered.
TEST_F(MIExportSettingsControllerTest, StreamingPutsTheIndexFirstAndTheQuickTime3ChoiceIsHidden) {
  MIExportSettingsController settings;
  settings.show();
  EXPECT_TRUE(settings.streamingCheckbox()->isVisible());
  EXPECT_FALSE(settings.qt3CompatibleCheckbox()->isVisible());
  for (const bool streaming : {true, false}) {
    settings.streamingCheckbox()->setChecked(streaming);
    settings.exportButton()->click();
    EXPECT_EQ(settings.getStreaming(), streaming);
    EXPECT_EQ(settings.format(true, 48000).fastStart, streaming);
  }
  settings.hide();
}

// From the keyboard: a compression list opened with Space on a Settings... button and
// closed again, then Tab on to the streaming box; Return there exports, it does not open the
// list again.
TEST_F(MIExportSettingsControllerTest, ReturnExportsAfterASettingsButtonWasPressed) {
  for (const char* name : {"imageSettings", "audioSettings"}) {
    MIExportSettingsController settings;
    settings.show();
    settings.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
    auto* button = settings.findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    // Every list that opens is cancelled at once.
    int listsOpened = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (auto* list = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
        ++listsOpened;
        list->reject();
      }
    });
    closer.start(20);
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(listsOpened, 1) << name;
    settings.streamingCheckbox()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(settings.streamingCheckbox(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(listsOpened, 1) << name;
    EXPECT_EQ(settings.result(), QDialog::Accepted) << name;
  }
}

// As a person goes from the keyboard: Space on a Settings... button opens its list, a key
// there chooses the last or first item and Return closes the list with it; Tab then goes
// round the panel, past Export and Cancel, to the streaming box, and Return there exports
// with the item chosen. Going past the buttons must not leave Cancel as the default.
TEST_F(MIExportSettingsControllerTest, ReturnExportsAfterAListClosedWithReturnAndATabRound) {
  struct Case {
    const char* button;
    Qt::Key choose;
    int picture;
    int sound;
  };
  const Case cases[] = {
      {"imageSettings", Qt::Key_End, MIExportSettingsController::kPhotoJPEG, MIExportSettingsController::kSoundFloat},
      {"audioSettings", Qt::Key_Home, MIExportSettingsController::kDVPAL, MIExportSettingsController::kSound16Bit},
  };
  for (const Case& c : cases) {
    MIExportSettingsController settings;
    settings.show();
    settings.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
    auto* button = settings.findChild<QPushButton*>(QString::fromLatin1(c.button));
    ASSERT_NE(button, nullptr) << c.button;
    int listsOpened = 0;
    WhenModalShows<QInputDialog>([&](QInputDialog& list) {
      ++listsOpened;
      QWidget* keys = list.focusWidget() != nullptr ? list.focusWidget() : &list;
      QTest::keyClick(keys, c.choose);
      QTest::keyClick(keys, Qt::Key_Return);
    });
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(listsOpened, 1) << c.button;
    EXPECT_EQ(settings.getImageSettings(), c.picture) << c.button;
    EXPECT_EQ(settings.getAudioSettings(), c.sound) << c.button;

    // Tab by Tab: once round the panel back to the button, then on to the streaming box.
    // The panel is the active window again once the list has gone (the window system's
    // part, done here as a person's click on it would).
    settings.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&settings)) << c.button;
    ASSERT_EQ(QApplication::focusWidget(), button) << c.button;
    const auto tabTo = [&](QWidget* target) {
      for (int n = 0; n < 16; ++n) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == target) return true;
      }
      return false;
    };
    ASSERT_TRUE(tabTo(button)) << c.button;
    ASSERT_TRUE(tabTo(settings.streamingCheckbox())) << c.button;
    EXPECT_TRUE(settings.exportButton()->isDefault()) << c.button;
    QTest::keyClick(settings.streamingCheckbox(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(listsOpened, 1) << c.button;
    EXPECT_EQ(settings.result(), QDialog::Accepted) << c.button;
  }
}

}  // namespace
