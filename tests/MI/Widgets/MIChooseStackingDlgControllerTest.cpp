// The stacking question, shown for real on the offscreen platform and answered from inside
// its own modal loop.
#include "Source/MI/Dialogs/MIChooseStackingDlgController.h"

#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "App/QtWidgetTestSupport.h"
#include "Source/MI/Model/MIPorts.h"

namespace {

using MIChooseStackingDlgControllerTest = QtWidgetTest;

// One row per answer: whether the box is ticked, which button is pressed, and what the call must
// return and store.
struct StackingCase {
  const char* name;
  bool box;
  // A pointer to the getter, because the dialog does not exist until the call under test creates
  // it.
  QPushButton* (MIChooseStackingDlgController::*button)() const;
  int answer;
  int preference;  // after the answer, from 2
};

TEST_F(MIChooseStackingDlgControllerTest, TheAnswerIsTheButtonAndTheBoxMakesAChoiceButNeverCancelThePreference) {
  const StackingCase cases[] = {
      {"cancel with the box on", true, &MIChooseStackingDlgController::cancelButton, kMIStackingCancelled,
       kMIStackingAsk},
      {"horizontal with the box on", true, &MIChooseStackingDlgController::horizontalButton, kMIStackingHorizontal,
       kMIStackingHorizontal},
      {"vertical with the box on", true, &MIChooseStackingDlgController::verticalButton, kMIStackingVertical,
       kMIStackingVertical},
      {"horizontal with the box off", false, &MIChooseStackingDlgController::horizontalButton, kMIStackingHorizontal,
       kMIStackingAsk},
  };
  QWidget window;
  window.show();
  for (const StackingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset for each row, so a stored choice cannot carry over into the next one.
    int preference = kMIStackingAsk;
    bool modalToTheWindow = false;
    // Must be set up before the question is asked, since that call blocks in its modal loop until
    // this handler answers. The captured locals stay alive until then.
    WhenModalShows<QDialog>([&](QDialog& shown) {
      auto& dialog = dynamic_cast<MIChooseStackingDlgController&>(shown);
      modalToTheWindow = dialog.windowModality() == Qt::WindowModal && dialog.parentWidget() == &window;
      if (c.box)
        dialog.doNotAskAgainCheckBox()->click();
      QTest::mouseClick((dialog.*c.button)(), Qt::LeftButton);
    });
    const int answer = MIChooseStackingDlgController::displayChooseStackingMethod(
        &window, [&preference](int method) { preference = method; });
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(preference, c.preference);
    // Starts as false for each row, so it also proves that the handler ran.
    EXPECT_TRUE(modalToTheWindow);
  }
}

TEST_F(MIChooseStackingDlgControllerTest, ClosingTheWindowAnswersCancelled) {
  // Rejecting the dialog takes the same path as closing its window. The null parent shows that the
  // question can be asked without an owner window.
  WhenModalShows<QDialog>([](QDialog& dialog) { dialog.reject(); });
  int preference = kMIStackingAsk;
  EXPECT_EQ(MIChooseStackingDlgController::displayChooseStackingMethod(nullptr, [&](int m) { preference = m; }),
            kMIStackingCancelled);
  EXPECT_EQ(preference, kMIStackingAsk);
}

}  // namespace
