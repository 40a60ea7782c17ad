// The routing, rename and silence dialogs as real modal dialogs on the offscreen platform:
// the routing list alternates mono and stereo outputs and decodes an item into (k / 2, odd),
// an empty name is refused with a beep while the dialog stays open, and the silence fields
// show a document time in its parts.

#include "Source/MI/Dialogs/MIRoutingRenameSilenceDialogs.h"

#include <QComboBox>
#include <QLineEdit>

#include "MIDocumentTestSupport.h"
#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/_ME/MEMixingInfo.h"

using namespace mi_test;

namespace {

using MIRoutingDialogTest = QtWidgetTest;

// Presses OK on a fresh dialog that is never shown modally and returns the decoded routing. The
// index of -3 is the state before any button is pressed, distinct from the -2 that a cancelled
// modal run returns.
MEVAORouting ChooseItem(int item) {
  MIChangeVAOCommandDlgController dialog;
  EXPECT_EQ(dialog.getVAORouting().index, -3);
  dialog.popUpButton()->setCurrentIndex(item);
  dialog.okClicked();
  return dialog.getVAORouting();
}

TEST_F(MIRoutingDialogTest, TheListAlternatesMonoAndStereoAndAnItemDecodesToItsOutput) {
  MIChangeVAOCommandDlgController dialog;
  const QComboBox* list = dialog.popUpButton();
  ASSERT_EQ(list->count(), 2 * kMIRoutingListMinimumCount);
  // k counts from 1 as the captions do, while list items count from 0: k = 2 gives "Mono 2" at
  // item 2 and "Stereo Pair 2" at item 3.
  for (int k = 1; k <= kMIRoutingListMinimumCount; ++k) {
    EXPECT_EQ(list->itemText(2 * (k - 1)), QStringLiteral("Mono %1").arg(k));
    EXPECT_EQ(list->itemText(2 * k - 1), QStringLiteral("Stereo Pair %1").arg(k));
  }
  EXPECT_EQ(list->itemText(3), QStringLiteral("Stereo Pair 2"));
  // The routing index is zero-based, so "Stereo Pair 2" at item 3 gives 3 / 2 = 1, and the odd
  // remainder makes it stereo.
  EXPECT_EQ(ChooseItem(3), (MEVAORouting{1, true}));
  EXPECT_EQ(ChooseItem(0), (MEVAORouting{0, false}));
  EXPECT_EQ(ChooseItem(6), (MEVAORouting{3, false}));
  // Item 111 exists only if the list holds at least 112 entries; it decodes to 111 / 2 = 55,
  // stereo.
  EXPECT_EQ(ChooseItem(111), (MEVAORouting{55, true}));
}

TEST_F(MIRoutingDialogTest, RunModallyCancelGivesMinusTwoAndOKTheChosenOutput) {
  // The handler is set up before the run because the run blocks until the dialog closes. The
  // reference cast throws if some other dialog appears.
  WhenModalShows<QDialog>([](QDialog& window) { dynamic_cast<MIChangeVAOCommandDlgController&>(window).cancelClicked(); });
  EXPECT_EQ(MIRunChangeVAODialog(nullptr).index, -2);
  WhenModalShows<QDialog>([](QDialog& window) {
    auto& dialog = dynamic_cast<MIChangeVAOCommandDlgController&>(window);
    dialog.popUpButton()->setCurrentIndex(3);
    dialog.okClicked();
  });
  EXPECT_EQ(MIRunChangeVAODialog(nullptr), (MEVAORouting{1, true}));
}

TEST_F(MIRoutingDialogTest, RenameRefusesAnEmptyNameWithABeepAndStaysOpen) {
  MIRenameCommandDlgController dialog;
  dialog.setText("Vocals");
  EXPECT_EQ(dialog.textField()->text(), QStringLiteral("Vocals"));
  // A dialog counts as cancelled until OK accepts a name.
  EXPECT_TRUE(dialog.cancelled());
  bool stayedOpen = false;
  WhenModalShows<QDialog>([&stayedOpen](QDialog& window) {
    auto& rename = dynamic_cast<MIRenameCommandDlgController&>(window);
    rename.textField()->clear();
    rename.okPressed();
    // Visibility has to be sampled here, inside the modal loop, since the dialog is closed by the
    // time exec() returns.
    stayedOpen = rename.isVisible() && rename.beepCount() == 1;
    // The refused OK leaves the loop running, so without this cancel exec() would not return.
    rename.cancelPressed();
  });
  dialog.exec();
  EXPECT_TRUE(stayedOpen);
  EXPECT_TRUE(dialog.cancelled());
  EXPECT_FALSE(dialog.text().has_value());

  WhenModalShows<QDialog>([](QDialog& window) {
    auto& rename = dynamic_cast<MIRenameCommandDlgController&>(window);
    rename.textField()->setText(QStringLiteral("Lead \u00e9"));
    rename.okPressed();
  });
  std::string name;
  ASSERT_TRUE(MIRunRenameDialog("Vocals", &name));
  // The result is UTF-8: U+00E9 becomes the two bytes C3 A9.
  EXPECT_EQ(name, "Lead \xC3\xA9");
}

using MIInsertSilenceDialogTest = DocumentTest;

TEST_F(MIInsertSilenceDialogTest, NinetySecondsShowsOneMinuteThirtyAndCancelGivesMinusOne) {
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0, false);
  ASSERT_NE(doc, nullptr);
  // Durations are in audio frames, so scaling by the document's rate keeps the expectations valid
  // at any rate.
  const VostTime rate = static_cast<VostTime>(doc->model()->vostDocument()->GetAudioFrameRate());
  MIInsertSilenceDlgCtrller dialog;
  dialog.setDivirizDocument(doc);
  dialog.setInitialDuration(90 * rate);
  // 90 seconds is 1 * 60 + 30, which puts 1 in field 1 and 30 in field 2.
  const char* const expected[] = {"0", "1", "30", "0", "0"};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(dialog.field(i)->text().toStdString(), expected[i]) << "field " << i;
  // OK reads the fields back, so the unedited dialog must return the duration it was given.
  dialog.OKPressed();
  EXPECT_EQ(dialog.duration(), 90 * rate);

  WhenModalShows<QDialog>([](QDialog& window) {
    auto& silence = dynamic_cast<MIInsertSilenceDlgCtrller&>(window);
    // The edit makes sure that cancel discards changed fields and not just untouched ones.
    silence.field(2)->setText(QStringLiteral("12"));
    silence.CancelPressed();
  });
  EXPECT_EQ(MIRunInsertSilenceDialog(doc, 90 * rate), -1);

  WhenModalShows<QDialog>([](QDialog& window) {
    auto& silence = dynamic_cast<MIInsertSilenceDlgCtrller&>(window);
    silence.field(1)->setText(QStringLiteral("2"));
    silence.field(2)->setText(QStringLiteral("x"));  // not a number: counts as 0
    silence.OKPressed();
  });
  // Starting from zero, 2 minutes and 0 seconds give 2 * 60 = 120 seconds.
  EXPECT_EQ(MIRunInsertSilenceDialog(doc, 0), 120 * rate);
}

}  // namespace
