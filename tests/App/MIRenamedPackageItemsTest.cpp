// The whole application on a document whose package is renamed while open, with a backup of
// it put at the name the document knew (`mv S.ZOK S2.ZOK; cp -a S2.ZOK S.ZOK`) before each step:
// every enabled item of every menu and every key command runs as a person would reach it (a
// dialog it opens is cancelled), as does the undo or redo that puts the document back, and
// none of them writes, removes or renames anything in the backup; what they write goes into
// the package the document holds, which reopens with the document's own files.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MIApplicationShellTestSupport.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Shell/MIActionRegistry.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/MI/Shell/MIDocumentController.h"
#include "Source/MI/Shell/MIShellApplication.h"
#include "Source/MI/Timeline/MIMainViewController.h"
#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/_ME/MEApplicationServices.h"
#include "support/NoiseWave.h"

namespace {

namespace fs = std::filesystem;

// Every entry of a folder tree, by its path in it: a link by where it leads, a file by its
// size, a hash of its bytes and its time of modification, a folder by its mode.
std::map<std::string, std::string> EntriesOf(const std::string& folder) {
  std::map<std::string, std::string> entries;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const std::string path = it->path().string();
    const std::string name = path.substr(folder.size() + 1);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) continue;
    const std::string modified = " modified " + std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
    if (S_ISLNK(info.st_mode)) {
      entries[name] = "link to " + fs::read_symlink(path, error).string() + modified;
    } else if (S_ISDIR(info.st_mode)) {
      entries[name] = "folder " + std::to_string(info.st_mode & 07777);
    } else {
      std::ifstream in(path, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      entries[name] = std::to_string(bytes.size()) + " bytes " + std::to_string(std::hash<std::string>{}(bytes)) + modified;
    }
  }
  return entries;
}

// The differences of two states of a folder, one line each, short enough to read.
std::string Differences(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after) {
  std::string text;
  for (const auto& [name, state] : before) {
    const auto now = after.find(name);
    if (now == after.end()) text += "  removed " + name + "\n";
    else if (now->second != state) text += "  changed " + name + ": " + state + " -> " + now->second + "\n";
  }
  for (const auto& [name, state] : after)
    if (before.count(name) == 0) text += "  added " + name + ": " + state + "\n";
  return text;
}

class MIRenamedPackageItemsTest : public mi_app_test::MIApplicationWindowTest {
 protected:
  void TearDown() override {
    if (fReferenced) SetReferenceExternalFiles(*fReferenced);
    MIApplicationWindowTest::TearDown();
  }
  // Whether the engine imports sounds and movies in place (a link, a path) or copies them.
  static void SetReferenceExternalFiles(bool reference) {
    MEApplicationServices* services = TVostMediaEngine::ApplicationServices();
    ASSERT_NE(services, nullptr);
    MEApplicationPreferences preferences = services->GetPreferences();
    preferences.referenceExternalFiles = reference;
    services->SetPreferences(preferences);
  }

  // Every item of the menu and of its submenus, in their order.
  static void ItemsOf(QMenu* menu, std::vector<QAction*>& items) {
    for (QAction* item : menu->actions()) {
      if (item->isSeparator()) continue;
      if (item->menu() != nullptr) ItemsOf(item->menu(), items);
      else items.push_back(item);
    }
  }

