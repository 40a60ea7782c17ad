// The settings dialogs of the destructive audio edits as real dialogs on the offscreen
// platform, typed into key by key: the percent and samples fields follow each other without
// ever rewriting the one being typed in, the simple resampler's factor, 64-bit lengths and
// the lengths refused, the fade clamp whether the field is confirmed or OK pressed at once,
// and the gain refused outside -96 .. +48 dB.

#include "Source/MI/Dialogs/MIOfflineProcessingDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "App/QtWidgetTestSupport.h"

namespace {

using Length = MIOfflineAudioLengthController;

class MIOfflineProcessingDialogsTest : public QtWidgetTest {
protected:
  static void Type(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
  }

  // Lets `answer` work in the next modal dialog of that class once it is on screen.
  template <class Dialog>
  static void WhenShown(std::function<void(Dialog&)> answer) {
    QTimer::singleShot(0, [answer] { Poll<Dialog>(answer); });
  }

private:
  template <class Dialog>
  static void Poll(const std::function<void(Dialog&)>& answer) {
    auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) {
      QTimer::singleShot(5, [answer] { Poll<Dialog>(answer); });
      return;
    }
    answer(*dialog);
  }
};

TEST_F(MIOfflineProcessingDialogsTest, FiftyPercentOfFortyFourThousandIsTwentyTwoThousandFifty) {
  Length dialog(Length::Kind::kResample);
  dialog.setOrigDuration(44100);
  EXPECT_EQ(dialog.origNbSamples()->text(), QStringLiteral("44100"));
  EXPECT_EQ(dialog.newNbSamples()->text(), QStringLiteral("44100"));
  EXPECT_EQ(dialog.newPercentOfOrigDuration()->text(), QStringLiteral("100"));
  EXPECT_TRUE(dialog.wasCancelled());
  Type(dialog.newPercentOfOrigDuration(), QStringLiteral("50"));
  EXPECT_EQ(dialog.newNbSamples()->text(), QStringLiteral("22050"));
  // The field typed in keeps what was typed.
  EXPECT_EQ(dialog.newPercentOfOrigDuration()->text(), QStringLiteral("50"));
  dialog.clickedOK();
  EXPECT_FALSE(dialog.wasCancelled());
  EXPECT_EQ(dialog.getDuration(), 22050);
}

TEST_F(MIOfflineProcessingDialogsTest, TheSimpleResamplersFactorOfAHalfGivesTheSameLength) {
  Length dialog(Length::Kind::kDirtyResampler);
  dialog.setOrigDuration(44100);
  EXPECT_EQ(dialog.newPercentOfOrigDuration()->text(), QStringLiteral("1"));
  Type(dialog.newPercentOfOrigDuration(), QStringLiteral("0.5"));
  EXPECT_EQ(dialog.newNbSamples()->text(), QStringLiteral("22050"));
  dialog.clickedOK();
  EXPECT_EQ(dialog.getDuration(), 22050);
}

TEST_F(MIOfflineProcessingDialogsTest, TypingInTheSamplesFieldNeverRewritesItAndLengthsAreSixtyFourBits) {
  Length dialog(Length::Kind::kTimeStretch);
  dialog.setOrigDuration(44100);
  QLineEdit* samples = dialog.newNbSamples();
  samples->setFocus();
  samples->selectAll();
  // Key by key, with a leading zero and a space the number's own text would drop.
  const QString typed = QStringLiteral("0 6615000000");
  for (int i = 0; i < typed.size(); ++i) {
    QTest::keyClick(samples, typed.at(i).toLatin1());
    EXPECT_EQ(samples->text(), typed.left(i + 1));
  }
  EXPECT_EQ(samples->text(), typed);
  // 6,615,000,000 frames: far past 32 bits.
  EXPECT_EQ(dialog.getDuration(), 0);  // "0 6615…" is not one number: no length, OK disabled
  EXPECT_FALSE(dialog.okButton()->isEnabled());
  Type(samples, QStringLiteral("6615000000"));
  EXPECT_EQ(dialog.getDuration(), 6615000000LL);
  EXPECT_EQ(dialog.newPercentOfOrigDuration()->text(), QStringLiteral("15000000"));
  EXPECT_TRUE(dialog.okButton()->isEnabled());
  dialog.clickedOK();
  EXPECT_EQ(dialog.getDuration(), 6615000000LL);
}

