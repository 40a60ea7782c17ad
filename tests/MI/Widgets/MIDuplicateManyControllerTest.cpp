// The duplicate-many dialog as a real dialog on the offscreen platform: every use starts
// from one copy and empty time fields, typing a time chooses stepping by it, the time is
// read from the field set shown, and Cancel answers 0.

#include "Source/MI/Dialogs/MIDuplicateManyController.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include "App/QtWidgetTestSupport.h"

namespace {

using MIDuplicateManyControllerTest = QtWidgetTest;

// Runs the panel two ways: through MIRunDuplicateManyDialog, where a callback fills in the fields
// and ends the modal loop, and directly on the pointer from duplicateManyPanel, where the test
// shows and reads it itself. Fetching the panel starts a new use, so what an earlier use typed or
// disabled must be gone afterwards. Expected times are written as multiples of the sample rate, so
// one second is 48,000 frames.
constexpr int32_t kDuplicateRate = 48000;

// Checks the copy count both as text and as the parsed number, since a stale number could hide
// behind a fresh field. The loop covers both sets of time fields, the hidden one included.
void ExpectStartingState(const MIDuplicateManyController& panel) {
  EXPECT_EQ(panel.duplicationsField()->text(), QStringLiteral("1"));
  EXPECT_EQ(panel.numberOfDuplications(), 1);
  EXPECT_FALSE(panel.horizontalEvery());
  EXPECT_TRUE(panel.horizontalImmediately());
  EXPECT_FALSE(panel.verticalImmediately());
  EXPECT_TRUE(panel.verticalNone());
  for (int i = 0; i < 8; ++i)
    EXPECT_TRUE(panel.timeField(i)->text().isEmpty()) << "field " << i;
}

TEST_F(MIDuplicateManyControllerTest, ReopenedItShowsOneCopyAndEmptyFields) {
  const MITime base(kDuplicateRate, MITime::kVideoRate25);
  MIDuplicateManyAnswers answers;
  // The callback has to be registered first: the dialog call below blocks until done(1) ends the
  // modal loop.
  WhenModalShows<QDialog>([](QDialog& window) {
    auto& panel = dynamic_cast<MIDuplicateManyController&>(window);
    ExpectStartingState(panel);
    panel.duplicationsField()->setText(QStringLiteral("3"));
    QTest::keyClicks(panel.timeField(2), QStringLiteral("2"));
    panel.verticalImmediatelyButton()->click();
    window.done(1);
  });
  ASSERT_TRUE(MIRunDuplicateManyDialog(true, true, base, &answers));
  EXPECT_EQ(answers.numberOfDuplications, 3);
  EXPECT_TRUE(answers.horizontalEvery);  // typing the time chose stepping by it
  EXPECT_FALSE(answers.horizontalImmediately);
  // Field 2 counts seconds, so the typed 2 gives 96,000 frames.
  EXPECT_EQ(answers.time, 2 * kDuplicateRate);
  EXPECT_TRUE(answers.verticalImmediately);
  EXPECT_FALSE(answers.verticalNone);
  EXPECT_TRUE(answers.shouldKeepInsideContainer);

  MIDuplicateManyController* again = MIDuplicateManyController::duplicateManyPanel(true, true);
  ExpectStartingState(*again);
  EXPECT_EQ(again->time(base), 0);
}

TEST_F(MIDuplicateManyControllerTest, BarsAndBeatsShowTheirFieldsAndGiveTheTime) {
  MIDuplicateManyController* panel = MIDuplicateManyController::duplicateManyPanel(true, false);
  EXPECT_FALSE(panel->showsSMPTE());
  panel->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
  EXPECT_TRUE(panel->bpmView()->isVisible());
  EXPECT_FALSE(panel->smpteView()->isVisible());
  QTest::keyClicks(panel->timeField(4), QStringLiteral("2"));
  EXPECT_TRUE(panel->horizontalEvery());
  // Two bars of 4/4 at 120 beats a minute: four seconds.
  EXPECT_EQ(panel->time(MITime(kDuplicateRate, MITime::kVideoRate25)), 4 * kDuplicateRate);
  panel->timeField(4)->clear();
  EXPECT_EQ(panel->time(MITime(kDuplicateRate, MITime::kVideoRate25)), 0);
  panel->timeField(5)->setText(QStringLiteral("1"));
  panel->timeField(6)->setText(QStringLiteral("2"));
  // One beat at 120 a minute is 24,000 frames and two sixteenths are 12,000, so 36,000 together;
  // the cleared bar field adds nothing.
  EXPECT_EQ(panel->time(MITime(kDuplicateRate, MITime::kVideoRate25)), kDuplicateRate / 2 + kDuplicateRate / 4);
  panel->hide();
}

TEST_F(MIDuplicateManyControllerTest, CancelAnswersZeroAndASliceDisablesThePlacement) {
  MIDuplicateManyAnswers answers;
  // 42 is a marker value: finding it again after Cancel proves that the answers were left
  // unwritten.
  answers.numberOfDuplications = 42;
  WhenModalShows<QDialog>([](QDialog& window) {
    auto& panel = dynamic_cast<MIDuplicateManyController&>(window);
    EXPECT_FALSE(panel.horizontalEveryButton()->isEnabled());
    EXPECT_FALSE(panel.verticalNoneButton()->isEnabled());
    EXPECT_FALSE(panel.timeField(0)->isEnabled());
    EXPECT_TRUE(panel.timeField(4)->isEnabled());
    window.done(0);
  });
  EXPECT_FALSE(MIRunDuplicateManyDialog(false, true, MITime(kDuplicateRate, MITime::kVideoRate25), &answers));
  EXPECT_EQ(answers.numberOfDuplications, 42);
  // Asking for the panel with placement allowed must enable again what the slice use before it
  // disabled.
  MIDuplicateManyController* panel = MIDuplicateManyController::duplicateManyPanel(true, true);
  EXPECT_TRUE(panel->horizontalEveryButton()->isEnabled());
  EXPECT_TRUE(panel->timeField(0)->isEnabled());
}

}  // namespace