  // Cancels every window that comes up while `run` runs (the progress window apart: the work
  // it shows goes on), noting the alerts' texts.
  void WithWindowsCancelled(const std::function<void()>& run) {
    QTimer cancel;
    cancel.setInterval(5);
    QObject::connect(&cancel, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      // A window that waits for any key in a loop of its own (the About box).
      if (modal == nullptr) {
        QWidget* front = QApplication::activeWindow();
        if (front == nullptr && !QApplication::topLevelWidgets().isEmpty()) front = QApplication::topLevelWidgets().first();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        if (front != nullptr) QApplication::sendEvent(front, &press);
        return;
      }
      if (modal->findChild<QProgressBar*>() != nullptr) return;
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        fAlerts += box->text().toStdString() + " " + box->informativeText().toStdString() + "\n";
        if (QAbstractButton* button = box->escapeButton() != nullptr ? box->escapeButton() : box->defaultButton())
          button->click();
        else
          box->reject();
      } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->reject();
      } else {
        modal->close();
      }
    });
    cancel.start();
    run();
    cancel.stop();
    QApplication::processEvents();
  }

  // Windows other than those up before `run` (panels, palettes a Window item showed) are
  // closed after it: each item begins where the last began.
  void ClosingNewWindows(const std::function<void()>& run) {
    const QWidgetList before = QApplication::topLevelWidgets();
    std::set<QWidget*> visible;
    for (QWidget* window : before)
      if (window->isVisible()) visible.insert(window);
    run();
    for (QWidget* window : QApplication::topLevelWidgets())
      if (window->isVisible() && visible.count(window) == 0 && qobject_cast<QMenu*>(window) == nullptr) window->close();
    QApplication::processEvents();
  }

  // The engine's setting before the test changed it.
  std::optional<bool> fReferenced;
  std::string fAlerts;
};

