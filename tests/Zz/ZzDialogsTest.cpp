/*
 * Checks the message boxes and file panels by putting a recording presenter in place of a real
 * user interface. The presenter installs itself when constructed and puts the former one back when
 * destroyed, so a test sets the answers first, calls the dialog functions and then reads the
 * recorded requests. Cancelling and failing reach the caller as exceptions thrown by pointer,
 * which the handler must delete. The last test runs with no recorder installed and reads standard
 * error instead.
 */
#include "Zz/ZzDialogs.h"

#include "Zz/ZzException.h"
#include "Zz/ZzString.h"
#include "Zz/Zz_PathHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records every dialog asked for and answers as told.
class RecordingDialogs : public ZzDialogPresenter {
public:
  struct Alert {
    std::string title, message, defaultButton, alternateButton, otherButton;
  };
  struct Panel {
    std::string title, startFolder;
  };

  // Keeps the presenter it replaces, so recorders must be destroyed in the reverse order of their
  // construction, as locals are.
  RecordingDialogs() { fPrevious = ZzSetDialogPresenter(this); }
  ~RecordingDialogs() override { ZzSetDialogPresenter(fPrevious); }

  ZzAlertAnswer RunAlert(const std::string& title, const std::string& message,
                         const std::string& defaultButton, const std::string& alternateButton,
                         const std::string& otherButton) override {
    alerts.push_back({title, message, defaultButton, alternateButton, otherButton});
    return alertAnswer;
  }
  // An empty chosenPath stands for a cancelled panel: the request is still recorded, but path is
  // left untouched and false is returned.
  bool RunOpenPanel(const std::string& title, const std::string& startFolder, std::string* path) override {
    panels.push_back({title, startFolder});
    if (chosenPath.empty())
      return false;
    *path = chosenPath;
    return true;
  }

  std::vector<Alert> alerts;
  std::vector<Panel> panels;
  ZzAlertAnswer alertAnswer = ZzAlertAnswer::kDefault;
  std::string chosenPath;

private:
  ZzDialogPresenter* fPrevious = nullptr;
};

TEST(ZzDialogs, WarningIsTitledWarningWithOneOKButton) {
  RecordingDialogs dialogs;
  ZzWarningMessageBox("The exported file will use the original name of the first object");
  ASSERT_EQ(dialogs.alerts.size(), 1u);
  const RecordingDialogs::Alert& alert = dialogs.alerts[0];
  EXPECT_EQ(alert.title, "Warning");
  EXPECT_EQ(alert.message, "The exported file will use the original name of the first object");
  EXPECT_EQ(alert.defaultButton, "OK");
  EXPECT_EQ(alert.alternateButton, "");
  EXPECT_EQ(alert.otherButton, "");
}

TEST(ZzDialogs, MessageBoxAnswersWhichButtonClosedIt) {
  // The three buttons map to consecutive results, so kAlternate for example must come back as
  // 1516.
  const struct {
    ZzAlertAnswer answer;
    unsigned long result;
  } cases[] = {
      {ZzAlertAnswer::kDefault, 1515},
      {ZzAlertAnswer::kAlternate, 1516},
      {ZzAlertAnswer::kOther, 1517},
  };
  RecordingDialogs dialogs;
  for (const auto& c : cases) {
    dialogs.alertAnswer = c.answer;
    EXPECT_EQ(ZzMessageBox("Warning", "Do you want to overwrite a.aif ?", "No", "Yes to All", "Yes"),
              c.result);
  }
  // Taken after the loop, because a later push_back could move the vector's elements and
  // invalidate the reference.
  const RecordingDialogs::Alert& alert = dialogs.alerts.back();
  EXPECT_EQ(alert.message, "Do you want to overwrite a.aif ?");
  EXPECT_EQ(alert.defaultButton, "No");
  EXPECT_EQ(alert.alternateButton, "Yes to All");
  EXPECT_EQ(alert.otherButton, "Yes");
}

TEST(ZzDialogs, AlertThatCannotBeShownThrows) {
  RecordingDialogs dialogs;
  dialogs.alertAnswer = ZzAlertAnswer::kFailed;
  ZzException* thrown = nullptr;
  try {
    ZzMessageBox("", "text", "OK", "", "");
  } catch (ZzException* e) {
    thrown = e;
  }
  ASSERT_NE(thrown, nullptr);
  // A failed alert must not look like a cancel, or callers that quietly accept a cancel would hide
  // it.
  EXPECT_EQ(dynamic_cast<ZzExceptionCancel*>(thrown), nullptr);
  delete thrown;
}

TEST(ZzDialogs, LocateFileStartsAtHomeAndThrowsCancelWhenNothingIsChosen) {
  RecordingDialogs dialogs;
  dialogs.chosenPath = "/media/take.aif";
  EXPECT_STREQ(ZzGUILocateFile(ZzString("take.aif")).getUTF8String(), "/media/take.aif");
  ASSERT_EQ(dialogs.panels.size(), 1u);
  EXPECT_EQ(dialogs.panels[0].title, "take.aif");
  EXPECT_EQ(dialogs.panels[0].startFolder, ZzGetHomeFolder().getStdString());

  // From here on the panel answers as cancelled. Called without an argument, the function titles
  // the panel "Open".
  dialogs.chosenPath.clear();
  ZzExceptionCancel* cancel = nullptr;
  try {
    ZzGUILocateFile();
  } catch (ZzExceptionCancel* e) {
    cancel = e;
  }
  ASSERT_NE(cancel, nullptr);
  delete cancel;
  EXPECT_EQ(dialogs.panels[1].title, "Open");
}

TEST(ZzDialogs, ChooseFileWithoutAskingOrCancelled) {
  RecordingDialogs dialogs;
  // With false no panel is opened and a fixed name comes back. With true a cancelled panel gives
  // an empty string, where ZzGUILocateFile throws.
  EXPECT_STREQ(ZzGUIChooseFile(false).getUTF8String(), "BAD_FILENAME");
  EXPECT_TRUE(dialogs.panels.empty());
  EXPECT_STREQ(ZzGUIChooseFile(true).getUTF8String(), "");
  dialogs.chosenPath = "/a/b.mov";
  EXPECT_STREQ(ZzGUIChooseFile(true).getUTF8String(), "/a/b.mov");
}

TEST(ZzDialogs, WithoutPresenterAlertsAnswerDefaultAndPanelsCancel) {
  // Capturing has to start before the first call, since the alerts are printed as title, colon,
  // message and newline at the moment of the call.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZzMessageBox("Warning", "disk almost full", "OK", "", ""), kZzMessageBoxDefaultButton);
  ZzWarningMessageBox("no presenter");
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("Warning: disk almost full\n"), std::string::npos);
  EXPECT_NE(printed.find("Warning: no presenter\n"), std::string::npos);
  EXPECT_STREQ(ZzGUIChooseFile(true).getUTF8String(), "");
  EXPECT_THROW(
      {
        try {
          // The inner handler frees the exception and rethrows the pointer. The outer check
          // matches only the pointer's type and does not read the object.
          ZzGUILocateFile();
        } catch (ZzExceptionCancel* e) {
          delete e;
          throw;
        }
      },
      ZzExceptionCancel*);
}

}  // namespace
