#pragma once
// Alerts as the user reads them, "title|message", answered with the default button; installed
// as the dialog presenter for the object's life, the one before put back after.

#include <string>
#include <vector>

#include "Zz/ZzDialogs.h"

class TitledAlerts : public ZzDialogPresenter {
public:
  TitledAlerts() : fPrevious(ZzSetDialogPresenter(this)) {}
  ~TitledAlerts() override { ZzSetDialogPresenter(fPrevious); }
  TitledAlerts(const TitledAlerts&) = delete;
  TitledAlerts& operator=(const TitledAlerts&) = delete;

  ZzAlertAnswer RunAlert(const std::string& title, const std::string& message, const std::string&,
                         const std::string&, const std::string&) override {
    fAlerts.push_back(title + "|" + message);
    return ZzAlertAnswer::kDefault;
  }
  bool RunOpenPanel(const std::string&, const std::string&, std::string*) override { return false; }

  ZzDialogPresenter* fPrevious;
  std::vector<std::string> fAlerts;
};
