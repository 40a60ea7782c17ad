#pragma once
// Shows the foundation's alerts and open panels with Qt widgets. Installed by main() for
// the whole run of the application.

#include "Zz/ZzDialogs.h"

class MIQtDialogPresenter final : public ZzDialogPresenter {
public:
  ZzAlertAnswer RunAlert(const std::string& title, const std::string& message,
                         const std::string& defaultButton, const std::string& alternateButton,
                         const std::string& otherButton) override;

  bool RunOpenPanel(const std::string& title, const std::string& startFolder, std::string* path) override;
};