TEST_F(MIOfflineProcessingDialogsTest, LengthsOutsideOneToTwoToTheFortyKeepOKDisabled) {
  for (const char* bad : {"0", "-10", "1099511627777", "abc", "0.4"}) {
    SCOPED_TRACE(bad);
    Length dialog(Length::Kind::kResample);
    dialog.setOrigDuration(1000);
    Type(dialog.newNbSamples(), QString::fromUtf8(bad));
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    dialog.clickedOK();
    EXPECT_TRUE(dialog.wasCancelled());
  }
  Length dialog(Length::Kind::kResample);
  dialog.setOrigDuration(1000);
  Type(dialog.newNbSamples(), QStringLiteral("1099511627776"));
  EXPECT_TRUE(dialog.okButton()->isEnabled());
}

// The samples field is read one way: a number is truncated to whole frames, and OK is
// enabled exactly when pressing it takes that length.
TEST_F(MIOfflineProcessingDialogsTest, TheSamplesFieldIsReadOneWayForTheLengthAndForOK) {
  struct Case {
    const char* typed;
    VostTime length;  // 0: no length, OK disabled
  };
  for (const Case& c : {Case{"22050.7", 22050}, Case{"1e4", 10000}, Case{" 300 ", 300}, Case{"0.9", 0},
                        Case{"1e300", 0}, Case{"12abc", 0}}) {
    SCOPED_TRACE(c.typed);
    Length dialog(Length::Kind::kTimeStretch);
    dialog.setOrigDuration(44100);
    Type(dialog.newNbSamples(), QString::fromUtf8(c.typed));
    EXPECT_EQ(dialog.okButton()->isEnabled(), c.length > 0);
    dialog.okButton()->click();
    EXPECT_EQ(dialog.wasCancelled(), c.length == 0);
    if (c.length > 0)
      EXPECT_EQ(dialog.getDuration(), c.length);
  }
}

TEST_F(MIOfflineProcessingDialogsTest, ALengthDialogRunIsCancelledUnlessOKIsPressed) {
  WhenShown<Length>([](Length& dialog) {
    dialog.algoPopUp()->setCurrentIndex(1);
    dialog.algoPopUp()->activated(1);
    dialog.reject();
  });
  VostTime length = -1;
  int32_t algorithm = -1;
  EXPECT_FALSE(MIRunDurationDialog("MIOfflineAudioTimeStretch", 5000, &length, &algorithm));
  EXPECT_EQ(length, 5000);

  WhenShown<Length>([](Length& dialog) {
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Time Stretch"));
    dialog.newPercentOfOrigDuration()->setFocus();
    dialog.newPercentOfOrigDuration()->selectAll();
    QTest::keyClicks(dialog.newPercentOfOrigDuration(), QStringLiteral("200"));
    dialog.algoPopUp()->setCurrentIndex(1);
    dialog.algoPopUp()->activated(1);
    dialog.okButton()->click();
  });
  EXPECT_TRUE(MIRunDurationDialog("MIOfflineAudioTimeStretch", 5000, &length, &algorithm));
  EXPECT_EQ(length, 10000);
  EXPECT_EQ(algorithm, 1);
}

TEST_F(MIOfflineProcessingDialogsTest, OneHundredTwentyInTheFadeFieldBecomesNinetySixConfirmedOrOnOK) {
  {
    MIOfflineAudioProcessingFadeInDlgController dialog;
    EXPECT_EQ(dialog.getAttenuationDBValue(), 60.0f);
    Type(dialog.dbValueEditBox(), QStringLiteral("120"));
    QTest::keyClick(dialog.dbValueEditBox(), Qt::Key_Return);
    EXPECT_EQ(dialog.dbValueEditBox()->text(), QStringLiteral("96"));
    EXPECT_EQ(dialog.getAttenuationDBValue(), 96.0f);
  }
  // OK pressed at once, the field never confirmed.
  WhenShown<MIOfflineAudioProcessingFadeInDlgController>([](MIOfflineAudioProcessingFadeInDlgController& dialog) {
    dialog.dbValueEditBox()->setText(QStringLiteral("120"));
    dialog.curvePopUp()->setCurrentIndex(1);
    dialog.okButton()->click();
  });
  float attenuation = 0.0f;
  int32_t curve = -1;
  EXPECT_TRUE(MIRunFadeDialog("Fade Out", &attenuation, &curve));
  EXPECT_EQ(attenuation, 96.0f);
  EXPECT_EQ(curve, 1);
}

