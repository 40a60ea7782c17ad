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
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTextDocumentFragment>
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

// The alert's title is its bold message text, its message the informative text below, and
// the window carries the application's name; text is shown as typed, never as markup.
TEST_F(MIQtDialogPresenterTest, TheTitleIsTheBoldMessageTextAndTheWindowCarriesTheApplicationsName) {
  struct Case {
    const char* name;
    std::function<void()> run;
    QString message;
    QString informative;
  };
  const Case cases[] = {
      {"warning", [] { ZzWarningMessageBox("Exception raised in a.cpp at line 3 : Out of memory"); },
       QStringLiteral("Warning"), QStringLiteral("Exception raised in a.cpp at line 3 : Out of memory")},
      {"question",
       [] {
         ZzMessageBox(ZzString("Do you want to save the changes you made in the document \"<b>A & B</b>\"?"),
                      ZzString("Your changes will be lost if you don't save them."), ZzString("Save"),
                      ZzString("Cancel"), ZzString("Don't Save"));
       },
       QStringLiteral("Do you want to save the changes you made in the document \"<b>A & B</b>\"?"),
       QStringLiteral("Your changes will be lost if you don't save them.")},
      {"no title", [] { ZzMessageBox(ZzString(""), ZzString("Replace the file?"), ZzString("OK"), ZzString(""), ZzString("")); },
       QStringLiteral("Replace the file?"), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString title, text, informative;
    bool bold = false;
    QStringList buttons;
    WhenAlertShows([&](QMessageBox& box) {
      title = box.windowTitle();
      const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
      text = label != nullptr ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : QString();
      bold = box.text().startsWith(QStringLiteral("<b>"));
      const auto* below = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
      informative = below != nullptr ? QTextDocumentFragment::fromHtml(below->text()).toPlainText() : QString();
      for (QAbstractButton* button : box.buttons()) buttons << button->text();
      box.reject();
    });
    c.run();
    EXPECT_EQ(title, QApplication::applicationName());
    EXPECT_EQ(text, c.message);
    EXPECT_TRUE(bold);
    EXPECT_EQ(informative, c.informative);
  }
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

// Answered, the alert gives the keyboard back to the window it was shown over: its shortcuts
// (Ctrl+S) work again at once, with no click first.
TEST_F(MIQtDialogPresenterTest, TheWindowTheAlertWasShownOverHasTheKeyboardBack) {
  QWidget main;
  main.resize(300, 200);
  main.show();
  main.activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &main; }));
  WhenAlertShows([&](QMessageBox& box) {
    EXPECT_EQ(box.parentWidget(), &main);
    // Another window had the keyboard last, and is gone by the answer (a progress window
    // shown and hidden under the alert, say).
    QWidget passing;
    passing.show();
    passing.activateWindow();
    QApplication::processEvents();
    Press(box, "OK");
  });
  ZzMessageBox(ZzString("Done"), ZzString("It was done."), ZzString("OK"), ZzString(), ZzString());
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &main; }, 2000))
      << "the active window is " << QApplication::activeWindow();
}
