/*
 * Registers the DV file output when the object is made and unregisters it when the object goes.
 */
#include "App/MIVideoOutputs.h"

#include <QDir>
#include <QStandardPaths>

std::string MIVideoOutputs::DefaultFileOutputPath() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
  // A movies folder that is configured but absent from the disk also gives way to the home folder.
  if (folder.isEmpty() || !QDir(folder).exists())
    folder = QDir::homePath();
  return QDir(folder).filePath(QStringLiteral("Strovane-AV Output.dv")).toStdString();
}

MIVideoOutputs::MIVideoOutputs(const std::string& fileOutputPath)
    : fPath(fileOutputPath), fFileOutput(QTVideoOutputRegisterFile(kFileOutputName, fPath)) {}

MIVideoOutputs::~MIVideoOutputs() { QTVideoOutputUnregister(fFileOutput); }
