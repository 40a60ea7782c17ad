/*
 * Turns the message box's button code into a ZzAlertAnswer, and a thrown ZzException into kFailed,
 * so callers need only check the answer.
 */
#include "Source/MI/Shell/MIDocumentAlerts.h"

#include "Zz/ZzException.h"
#include "Zz/ZzString.h"

ZzAlertAnswer MIRunDocumentAlert(const std::string& title, const std::string& message,
                                 const std::string& defaultButton, const std::string& alternateButton,
                                 const std::string& otherButton) {
  try {
    switch (ZzMessageBox(ZzString(title.c_str()), ZzString(message.c_str()), ZzString(defaultButton.c_str()),
                         ZzString(alternateButton.c_str()), ZzString(otherButton.c_str()))) {
      case kZzMessageBoxDefaultButton:
        return ZzAlertAnswer::kDefault;
      case kZzMessageBoxAlternateButton:
        return ZzAlertAnswer::kAlternate;
      case kZzMessageBoxOtherButton:
        return ZzAlertAnswer::kOther;
      // Any other code counts as a failure, which closeDocument treats like Cancel, leaving the
      // document open.
      default:
        return ZzAlertAnswer::kFailed;
    }
  } catch (ZzException* e) {
    // Thrown by pointer, so the handler must free it.
    delete e;
    return ZzAlertAnswer::kFailed;
  }
}
