#pragma once
// The open panel of the Import menu action: "Select media files to import", several files
// at once, document packages shown as files (choosing one hands the package over whole).
// Window-modal on `window`. Empty when cancelled.

#include <string>
#include <vector>

class QWidget;

// `extensions` are the extensions offered in the file filter besides the packages'.
std::vector<std::string> MIRunImportOpenPanel(QWidget* window, const std::vector<std::string>& extensions);