TEST_F(MIOfflineProcessingDialogsTest, AGainOutsideTheRangeOrNotANumberKeepsOKDisabled) {
  MIOfflineAudioProcessingGainDlgController dialog;
  EXPECT_EQ(dialog.getGainDBValue(), -3.0f);
  for (const char* bad : {"48.5", "-97", "nan", "inf", "1e9", ""}) {
    SCOPED_TRACE(bad);
    Type(dialog.dbValueEditBox(), QString::fromUtf8(bad));
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    dialog.okClicked();
    EXPECT_FALSE(dialog.getProceed());
  }
  Type(dialog.dbValueEditBox(), QStringLiteral("-96"));
  EXPECT_TRUE(dialog.okButton()->isEnabled());

  WhenShown<MIOfflineAudioProcessingGainDlgController>([](MIOfflineAudioProcessingGainDlgController& shown) {
    shown.dbValueEditBox()->setText(QStringLiteral("6"));
    shown.okButton()->click();
  });
  float gain = 0.0f;
  EXPECT_TRUE(MIRunGainDialog(&gain));
  EXPECT_EQ(gain, 6.0f);
}

TEST_F(MIOfflineProcessingDialogsTest, TheNormalizeDialogStartsAtZeroAcrossAllClips) {
  WhenShown<MIOfflineAudioProcessingNormalizeDlgController>(
      [](MIOfflineAudioProcessingNormalizeDlgController& shown) {
        EXPECT_EQ(shown.dbValueEditBox()->text(), QStringLiteral("0"));
        EXPECT_TRUE(shown.normalizeAcrossAllCheckBox()->isChecked());
        shown.normalizeAcrossAllCheckBox()->click();
        shown.dbValueEditBox()->setText(QStringLiteral("-1.5"));
        shown.okButton()->click();
      });
  bool across = true;
  float level = 0.0f;
  EXPECT_TRUE(MIRunNormalizeDialog(&across, &level));
  EXPECT_FALSE(across);
  EXPECT_EQ(level, -1.5f);
}

// Cancel after a valid value was typed: the run says not to proceed, whatever the field holds,
// so the caller leaves the audio alone.
TEST_F(MIOfflineProcessingDialogsTest, CancelOfTheGainFadeAndNormalizeDialogsSaysNotToProceed) {
  const auto cancel = [](QDialog& shown, QLineEdit* field) {
    field->setText(QStringLiteral("-6"));
    QDialogButtonBox* buttons = shown.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    buttons->button(QDialogButtonBox::Cancel)->click();
  };
  WhenShown<MIOfflineAudioProcessingGainDlgController>(
      [&](MIOfflineAudioProcessingGainDlgController& shown) { cancel(shown, shown.dbValueEditBox()); });
  float gain = 0.0f;
  EXPECT_FALSE(MIRunGainDialog(&gain));

  WhenShown<MIOfflineAudioProcessingFadeInDlgController>(
      [&](MIOfflineAudioProcessingFadeInDlgController& shown) { cancel(shown, shown.dbValueEditBox()); });
  float attenuation = 0.0f;
  int32_t curve = -1;
  EXPECT_FALSE(MIRunFadeDialog("Fade In", &attenuation, &curve));

  WhenShown<MIOfflineAudioProcessingNormalizeDlgController>(
      [&](MIOfflineAudioProcessingNormalizeDlgController& shown) { cancel(shown, shown.dbValueEditBox()); });
  bool across = false;
  float level = 0.0f;
  EXPECT_FALSE(MIRunNormalizeDialog(&across, &level));
}

}  // namespace
