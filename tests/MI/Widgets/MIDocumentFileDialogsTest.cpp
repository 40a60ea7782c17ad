// The real file dialogs on the offscreen platform: non-native, packages shown as leaves,
// entering a package chooses it when opening, and the open package is never entered when
// saving a copy.

#include <QAbstractProxyModel>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTest>

#include <filesystem>

#include "MIDocumentTestSupport.h"

using namespace mi_test;

namespace {

class MIDocumentFileDialogsTest : public QtWidgetTest {
protected:
  MIDocumentFileDialogsTest() {
    // Both folders get a subfolder, so each would have children in a plain file listing. A
    // difference between them can then only come from how packages are treated.
    std::filesystem::create_directories(fFolder.File("Song.ZOK/inner"));
    std::filesystem::create_directories(fFolder.File("Plain/sub"));
  }
  TestFolder fFolder{"mi-dialogs"};
  MIQtDocumentFileDialogs fDialogs;
};

TEST_F(MIDocumentFileDialogsTest, OpeningShowsPackagesAsLeavesAndEnteringOneChoosesIt) {
  bool sawLeaf = false;
  bool nonNative = false;
  // Set up ahead of the call that opens the dialog, because that call does not return until the
  // dialog is finished. The results leave the callback through the captured flags.
  WhenModalShows<QFileDialog>([&](QFileDialog& dialog) {
    nonNative = dialog.testOption(QFileDialog::DontUseNativeDialog);
    dialog.setDirectory(QString::fromStdString(fFolder.Path()));
    auto* proxy = dialog.proxyModel();
    // Without a proxy over a file system model, files stays null, the checks are skipped and
    // sawLeaf remains false, which fails the test at its end.
    auto* files = qobject_cast<QFileSystemModel*>(proxy != nullptr ? proxy->sourceModel() : nullptr);
    // The model reads the folder in the background.
    for (int i = 0; i < 400 && files != nullptr &&
                    files->rowCount(files->index(QString::fromStdString(fFolder.Path()))) < 2;
         ++i)
      QTest::qWait(5);
    if (files != nullptr) {
      // The leaf rule lives in the proxy, so the source indexes are mapped before asking for
      // children.
      const QModelIndex package = proxy->mapFromSource(files->index(QString::fromStdString(fFolder.File("Song.ZOK"))));
      const QModelIndex plain = proxy->mapFromSource(files->index(QString::fromStdString(fFolder.File("Plain"))));
      sawLeaf = !proxy->hasChildren(package) && proxy->hasChildren(plain);
    }
    dialog.setDirectory(QString::fromStdString(fFolder.File("Song.ZOK")));
  });
  // The callback never accepts the dialog: moving into Song.ZOK is what ends it, with the package
  // as the answer.
  EXPECT_EQ(fDialogs.chooseDocumentToOpen(nullptr), fFolder.File("Song.ZOK"));
  EXPECT_TRUE(nonNative);
  EXPECT_TRUE(sawLeaf);
}

TEST_F(MIDocumentFileDialogsTest, SavingACopyNeverEntersTheOpenPackage) {
  std::string directoryAfter;
  WhenModalShows<QFileDialog>([&](QFileDialog& dialog) {
    dialog.setDirectory(QString::fromStdString(fFolder.File("Song.ZOK/inner")));
    // Waits up to about two seconds (400 times 5 ms) for the dialog to leave the package for the
    // folder around it. On a timeout the directory recorded next makes the test fail.
    for (int i = 0; i < 400 && dialog.directory().absolutePath().toStdString() != fFolder.Path(); ++i)
      QTest::qWait(5);
    directoryAfter = dialog.directory().absolutePath().toStdString();
    dialog.selectFile(QString::fromStdString(fFolder.File("Song copy")));
    // accept() is protected in QFileDialog but public in QDialog. The cast makes it callable, and
    // being virtual it still runs the file dialog's own version.
    static_cast<QDialog&>(dialog).accept();
  });
  const std::string chosen = fDialogs.chooseSaveToDestination(nullptr, "Song copy", fFolder.File("Song.ZOK"));
  EXPECT_EQ(directoryAfter, fFolder.Path());
  EXPECT_EQ(chosen, fFolder.File("Song copy"));
}

}  // namespace
