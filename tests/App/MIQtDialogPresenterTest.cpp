// The foundation's alerts shown as real Qt message boxes (offscreen), answered by a timer
// that presses a button the way a user would.
#include "App/MIQtDialogPresenter.h"

#include "App/QtWidgetTestSupport.h"
#include "Zz/ZzDialogs.h"
#include "Zz/ZzString.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

class MIQtDialogPresenterTest : public QtWidgetTest {
protected:
  void SetUp() override { ZzSetDialogPresenter(&fPresenter); }
  void TearDown() override { ZzSetDialogPresenter(nullptr); }

  // Waits for the alert to be on screen, lets `answer` look at it and press a button.
  static void WhenAlertShows(std::function<void(QMessageBox&)> answer) {
    WhenModalShows<QMessageBox>(std::move(answer));
  }

  // Clicks the button showing `text`. When there is none the test fails and the alert is
  // closed, so that the alert's event loop ends at once instead of waiting for a timeout.
  static void Press(QMessageBox& box, const QString& text) {
    for (QAbstractButton* button : box.buttons()) {
      if (button->text() == text) {
        button->click();
        return;
      }
    }
    ADD_FAILURE() << "the alert has no button \"" << text.toStdString() << "\"";
    box.reject();
  }

  MIQtDialogPresenter fPresenter;
};

TEST_F(MIQtDialogPresenterTest, EachButtonAnswersItsOwnCode) {
  const struct {
    const char* press;
    unsigned long expected;
  } cases[] = {
      {"Save", kZzMessageBoxDefaultButton},
      {"Cancel", kZzMessageBoxAlternateButton},
      {"Don't Save", kZzMessageBoxOtherButton},
  };
  for (const auto& c : cases) {
    QStringList shown;
    WhenAlertShows([&](QMessageBox& box) {
      for (QAbstractButton* button : box.buttons())
        shown << button->text();
      Press(box, c.press);
    });
    EXPECT_EQ(ZzMessageBox(ZzString("Close"), ZzString("Save the changes?"), ZzString("Save"),
                           ZzString("Cancel"), ZzString("Don't Save")),
              c.expected)
        << c.press;
    EXPECT_EQ(shown.size(), 3) << c.press;
  }
}

TEST_F(MIQtDialogPresenterTest, WarningHasItsTitleTextAndOnlyAnOKButton) {
  QString title, text;
  QStringList buttons;
  WhenAlertShows([&](QMessageBox& box) {
    title = box.windowTitle();
    text = box.text();
    for (QAbstractButton* button : box.buttons())
      buttons << button->text();
    Press(box, "OK");
  });
  ZzWarningMessageBox("Exception raised in a.cpp at line 3 : Out of memory");
  EXPECT_EQ(title, "Warning");
  EXPECT_EQ(text, "Exception raised in a.cpp at line 3 : Out of memory");
  EXPECT_EQ(buttons, QStringList{"OK"});
}

TEST_F(MIQtDialogPresenterTest, EscapeAnswersTheAlternateButton) {
  WhenAlertShows([](QMessageBox& box) { box.reject(); });
  EXPECT_EQ(ZzMessageBox(ZzString(""), ZzString("Replace the file?"), ZzString("Replace"), ZzString("Keep"),
                         ZzString("")),
            kZzMessageBoxAlternateButton);
}

// Escape, or closing the alert, never takes the destructive answer of a question whose
// first button is "Cancel": the recorder's "Discard all takes ?" keeps every take.
TEST_F(MIQtDialogPresenterTest, EscapeOrClosingAnswersTheCancelButtonWhereverItStands) {
  const struct {
    const char* name;
    std::function<void(QMessageBox&)> leave;
  } ways[] = {
      {"Escape", [](QMessageBox& box) {
         QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(&box, &press);
       }},
      {"closed", [](QMessageBox& box) { box.close(); }},
      {"rejected", [](QMessageBox& box) { box.reject(); }},
  };
  for (const auto& way : ways) {
    WhenAlertShows(way.leave);
    EXPECT_EQ(ZzMessageBox(ZzString("All takes are about to be deleted."), ZzString("Discard all takes ?"),
                           ZzString("Cancel"), ZzString("Discard"), ZzString("")),
              kZzMessageBoxDefaultButton)
        << way.name;
    WhenAlertShows(way.leave);
    EXPECT_EQ(ZzMessageBox(ZzString("Close"), ZzString("Save the changes?"), ZzString("Save"), ZzString("Don't Save"),
                           ZzString("Cancel")),
              kZzMessageBoxOtherButton)
        << way.name;
  }
}

}  // namespace
