/*
 * Runs a Qt file dialog and returns the chosen paths as strings, treating document packages as
 * single items. One package test serves both the proxy model that presents them and the accept
 * override that keeps them from being entered.
 */
#include "Source/MI/Dialogs/MIImportOpenPanel.h"

#include <QFileDialog>
#include <QFileInfo>

#include "Source/MI/Model/MIImportRules.h"
#include "Source/MI/Shell/MIPackageLeafProxyModel.h"

namespace {

// Both conditions count: a plain file with a document's extension stays with the dialog's ordinary
// handling.
bool IsPackageFolder(const QString& path) {
  return MIHasDocumentExtension(path.toStdString(), true) && QFileInfo(path).isDir();
}

class ImportOpenPanel : public QFileDialog {
public:
  using QFileDialog::QFileDialog;

  void accept() override {
    // Packages among the chosen items are chosen as they are, not opened as folders.
    const QStringList files = selectedFiles();
    bool anyPackage = false;
    for (const QString& file : files)
      anyPackage = anyPackage || IsPackageFolder(file);
    if (anyPackage) {
      // Going straight to QDialog skips QFileDialog's own step, which would enter a chosen folder
      // instead of returning it.
      QDialog::accept();
      return;
    }
    QFileDialog::accept();
  }
};

}  // namespace

std::vector<std::string> MIRunImportOpenPanel(QWidget* window, const std::vector<std::string>& extensions) {
  ImportOpenPanel panel(window != nullptr ? window->window() : nullptr, QStringLiteral("Select media files to import"));
  panel.setObjectName(QStringLiteral("ImportOpenPanel"));
  // A platform dialog would bypass the proxy model and the accept override above.
  panel.setOption(QFileDialog::DontUseNativeDialog, true);
  panel.setProxyModel(new MIPackageLeafProxyModel(&IsPackageFolder, &panel));
  panel.setFileMode(QFileDialog::ExistingFiles);
  panel.setAcceptMode(QFileDialog::AcceptOpen);
  panel.setLabelText(QFileDialog::Accept, QStringLiteral("Import"));
  panel.setWindowModality(window != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
  QStringList patterns{QStringLiteral("*.diviriz"), QStringLiteral("*.ZOK")};
  // Empty entries and those starting with a single quote get no pattern; "mov" becomes "*.mov".
  for (const std::string& extension : extensions)
    if (!extension.empty() && extension.front() != '\'')
      patterns << QStringLiteral("*.") + QString::fromStdString(extension);
  panel.setNameFilters({QStringLiteral("Media files and documents (%1)").arg(patterns.join(QLatin1Char(' '))),
                        QStringLiteral("All files (*)")});
  std::vector<std::string> paths;
  if (panel.exec() == QDialog::Accepted)
    for (const QString& file : panel.selectedFiles())
      paths.push_back(file.toStdString());
  return paths;
}
