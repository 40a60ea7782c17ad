#pragma once
// The application's help page, "index.htm": beside the program in the build tree
// ("help/index.htm") or where it is installed ("../share/strovane-av/help/index.htm" from
// the program's folder). Empty when neither exists: Help then does nothing and says
// nothing.

#include <string>

#include <QString>

std::string MIHelpFilePath(const QString& applicationDirectory);
