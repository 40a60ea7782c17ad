#pragma once
// The modal alerts of documents, shown through the installed dialog presenter.

#include <string>

#include "Zz/ZzDialogs.h"

// kFailed when the alert could not be shown.
ZzAlertAnswer MIRunDocumentAlert(const std::string& title, const std::string& message,
                                 const std::string& defaultButton = "OK", const std::string& alternateButton = {},
                                 const std::string& otherButton = {});
