#pragma once
// Modal dialogs of the foundation: alerts and open panels. The engine links no interface
// toolkit, so the application installs a presenter that shows them; tests install one
// that records what was asked.

#include <string>

class ZzString;

// Which button closed an alert, or that the alert could not be shown.
enum class ZzAlertAnswer {
  kDefault,
  kAlternate,
  kOther,
  kFailed,
};

class ZzDialogPresenter {
public:
  virtual ~ZzDialogPresenter() = default;

  // A modal alert. An empty title means the system's own; an empty button text means no
  // such button (the default button then reads "OK").
  virtual ZzAlertAnswer RunAlert(const std::string& title, const std::string& message,
                                 const std::string& defaultButton, const std::string& alternateButton,
                                 const std::string& otherButton) = 0;

  // A modal open panel choosing one file of any type. An empty title or start folder
  // means the panel's own. True with the chosen path; false when the user cancelled.
  virtual bool RunOpenPanel(const std::string& title, const std::string& startFolder, std::string* path) = 0;
};

// Installs the presenter (not owned; null for none) and returns the one installed before.
// With none, alerts are printed to standard error and answered with their default button,
// and open panels answer as if cancelled.
ZzDialogPresenter* ZzSetDialogPresenter(ZzDialogPresenter* presenter);

// What ZzMessageBox answers.
inline constexpr unsigned long kZzMessageBoxDefaultButton = 1515;
inline constexpr unsigned long kZzMessageBoxAlternateButton = 1516;
inline constexpr unsigned long kZzMessageBoxOtherButton = 1517;

// Shows a modal alert titled "Warning" with the text and one button "OK".
void ZzWarningMessageBox(const char* text);

// A modal alert (title, message, default, alternate and other button); empty texts are
// left out. Answers which button closed it; throws a new ZzException when it could not
// be shown.
unsigned long ZzMessageBox(const ZzString& title, const ZzString& message, const ZzString& defaultButton,
                           const ZzString& alternateButton, const ZzString& otherButton);

// A modal open panel with the title, starting in the home folder: the chosen file's path.
// Throws a new ZzExceptionCancel when the user does not choose one.
ZzString ZzGUILocateFile(ZzString title);
ZzString ZzGUILocateFile();

// With false, the text "BAD_FILENAME"; with true, the path of a file chosen in an open
// panel, or an empty string when the user cancelled.
ZzString ZzGUIChooseFile(bool askUser);