TEST_F(MIRenamedPackageItemsTest, NoItemOrKeyWritesIntoABackupAtTheOldNameOfARenamedPackage) {
  // A sound and a movie played in place (a link in the package, a reference by path), saved.
  ASSERT_NE(TVostMediaEngine::ApplicationServices(), nullptr);
  fReferenced = TVostMediaEngine::ApplicationServices()->GetPreferences().referenceExternalFiles;
  SetReferenceExternalFiles(true);
  const std::string sound = fFolder.File("voice.wav");
  const std::string movie = fFolder.File("clip.mov");
  // At the document's rate: played as it is, through its link.
  const uint32_t rate = static_cast<uint32_t>(fDocument->vostDocument()->GetAudioFrameRate());
  ASSERT_TRUE(WriteNoiseWaveFile(sound, rate, 7, rate));
  const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=d=1:s=160x120:r=25 -c:v mjpeg '" + movie +
                           "' </dev/null >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  ASSERT_TRUE(fShell->importFiles({sound}));
  ASSERT_TRUE(fShell->importFiles({movie}));
  ASSERT_TRUE(fShell->documents().saveDocument());
  ASSERT_TRUE(fs::is_symlink(fDocument->fileName() + "/voice.wav")) << "the sound is not played through a link";

  // Before each step the package the document holds is renamed and a backup put at the name
  // the document knows it by (`mv; cp -a`): the step is the first thing the document does
  // after a rename, and must leave that backup as it was. The backup goes once checked.
  std::string held = fDocument->fileName();
  int renames = 0;
  const auto checkedAfterARename = [&](const std::string& what, const std::function<void()>& run) {
    const std::string backup = fDocument->fileName();
    const std::string next = fFolder.File("Song-" + std::to_string(++renames) + ".ZOK");
    fs::rename(held, next);
    held = next;
    fs::copy(held, backup, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const auto before = EntriesOf(backup);
    fAlerts.clear();
    run();
    const auto after = EntriesOf(backup);
    EXPECT_EQ(after, before) << what << " changed the backup at the package's name before:\n"
                             << Differences(before, after) << "alerts: " << fAlerts;
    fs::remove_all(backup);
  };

  // What a person reaches from the menus of the document window and the contextual menu;
  // of each list made at run time (effects, outputs), the first two.
  MIActionRegistry& registry = fShell->actions();
  std::vector<QAction*> items;
  for (QAction* top : fController->timelineWindow()->menuBar()->actions())
    if (top->menu() != nullptr) ItemsOf(top->menu(), items);
  ItemsOf(registry.localEditMenu(), items);
  std::map<QString, int> ofRunTimeList;
  std::erase_if(items, [&](QAction* item) {
    const QString id = item->objectName();
    const qsizetype dot = id.indexOf(QLatin1Char('.'));
    return item->property("miAction").isValid() && dot > 0 && id.mid(dot + 1).toInt() != 0 &&
           ++ofRunTimeList[id.left(dot)] > 2;
  });
  // Not chosen, each for its reason: what ends the application or the document, or opens or
  // makes another package (the scripted file dialogs name the first one), or reads the package
  // again (MIPackageFollowedTest reverts a renamed package), or hands a page to the desktop.
  const std::set<QString> notChosen = {QString::fromLatin1(MIActionId::kQuit),         QString::fromLatin1(MIActionId::kClose),
                                       QString::fromLatin1(MIActionId::kNewDocument),  QString::fromLatin1(MIActionId::kOpen),
                                       QString::fromLatin1(MIActionId::kImport),       QString::fromLatin1(MIActionId::kStartingPoint),
                                       QString::fromLatin1(MIActionId::kRevert),       QStringLiteral("help.help")};

  // Each item and key with all selected and with the sound alone, the windows it opens
  // cancelled; what it did to the document is undone after it, and what it undid (Undo)
  // redone, each after a rename of its own.
  const std::function<void()> selections[] = {
      [&] { fController->selectAll(); },
      [&] {
        fController->clearSelection();
        if (!fDocument->topLevelContainer()->getChildren().empty())
          fDocument->topLevelContainer()->getChildren().front()->addToSelections();
      },
  };
  const auto undoable = [&] { return fDocument->model()->undoStack().size(); };
  int chosen = 0;
  for (const auto& select : selections) {
    const auto runChecked = [&](const std::string& what, const std::function<void()>& run) {
      select();
      registry.validate();
      const size_t before = undoable();
      checkedAfterARename(what, [&] { ClosingNewWindows([&] { WithWindowsCancelled(run); }); });
      while (undoable() != before) {
        const size_t now = undoable();
        const bool undo = now > before;
        checkedAfterARename((undo ? "the undo after " : "the redo after ") + what,
                            [&] { WithWindowsCancelled([&] { undo ? fDocument->undo() : fDocument->redo(); }); });
        if (undoable() == now) break;
      }
    };
    for (QAction* item : items) {
      if (notChosen.count(item->objectName()) != 0) continue;
      select();
      registry.validate();
      if (!item->isEnabled()) continue;
      ++chosen;
      runChecked("the item " + item->objectName().toStdString() + " \"" + item->text().toStdString() + "\"",
                 [item] { item->trigger(); });
      ASSERT_EQ(fShell->documents().currentDocument(), fDocument) << "the document changed";
    }
    for (const MIKeyCommand& command : MIShellApplication::instance()->keyCommands())
      runChecked("the key command \"" + command.key.toStdString() + "\" with flags " + std::to_string(command.modifiers),
                 [&command] { command.handler(command.key, command.modifiers); });
  }
  EXPECT_GT(chosen, 100) << "the walk reached few items";

  // What the items wrote went into the package the document holds: Make Project
  // Self-Contained copied the sound in place of its link and the movie beside it.
  EXPECT_EQ(fDocument->heldPackagePath(), held);
  EXPECT_FALSE(fs::is_symlink(held + "/voice.wav")) << "the sound is still a link in the package";
  bool movieCopied = false;
  for (const auto& entry : fs::directory_iterator(held))
    movieCopied |= entry.path().filename().string().rfind("MovieFile_", 0) == 0 && fs::file_size(entry.path()) > 0;
  EXPECT_TRUE(movieCopied) << "no copy of the movie in the package";

  // Saved and reopened from its last name, with the originals moved away: the document plays
  // its own copies and asks for nothing.
  fDocument->updateDocumentChangeCount(MIUndoRunner::kChangeDone);
  checkedAfterARename("the last save", [&] { WithWindowsCancelled([&] { EXPECT_TRUE(fShell->documents().saveDocument()); }); });
  const size_t objects = fDocument->topLevelContainer()->getChildren().size();
  checkedAfterARename("the close", [&] { WithWindowsCancelled([&] { fShell->documents().closeDocument(); }); });
  fs::rename(sound, fFolder.File("voice-away.wav"));
  fs::rename(movie, fFolder.File("clip-away.mov"));
  fAlerts.clear();
  MIDivirizDocument* reopened = nullptr;
  WithWindowsCancelled([&] { reopened = fShell->documents().openDocumentWithContentsOfFile(held); });
  ASSERT_NE(reopened, nullptr) << fAlerts;
  EXPECT_TRUE(fAlerts.empty()) << fAlerts;
  EXPECT_EQ(reopened->topLevelContainer()->getChildren().size(), objects);
  fDocument = reopened;
}

}  // namespace
