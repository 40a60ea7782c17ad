/*
 * Keeps a submenu in step with the controller's list of paths. Installing it places the submenu
 * and fills it once; from then on each aboutToShow prunes the list and refills the menu from
 * scratch. The actions hold the controller by reference, so it must outlive the menu.
 */
#include "Source/MI/Shell/MIRecentDocumentsMenu.h"

#include <QAction>
#include <QMenu>

#include <string>

#include "Source/MI/Model/MIRunUserAction.h"
#include "Source/MI/Shell/MIActionRegistry.h"
#include "Source/MI/Shell/MIDocumentController.h"

namespace {

// The package's name as the user gave it: the last component without ".ZOK".
QString RecentTitle(const std::string& path) {
  // Without a slash, npos + 1 wraps to 0 and the whole string is kept. "/a/Song.v2.ZOK" gives
  // "Song.v2"; a name whose only dot comes first, such as ".ZOK", stays uncut, so the title does
  // not end up empty.
  std::string name = path.substr(path.find_last_of('/') + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return QString::fromStdString(name);
}

}  // namespace

void MIFillRecentDocumentsMenu(QMenu& menu, MIDocumentController& documents) {
  menu.clear();
  const std::vector<std::string> recent = documents.recentDocuments();
  for (const std::string& path : recent) {
    QAction* item = menu.addAction(RecentTitle(path));
    item->setToolTip(QString::fromStdString(path));
    item->setData(QString::fromStdString(path));
    item->setEnabled(documents.canOpenDocument());
    // The path is captured by value, since the local list is gone by the time the item is
    // triggered.
    QObject::connect(item, &QAction::triggered, &menu, [&documents, path] {
      MIRunUserAction([&] { documents.openDocumentWithContentsOfFile(path); });
    });
  }
  if (!recent.empty()) menu.addSeparator();
  QAction* clear = menu.addAction(QString::fromLatin1(kMIClearRecentTitle));
  clear->setEnabled(!recent.empty());
  QObject::connect(clear, &QAction::triggered, &menu, [&documents] { documents.clearRecentDocuments(); });
}

QMenu* MIInstallRecentDocumentsMenu(MIActionRegistry& registry, MIDocumentController& documents) {
  QMenu* file = registry.menu(QString::fromLatin1(MIActionId::kFileMenu));
  QMenu* recent = registry.addSubmenu(QString::fromLatin1(MIActionId::kFileMenu), QString::fromLatin1(kMIOpenRecentMenu),
                                      QStringLiteral("Open Recent"));
  if (file == nullptr || recent == nullptr) return nullptr;
  // Beside Open..., where it is looked for.
  if (QAction* import = registry.action(QString::fromLatin1(MIActionId::kImport)); import != nullptr) {
    // Taken out and put back directly before the import item; without that item it stays where
    // addSubmenu put it.
    file->removeAction(recent->menuAction());
    file->insertAction(import, recent->menuAction());
  }
  QObject::connect(recent, &QMenu::aboutToShow, recent, [recent, &documents] {
    // Packages gone from the disk leave the list first.
    documents.updateRecentDocuments();
    MIFillRecentDocumentsMenu(*recent, documents);
  });
  MIFillRecentDocumentsMenu(*recent, documents);
  return recent;
}
