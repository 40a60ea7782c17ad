// File > Open Recent over a real document controller: the packages newest first, named as the
// user named them, each opening its package; packages gone from the disk leave it as it opens;
// "Clear Menu" empties the list, and the starting point hears of it.

#include "Source/MI/Shell/MIRecentDocumentsMenu.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>

#include <filesystem>

#include "MIDocumentTestSupport.h"
#include "Source/MI/Shell/MIActionRegistry.h"
#include "Source/MI/Shell/MIDivirizDocument.h"

using namespace mi_test;

namespace {

using MIRecentDocumentsMenuTest = DocumentTest;

QStringList Titles(const QMenu& menu) {
  QStringList titles;
  for (const QAction* item : menu.actions())
    titles << (item->isSeparator() ? QStringLiteral("-") : item->text());
  return titles;
}

TEST_F(MIRecentDocumentsMenuTest, TheMenuOpensRecentPackagesAndClearEmptiesTheList) {
  for (const char* name : {"Gone", "Older", "Newer"}) {
    ASSERT_NE(fController.newDocumentAtPath(fFolder.File(name), 0), nullptr);
    fController.closeDocumentNow();
  }
  std::filesystem::remove_all(Package("Gone"));
  MIActionRegistry registry;
  QMenu* recent = MIInstallRecentDocumentsMenu(registry, fController);
  ASSERT_NE(recent, nullptr);
  // Right after Open... in the File menu.
  const QList<QAction*> file = registry.menu(QString::fromLatin1(MIActionId::kFileMenu))->actions();
  const qsizetype open = file.indexOf(registry.action(QString::fromLatin1(MIActionId::kOpen)));
  ASSERT_GE(open, 0);
  EXPECT_EQ(file.at(open + 1), recent->menuAction());

  emit recent->aboutToShow();
  EXPECT_EQ(Titles(*recent), (QStringList{"Newer", "Older", "-", kMIClearRecentTitle}));
  recent->actions().at(1)->trigger();
  ASSERT_NE(fController.document(), nullptr);
  EXPECT_EQ(fController.document()->displayName(), "Older");
  // One document at a time: with one open, the entries wait.
  emit recent->aboutToShow();
  EXPECT_FALSE(recent->actions().at(0)->isEnabled());
  fController.closeDocumentNow();

  QSignalSpy changed(&fController, &MIDocumentController::recentDocumentsChanged);
  emit recent->aboutToShow();
  recent->actions().last()->trigger();
  EXPECT_TRUE(fController.recentDocuments().empty());
  EXPECT_GE(changed.count(), 1);
  emit recent->aboutToShow();
  EXPECT_EQ(Titles(*recent), QStringList{kMIClearRecentTitle});
  EXPECT_FALSE(recent->actions().last()->isEnabled());
}

}  // namespace
