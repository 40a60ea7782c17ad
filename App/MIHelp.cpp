/*
 * Tries two places relative to the program's folder, in order, and returns the first that is a
 * file, as a cleaned absolute path.
 */
#include "App/MIHelp.h"

#include <QDir>
#include <QFileInfo>

std::string MIHelpFilePath(const QString& applicationDirectory) {
  const QDir program(applicationDirectory);
  for (const char* relative : {"help/index.htm", "../share/strovane-av/help/index.htm"}) {
    const QFileInfo page(program.filePath(QString::fromLatin1(relative)));
    if (page.isFile()) return QDir::cleanPath(page.absoluteFilePath()).toStdString();
  }
  return {};
}
