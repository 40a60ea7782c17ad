/*
 * Routes alerts and open panels through one installed presenter, with fixed answers when there is
 * none. The public functions turn their texts into standard strings, call one of two internal
 * helpers and translate the result into a button number, a path or an exception. Exceptions are
 * thrown as pointers to new objects, so a handler must catch a pointer and takes over the object.
 */
#include "Zz/ZzDialogs.h"

#include "Zz/ZzException.h"
#include "Zz/ZzString.h"
#include "Zz/Zz_PathHelpers.h"

#include <cstdio>

namespace {

ZzDialogPresenter* gDialogPresenter = nullptr;

ZzAlertAnswer RunAlert(const std::string& title, const std::string& message, const std::string& defaultButton,
                       const std::string& alternateButton, const std::string& otherButton) {
  if (gDialogPresenter != nullptr)
    return gDialogPresenter->RunAlert(title, message, defaultButton, alternateButton, otherButton);
  std::fprintf(stderr, "%s: %s\n", title.empty() ? "Alert" : title.c_str(), message.c_str());
  return ZzAlertAnswer::kDefault;
}

bool RunOpenPanel(const std::string& title, const std::string& startFolder, std::string* path) {
  if (gDialogPresenter == nullptr)
    return false;
  return gDialogPresenter->RunOpenPanel(title, startFolder, path);
}

}  // namespace

// Returning the previous presenter lets a caller put it back when done.
ZzDialogPresenter* ZzSetDialogPresenter(ZzDialogPresenter* presenter) {
  ZzDialogPresenter* previous = gDialogPresenter;
  gDialogPresenter = presenter;
  return previous;
}

void ZzWarningMessageBox(const char* text) {
  RunAlert("Warning", text != nullptr ? text : "", "OK", "", "");
}

unsigned long ZzMessageBox(const ZzString& title, const ZzString& message, const ZzString& defaultButton,
                           const ZzString& alternateButton, const ZzString& otherButton) {
  const ZzAlertAnswer answer =
      RunAlert(title.getStdString(), message.getStdString(), defaultButton.getStdString(),
               alternateButton.getStdString(), otherButton.getStdString());
  switch (answer) {
    case ZzAlertAnswer::kDefault: return kZzMessageBoxDefaultButton;
    case ZzAlertAnswer::kAlternate: return kZzMessageBoxAlternateButton;
    case ZzAlertAnswer::kOther: return kZzMessageBoxOtherButton;
    // Leaves the switch for the throw below, as would a value outside the enumeration.
    case ZzAlertAnswer::kFailed: break;
  }
  throw new ZzException(__FILE__, __LINE__);
}

ZzString ZzGUILocateFile(ZzString title) {
  std::string path;
  // Cancelling is an exception here, whereas ZzGUIChooseFile answers it with an empty string.
  // Without a presenter this throws each time, because the helper then answers as if cancelled.
  if (!RunOpenPanel(title.getStdString(), ZzGetHomeFolder().getStdString(), &path))
    throw new ZzExceptionCancel(__FILE__, __LINE__);
  return ZzString(path.c_str());
}

ZzString ZzGUILocateFile() {
  return ZzGUILocateFile(ZzString("Open"));
}

ZzString ZzGUIChooseFile(bool askUser) {
  if (!askUser)
    return ZzString("BAD_FILENAME");
  std::string path;
  if (!RunOpenPanel("", "", &path))
    return ZzString("");
  return ZzString(path.c_str());
}
