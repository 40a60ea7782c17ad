// Whose files a package's are, with real documents and real second processes: a package is
// edited by one process at a time whatever stands in it and whichever road leads to it, is
// not opened at all when it cannot be locked, and what copies and new documents killed part
// way left beside it is removed by the next save, open or copy (only that).

#include <gtest/gtest.h>

#include <signal.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "MIDocumentTestSupport.h"
#include "MIOtherProcessLock.h"
#include "Source/MI/Document/MIPackage.h"
#include "Source/MI/Document/MIPackageLock.h"
#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Model/MIImportRules.h"
#include "Source/MI/Model/MINewDocument.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/MI/Shell/MIDivirizWindow.h"
#include "Source/MI/Shell/MIStartingPoint.h"
#include "Source/MI/Timeline/MIMainViewController.h"
#include "Source/MI/_Commands/MICreateFromFileCommands.h"
#include "Source/MI/_Commands/MIDeleteCommands.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "support/MIFaultyFileOps.h"
#include "support/NoiseWave.h"

using namespace mi_test;

namespace {

namespace fs = std::filesystem;

int RefuseEveryLock(int, int) {
  errno = ENOLCK;
  return -1;
}

// A network file system that refuses an exclusive lock on a folder opened for reading.
int RefuseFolderLocks(int fd, int operation) {
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    errno = EBADF;
    return -1;
  }
  return ::flock(fd, operation);
}

// The real file operations, with the process killed (as far as the caller can tell: an
// exception nobody catches) at the rename that would give a copy its name.
class KilledAtRename : public MIPosixFileOps {
public:
  bool rename(const std::string& from, const std::string& to) override {
    if (to == fKillAt)
      throw StopHere();
    return MIPosixFileOps::rename(from, to);
  }
  std::string fKillAt;
};

// The real file operations; the process kills itself at the rename that would give a built
// package the name `fKillAt`, as a user's kill or a power cut would stop it there.
class KilledAtPlacing : public MIPosixFileOps {
public:
  bool rename(const std::string& from, const std::string& to) override {
    if (to == fKillAt)
      ::raise(SIGKILL);
    return MIPosixFileOps::rename(from, to);
  }
  std::string fKillAt;
};

// The real file operations; the first time a package is built beside `fDestination` (a file
// is copied into a hidden folder there), another process tries to open the destination.
class WatchingBuildOps : public MIPosixFileOps {
public:
  bool copy(const std::string& from, const std::string& to) override {
    const std::string beside = fDestination.substr(0, fDestination.find_last_of('/') + 1) + ".";
    // A save writes beneath the folder it holds ("/proc/self/fd/N/Master.mov"): where that
    // folder is.
    std::string where = to;
    if (const std::string held = "/proc/self/fd/"; to.compare(0, held.size(), held) == 0) {
      const size_t slash = to.find('/', held.size());
      std::error_code error;
      where = fs::read_symlink(to.substr(0, slash), error).string() + to.substr(slash);
    }
    if (!fLooked && where.compare(0, beside.size(), beside) == 0) {
      fLooked = true;
      fFoundDuringBuild = MIOtherProcesses::WhatAnotherFinds(fDestination);
    }
    return MIPosixFileOps::copy(from, to);
  }
  std::string fDestination;
  bool fLooked = false;
  MIPackageLockResult fFoundDuringBuild = MIPackageLockResult::kUnavailable;
};

// The real file operations; when a package built in `fFolder` is flushed, its last step,
// another process cleans that folder as an open or a save there does, and tells how many
// builds and aside packages it removed or put back.
class CleanedWhileBuilt : public MIPosixFileOps {
public:
  bool fsync(const std::string& folder) override {
    const std::string name = folder.substr(folder.find_last_of('/') + 1);
    if (!fCleaned && folder.compare(0, fFolder.size() + 2, fFolder + "/.") == 0 && name.ends_with(".tmp")) {
      fCleaned = true;
      const pid_t child = ::fork();
      if (child == 0) {
        MIPosixFileOps ops;
        ::_exit(static_cast<int>(MIRemoveAbandonedPackageBuilds(ops, fFolder).size()));
      }
      int status = 0;
      fCleanedUp = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return MIPosixFileOps::fsync(folder);
  }
  std::string fFolder;
  bool fCleaned = false;
  int fCleanedUp = -1;
};

class StartPreferences : public MINewDocumentPreferences {
public:
  bool askNewDocProperties() const override { return false; }
  void setAskNewDocProperties(bool) override {}
  int defaultRenderFormat() const override { return 0; }
  void setDefaultRenderFormat(int) override {}
  int defaultSignatureNum() const override { return 4; }
  int defaultSignatureDen() const override { return 4; }
  int defaultTempo() const override { return 120; }
};

// The starting point with the user choosing `fPath` and agreeing to replace what is there.
class ReplacingStart : public MIStartingPoint {
public:
  using MIStartingPoint::MIStartingPoint;
  bool runPropertiesSheet(MINewDocumentSheet*) override { return true; }
  bool askPackageBase(std::string* path) override {
    *path = fPath;
    return true;
  }
  bool confirmReplace(const std::string&) override {
    ++fReplaceQuestions;
    return true;
  }
  void showAlert(const std::string& title, const std::string& message) override {
    fAlerts.push_back(title + ": " + message);
  }
  std::string fPath;
  int fReplaceQuestions = 0;
  std::vector<std::string> fAlerts;
};

ino_t InodeOf(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

std::vector<std::string> HiddenIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string()[0] == '.')
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class MIPackageOwnershipTest : public DocumentTest {
protected:
  MIPackageOwnershipTest() {
    MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0);
    doc->model()->addMarkerAtTime(4410);
    doc->updateDocumentChangeCount(MIUndoRunner::kChangeDone);
    doc->saveDocument();
    fController.closeDocumentNow();
    fAlerts.fAlerts.clear();
  }
  ~MIPackageOwnershipTest() override { MIPackageLock::setLockCall(nullptr); }

  // Imports play their media where they are (a sound through a link in the package, a movie
  // by its path), as the preference "Use them where they are" has it.
  void ImportInPlace() {
    TVostMediaEngine::RegisterMediaFileHandlers();
    MEApplicationPreferences preferences = fEngine.fServices.GetPreferences();
    preferences.referenceExternalFiles = true;
    fEngine.fServices.SetPreferences(preferences);
  }

  bool AnotherProcessHolds(const std::string& package) { return fOthers.Hold(package); }
  void KillTheOtherProcess() { ASSERT_TRUE(fOthers.KillTheLast()); }
  static MIPackageLockResult WhatAnotherProcessFinds(const std::string& package) {
    return MIOtherProcesses::WhatAnotherFinds(package);
  }
  std::string AlertText() const {
    std::string text;
    for (const Alert& alert : fAlerts.fAlerts)
      text += alert.title + ": " + alert.message + "\n";
    return text;
  }
  // Every entry of the document's sound table that names a file by its path names one there.
  static void ExpectEveryNamedSoundFileThere(MIDivirizDocument* doc) {
    const MEAudioChunkFileManager* files = doc->vostDocument()->GetAudioChunkFileManager();
    for (long i = 0; i < files->GetNbChunkFileInfos(); ++i) {
      const MEChunkFileInfo* info = files->GetChunkFileInfo(static_cast<MEAudioChunkFileIndex>(i));
      if (info != nullptr && info->HasPath())
        EXPECT_TRUE(fs::exists(info->fPath)) << "the copy's archive names " << info->fPath;
    }
  }

  // A replace of `destination` in a real child process, killed (SIGKILL) right after it moved
  // the package there aside, before the new one took its name; the work document it made to
  // replace with ("Work.ZOK") is then removed.
  void ReplaceKilledAtPlacing(const std::string& destination, const std::function<void(KilledAtPlacing&)>& replace) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::alarm(120);
      KilledAtPlacing ops;
      ops.fKillAt = destination;
      replace(ops);
      ::_exit(3);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the replace did not reach its rename: " << status;
    ASSERT_FALSE(fs::exists(destination));
    fs::remove_all(fFolder.File("Work.ZOK"));
  }

  // A sound file of a package (`name`.ZOK/Take.wav, a copy made with Save To of a package
  // that linked to `sound`), opened with its one clip deleted and not saved: only the undo
  // holds the sound. Answers the open document.
  MIDivirizDocument* OpenWithTheSoundOnlyTheUndoHolds(const std::string& sound, const std::string& name) {
    ImportInPlace();
    if (!fs::exists(sound))
      EXPECT_TRUE(WriteNoiseWaveFile(sound, 24000, 9, 48000));
    MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File(name + "-linked"), 0, true);
    EXPECT_NE(doc, nullptr);
    if (doc == nullptr)
      return nullptr;
    doc->windowController()->openPanelDidEnd({sound});
    EXPECT_EQ(doc->topLevelContainer()->getChildren().size(), 1u);
    EXPECT_TRUE(fController.saveDocument()) << AlertText();
    // The copy holds the sound itself, not the link.
    EXPECT_TRUE(doc->saveDocumentTo(fFolder.File(name))) << AlertText();
    fController.closeDocumentNow();
    const std::string package = fFolder.File(name + ".ZOK");
    EXPECT_TRUE(fs::is_regular_file(package + "/Take.wav") && !fs::is_symlink(package + "/Take.wav"));
    MIDivirizDocument* opened = fController.openDocumentWithContentsOfFile(package, false);
    EXPECT_NE(opened, nullptr) << AlertText();
    if (opened == nullptr || opened->topLevelContainer()->getChildren().size() != 1u)
      return nullptr;
    {
      // The command goes before its document does.
      auto remove = MIDeleteCommand::withObject(opened->topLevelContainer()->getChildren()[0].get());
      opened->doCmd(remove.get());
    }
    EXPECT_EQ(opened->topLevelContainer()->getChildren().size(), 0u);
    return opened;
  }

  MIOtherProcesses fOthers;
};

// A package open in another process is refused by its own path and through a link to it, and
// the package is left as it was. Once that process is gone, the link opens the package itself
// (not "not a document package"), and holds it against a process that comes by the real path.
TEST_F(MIPackageOwnershipTest, APackageOpenElsewhereIsRefusedByEveryRoadAndALinkOpensThePackageItself) {
  const std::string link = fFolder.File("Link.ZOK");
  fs::create_directory_symlink(Package(), link);
  const auto before = Snapshot(Package());
  ASSERT_TRUE(AnotherProcessHolds(Package()));
  for (const std::string& road : {Package(), link}) {
    fAlerts.fAlerts.clear();
    EXPECT_EQ(fController.openDocumentWithContentsOfFile(road, false), nullptr) << road;
    ASSERT_EQ(fAlerts.fAlerts.size(), 1u) << AlertText();
    EXPECT_NE(fAlerts.fAlerts[0].message.find("is open in another copy of Strovane-AV"), std::string::npos)
        << AlertText();
  }
  EXPECT_EQ(Snapshot(Package()), before);

  KillTheOtherProcess();
  fAlerts.fAlerts.clear();
  MIDivirizDocument* doc = fController.openDocumentWithContentsOfFile(link, false);
  ASSERT_NE(doc, nullptr) << AlertText();
  EXPECT_TRUE(fAlerts.fAlerts.empty()) << AlertText();
  EXPECT_EQ(fs::path(doc->fileName()), fs::canonical(Package()));
  EXPECT_EQ(doc->model()->getMarkerCount(), 1);
  EXPECT_EQ(WhatAnotherProcessFinds(Package()), MIPackageLockResult::kHeldElsewhere);
  EXPECT_EQ(WhatAnotherProcessFinds(link), MIPackageLockResult::kHeldElsewhere);
  doc->model()->addMarkerAtTime(8820);
  doc->updateDocumentChangeCount(MIUndoRunner::kChangeDone);
  ASSERT_TRUE(doc->saveDocument());
  EXPECT_TRUE(fs::is_symlink(link));
  fController.closeDocumentNow();
  EXPECT_EQ(WhatAnotherProcessFinds(Package()), MIPackageLockResult::kLocked);
  MIDivirizDocument* reopened = fController.openDocumentWithContentsOfFile(Package(), false);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->model()->getMarkerCount(), 2);
}

// Whatever stands at ".lock" in the package (a folder, a link, a file nobody may read or
// write), the document opens and holds the package against a second process.
TEST_F(MIPackageOwnershipTest, NoEntryInThePackageOpensItUnlocked) {
  const struct {
    const char* what;
    void (*make)(const std::string& lock);
  } cases[] = {
      {"a folder", [](const std::string& lock) { fs::create_directory(lock); }},
      {"a link", [](const std::string& lock) { fs::create_symlink("/etc/passwd", lock); }},
      {"a file of mode 0",
       [](const std::string& lock) {
         std::ofstream(lock) << "";
         ::chmod(lock.c_str(), 0);
       }},
  };
  for (const auto& c : cases) {
    fs::remove(In(".lock"));
    c.make(In(".lock"));
    fAlerts.fAlerts.clear();
    ASSERT_NE(fController.openDocumentWithContentsOfFile(Package(), false), nullptr) << c.what << AlertText();
    EXPECT_EQ(WhatAnotherProcessFinds(Package()), MIPackageLockResult::kHeldElsewhere) << c.what;
    fController.closeDocumentNow();
    EXPECT_EQ(WhatAnotherProcessFinds(Package()), MIPackageLockResult::kLocked) << c.what;
  }
}

// On a file system without locks the document is not opened (nothing would keep a second
// copy off it) and the user is told why; nothing of the package changes. No new document is
// made there either, and nothing of one is left.
TEST_F(MIPackageOwnershipTest, APackageThatCannotBeLockedIsNotOpenedAndTheUserIsTold) {
  const auto before = Snapshot(Package());
  MIPackageLock::setLockCall(RefuseEveryLock);
  EXPECT_EQ(fController.openDocumentWithContentsOfFile(Package(), false), nullptr);
  ASSERT_EQ(fAlerts.fAlerts.size(), 1u) << AlertText();
  EXPECT_EQ(fAlerts.fAlerts[0].title, "Unable to open document \"Song.ZOK\"");
  EXPECT_NE(fAlerts.fAlerts[0].message.find("can't be reserved for this copy of Strovane-AV"), std::string::npos)
      << AlertText();
  EXPECT_NE(fAlerts.fAlerts[0].message.find(std::strerror(ENOLCK)), std::string::npos) << AlertText();
  EXPECT_EQ(Snapshot(Package()), before);

  auto names = [this] {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(fFolder.Path()))
      found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  };
  const std::vector<std::string> namesBefore = names();
  std::string failure;
  EXPECT_EQ(MIDivirizDocument::newDocument(fFolder.File("Other"), 0, &failure), nullptr);
  EXPECT_NE(failure.find("could not be locked"), std::string::npos) << failure;
  EXPECT_EQ(names(), namesBefore);

  MIPackageLock::setLockCall(nullptr);
  EXPECT_NE(fController.openDocumentWithContentsOfFile(Package(), false), nullptr);
}

// A Save To killed as its copy was complete but not yet named leaves the whole copy hidden
// beside the destination; a Save To killed while it replaced a package leaves that package
// moved aside. The next Save To into that folder removes the copy and gives the package its
// name back; one killed beside the document goes with the document's next save. A copy being
// built by another process is never touched.
TEST_F(MIPackageOwnershipTest, WhatAKilledSaveToLeftGoesWithTheNextSaveOrCopy) {
  const std::string elsewhere = fFolder.File("Elsewhere");
  fs::create_directory(elsewhere);
  KilledAtRename ops;
  std::string failure;
  std::unique_ptr<MIDivirizDocument> doc = MIDivirizDocument::newDocument(fFolder.File("Work"), 0, &failure, &ops);
  ASSERT_NE(doc, nullptr) << failure;
  doc->model()->addMarkerAtTime(100);
  doc->updateDocumentChangeCount(MIUndoRunner::kChangeDone);
  ASSERT_TRUE(doc->saveDocument());

  auto hiddenIn = [](const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().filename().string()[0] == '.')
        names.push_back(entry.path().filename().string());
    return names;
  };
  // Killed before the copy took its name.
  ops.fKillAt = elsewhere + "/Copy.ZOK";
  EXPECT_THROW(doc->saveDocumentTo(elsewhere + "/Copy"), StopHere);
  const std::vector<std::string> leftCopy = hiddenIn(elsewhere);
  ASSERT_EQ(leftCopy.size(), 1u);
  EXPECT_TRUE(fs::exists(elsewhere + "/" + leftCopy[0] + "/project.zov"));
  // Killed while replacing a package of the user's.
  fs::create_directory(elsewhere + "/Old.ZOK");
  std::ofstream(elsewhere + "/Old.ZOK/notes.txt") << "the user's";
  ops.fKillAt = elsewhere + "/Old.ZOK";
  EXPECT_THROW(doc->saveDocumentTo(elsewhere + "/Old"), StopHere);
  EXPECT_FALSE(fs::exists(elsewhere + "/Old.ZOK"));
  // That Save To removed the first one's copy before making its own.
  EXPECT_FALSE(fs::exists(elsewhere + "/" + leftCopy[0]));
  ASSERT_EQ(hiddenIn(elsewhere).size(), 2u);
  // And one beside the document.
  ops.fKillAt = fFolder.File("Beside.ZOK");
  EXPECT_THROW(doc->saveDocumentTo(fFolder.File("Beside")), StopHere);
  ops.fKillAt.clear();
  // Another process builds a copy there now.
  const std::string live = MIPackageBuildName("Live.ZOK", "0123ABCD-0123-4567-89AB-0123456789AB", true);
  fs::create_directory(elsewhere + "/" + live);
  ASSERT_TRUE(AnotherProcessHolds(elsewhere + "/" + live));

  ASSERT_TRUE(doc->saveDocumentTo(elsewhere + "/Second"));
  EXPECT_EQ(hiddenIn(elsewhere), std::vector<std::string>{live});
  EXPECT_EQ(ReadFile(elsewhere + "/Old.ZOK/notes.txt"), "the user's");
  EXPECT_FALSE(fs::exists(elsewhere + "/Copy.ZOK"));
  EXPECT_TRUE(fs::exists(elsewhere + "/Second.ZOK/project.zov"));

  EXPECT_EQ(hiddenIn(fFolder.Path()).size(), 1u);
  doc->model()->addMarkerAtTime(200);
  doc->updateDocumentChangeCount(MIUndoRunner::kChangeDone);
  ASSERT_TRUE(doc->saveDocument());
  EXPECT_TRUE(hiddenIn(fFolder.Path()).empty());
  EXPECT_FALSE(fs::exists(fFolder.File("Beside.ZOK")));
  doc->close();
}

// A package that another copy of Strovane-AV has open is replaced by no road: New Document from
// the menu, New Document from the starting point, Save To. It keeps its folder (the same inode)
// and its files, the user is told, and nothing the attempt built is left beside it.
TEST_F(MIPackageOwnershipTest, APackageOpenElsewhereIsReplacedByNoRoad) {
  const struct {
    const char* road;
    std::function<void()> replace;
    const char* told;
  } roads[] = {
      {"New Document",
       [this] { EXPECT_EQ(fController.newDocumentAtPath(fFolder.File("Song"), 0, false), nullptr); },
       "is open and cannot be replaced"},
      {"the starting point",
       [this] {
         MIDocumentControllerStartingPointHost host(&fController);
         StartPreferences preferences;
         ReplacingStart start(&host, &preferences);
         start.fPath = fFolder.File("Song");
         start.newDocClicked();
         EXPECT_EQ(start.fReplaceQuestions, 1);
         EXPECT_FALSE(fController.hasDocument());
         for (const std::string& alert : start.fAlerts)
           fAlerts.fAlerts.push_back({"starting point", alert});
       },
       "is open and cannot be replaced"},
      {"Save To",
       [this] {
         MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Work"), 0, false);
         ASSERT_NE(doc, nullptr);
         fAlerts.fAlerts.clear();
         EXPECT_FALSE(doc->saveDocumentTo(fFolder.File("Song")));
         fController.closeDocumentNow();
         fs::remove_all(fFolder.File("Work.ZOK"));
       },
       "is open in Strovane-AV and can't be replaced"},
  };
  for (const auto& r : roads) {
    SCOPED_TRACE(r.road);
    const ino_t inode = InodeOf(Package());
    const auto before = Snapshot(Package());
    const std::vector<std::string> hiddenBefore = HiddenIn(fFolder.Path());
    ASSERT_TRUE(AnotherProcessHolds(Package()));
    fAlerts.fAlerts.clear();
    r.replace();
    EXPECT_EQ(InodeOf(Package()), inode);
    EXPECT_EQ(Snapshot(Package()), before);
    EXPECT_NE(AlertText().find(r.told), std::string::npos) << AlertText();
    EXPECT_EQ(HiddenIn(fFolder.Path()), hiddenBefore);
    EXPECT_EQ(WhatAnotherProcessFinds(Package()), MIPackageLockResult::kHeldElsewhere);
    KillTheOtherProcess();
  }
}

// From the moment the user agreed to replace a package until the old one is gone, the package
// is held: another copy of Strovane-AV that tries to open it while the new one is built is
// refused, rather than opening a package that is then deleted under it.
TEST_F(MIPackageOwnershipTest, APackageBeingReplacedCannotBeOpenedElsewhereWhileItsReplacementIsBuilt) {
  for (const bool saveTo : {false, true}) {
    SCOPED_TRACE(saveTo ? "Save To" : "New Document");
    WatchingBuildOps ops;
    ops.fDestination = Package();
    std::string failure;
    if (saveTo) {
      std::unique_ptr<MIDivirizDocument> doc = MIDivirizDocument::newDocument(fFolder.File("Work"), 0, &failure, &ops);
      ASSERT_NE(doc, nullptr) << failure;
      ops.fLooked = false;
      EXPECT_TRUE(doc->saveDocumentTo(fFolder.File("Song"))) << AlertText();
      doc->close();
    } else {
      EXPECT_NE(MIDivirizDocument::newDocument(fFolder.File("Song"), 0, &failure, &ops), nullptr) << failure;
    }
    EXPECT_TRUE(ops.fLooked);
    EXPECT_EQ(ops.fFoundDuringBuild, MIPackageLockResult::kHeldElsewhere);
    EXPECT_TRUE(fs::exists(In("project.zov")));
    EXPECT_EQ(WhatAnotherProcessFinds(Package()), MIPackageLockResult::kLocked);
  }
}

// A replace killed (SIGKILL, in a real child process) right after it moved the old package
// aside, before the new one took its name: whatever comes next in that folder (an open, a new
// document, a save), and the open of the missing package itself, puts the old package back
// under its name, as it was, and clears the unfinished build. Every road that replaces leaves
// only what that clean-up knows.
TEST_F(MIPackageOwnershipTest, AReplaceKilledAfterMovingThePackageAsideIsPutBackByWhatComesNext) {
  enum class Next { kOpen, kOpenTheMissing, kNewDocument, kSave };
  const struct {
    const char* road;
    std::function<void(KilledAtPlacing&)> replace;
  } roads[] = {
      {"New Document",
       [this](KilledAtPlacing& ops) {
         std::string failure;
         MIDivirizDocument::newDocument(fFolder.File("Song"), 0, &failure, &ops);
       }},
      {"the starting point",
       [this](KilledAtPlacing& ops) {
         MIDocumentController controller;
         controller.setFileOps(&ops);
         MIDocumentControllerStartingPointHost host(&controller);
         MINewDocumentSteps steps = host.newDocumentSteps(MINewDocumentProperties{});
         MICreateNewDocumentPackage(Package(), steps);
       }},
      {"Save To",
       [this](KilledAtPlacing& ops) {
         std::string failure;
         std::unique_ptr<MIDivirizDocument> doc =
             MIDivirizDocument::newDocument(fFolder.File("Work"), 0, &failure, &ops);
         if (doc != nullptr)
           doc->saveDocumentTo(fFolder.File("Song"));
       }},
  };
  const std::string other = fFolder.File("Other.ZOK");
  ASSERT_NE(fController.newDocumentAtPath(fFolder.File("Other"), 0, false), nullptr);
  fController.closeDocumentNow();
  for (const auto& r : roads) {
    for (const Next next : {Next::kOpen, Next::kOpenTheMissing, Next::kNewDocument, Next::kSave}) {
      SCOPED_TRACE(std::string(r.road) + ", then " +
                   (next == Next::kOpen             ? "an open"
                    : next == Next::kOpenTheMissing ? "the open of the missing package"
                    : next == Next::kNewDocument    ? "a new document"
                                                    : "a save"));
      const ino_t inode = InodeOf(Package());
      const auto before = Snapshot(Package());
      fAlerts.fAlerts.clear();
      // A save comes from a document open before the replace began.
      MIDivirizDocument* open = nullptr;
      if (next == Next::kSave) {
        open = fController.openDocumentWithContentsOfFile(other, false);
        ASSERT_NE(open, nullptr) << AlertText();
      }
      ASSERT_NO_FATAL_FAILURE(ReplaceKilledAtPlacing(Package(), r.replace));

      switch (next) {
        case Next::kOpen:
          ASSERT_NE(fController.openDocumentWithContentsOfFile(other, false), nullptr) << AlertText();
          break;
        case Next::kOpenTheMissing:
          ASSERT_NE(fController.openDocumentWithContentsOfFile(Package(), false), nullptr) << AlertText();
          break;
        case Next::kNewDocument:
          ASSERT_NE(fController.newDocumentAtPath(fFolder.File("Fresh"), 0, false), nullptr) << AlertText();
          break;
        case Next::kSave:
          open->model()->addMarkerAtTime(100);
          open->updateDocumentChangeCount(MIUndoRunner::kChangeDone);
          ASSERT_TRUE(open->saveDocument()) << AlertText();
          break;
      }
      fController.closeDocumentNow();
      fs::remove_all(fFolder.File("Fresh.ZOK"));
      EXPECT_EQ(InodeOf(Package()), inode);
      EXPECT_EQ(Snapshot(Package()), before);
      EXPECT_EQ(HiddenIn(fFolder.Path()), std::vector<std::string>{});
    }
  }
}

// Folders a person keeps beside packages whose names merely look like what a build leaves
// (hidden, an identifier, ".tmp" or "-old") are never removed or renamed by an open, a save,
// a new document or a Save To in that folder.
TEST_F(MIPackageOwnershipTest, FoldersThatOnlyLookLikeBuildsSurviveEveryCleanUp) {
  const std::vector<std::string> lookAlikes = {
      MIPackageBuildName("Song.ZOK", "0123ABCD-0123-4567-89AB-0123456789AB", true),
      MIPackageAsideName("Notes.ZOK", "0123ABCD-0123-4567-89AB-0123456789AC", false),
      MIPackageBuildName("Draft.ZOK", "0123ABCD-0123-4567-89AB-0123456789AD", false),
      MIPackageAsideName("Tune.ZOK", "0123ABCD-0123-4567-89AB-0123456789AE", true),
  };
  for (const std::string& name : lookAlikes) {
    fs::create_directory(fFolder.File(name));
    std::ofstream(fFolder.File(name) + "/notes.txt") << "the user's";
  }
  MIDivirizDocument* doc = fController.openDocumentWithContentsOfFile(Package(), false);
  ASSERT_NE(doc, nullptr) << AlertText();
  doc->model()->addMarkerAtTime(100);
  doc->updateDocumentChangeCount(MIUndoRunner::kChangeDone);
  ASSERT_TRUE(doc->saveDocument());
  ASSERT_TRUE(doc->saveDocumentTo(fFolder.File("Copy")));
  fController.closeDocumentNow();
  ASSERT_NE(fController.newDocumentAtPath(fFolder.File("Fresh"), 0, false), nullptr);
  fController.closeDocumentNow();
  for (const std::string& name : lookAlikes)
    EXPECT_EQ(ReadFile(fFolder.File(name) + "/notes.txt"), "the user's") << name;
  EXPECT_FALSE(fs::exists(fFolder.File("Notes.ZOK")));
  EXPECT_FALSE(fs::exists(fFolder.File("Tune.ZOK")));
}

// The package is renamed while the document is open and a copy takes its old name, opened by
// another process. The save writes into the folder the document holds, under its new name,
// and says so; the window and the recent documents follow the new name, and the copy the other
// process holds is not touched.
TEST_F(MIPackageOwnershipTest, ASaveWritesIntoTheFolderItHoldsUnderItsNewName) {
  const std::string renamed = fFolder.File("Song v1.ZOK");
  MIDivirizDocument* doc = fController.openDocumentWithContentsOfFile(Package(), true);
  ASSERT_NE(doc, nullptr);
  doc->model()->addMarkerAtTime(8820);
  doc->updateDocumentChangeCount(MIUndoRunner::kChangeDone);
  fs::rename(Package(), renamed);
  fs::copy(renamed, Package(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  ASSERT_TRUE(AnotherProcessHolds(Package()));
  const auto copyBefore = Snapshot(Package());

  fAlerts.fAlerts.clear();
  ASSERT_TRUE(fController.saveDocument()) << AlertText();
  EXPECT_EQ(Snapshot(Package()), copyBefore);
  EXPECT_EQ(doc->fileName(), renamed);
  EXPECT_FALSE(doc->isDocumentEdited());
  ASSERT_EQ(fAlerts.fAlerts.size(), 1u) << AlertText();
  EXPECT_NE(fAlerts.fAlerts[0].message.find("was saved in its own package, now \"" + renamed + "\""),
            std::string::npos)
      << AlertText();
  EXPECT_EQ(doc->window()->windowTitle().toStdString(), "Song v1[*]");
  ASSERT_FALSE(fController.recentDocuments().empty());
  EXPECT_EQ(fController.recentDocuments().front(), renamed);
  EXPECT_EQ(std::count(fController.recentDocuments().begin(), fController.recentDocuments().end(), Package()), 0);
  // Still its own package: the next save goes there too, without a word.
  doc->model()->addMarkerAtTime(13230);
  doc->updateDocumentChangeCount(MIUndoRunner::kChangeDone);
  fAlerts.fAlerts.clear();
  ASSERT_TRUE(fController.saveDocument());
  EXPECT_TRUE(fAlerts.fAlerts.empty()) << AlertText();
  EXPECT_EQ(Snapshot(Package()), copyBefore);
  fController.closeDocumentNow();
  KillTheOtherProcess();

  MIDivirizDocument* reopened = fController.openDocumentWithContentsOfFile(renamed, false);
  ASSERT_NE(reopened, nullptr) << AlertText();
  EXPECT_EQ(reopened->model()->getMarkerCount(), 3);
  fController.closeDocumentNow();
  MIDivirizDocument* copy = fController.openDocumentWithContentsOfFile(Package(), false);
  ASSERT_NE(copy, nullptr) << AlertText();
  EXPECT_EQ(copy->model()->getMarkerCount(), 1);
}

// The folder the document holds is gone (removed, with or without another package put at its
// path): the save writes nothing anywhere, tells the user, and the document keeps its edits.
TEST_F(MIPackageOwnershipTest, ASaveWhoseFolderIsGoneWritesNothingAndSaysSo) {
  for (const bool anotherInItsPlace : {false, true}) {
    const std::string kept = fFolder.File("Kept.ZOK");
    fs::copy(Package(), kept, fs::copy_options::recursive);
    MIDivirizDocument* doc = fController.openDocumentWithContentsOfFile(Package(), false);
    ASSERT_NE(doc, nullptr);
    doc->model()->addMarkerAtTime(8820);
    doc->updateDocumentChangeCount(MIUndoRunner::kChangeDone);
    fs::remove_all(Package());
    if (anotherInItsPlace)
      fs::copy(kept, Package(), fs::copy_options::recursive);
    const auto before = anotherInItsPlace ? Snapshot(Package()) : std::map<std::string, std::string>{};
    const auto folderBefore = Snapshot(fFolder.Path());

    fAlerts.fAlerts.clear();
    EXPECT_FALSE(fController.saveDocument()) << anotherInItsPlace;
    ASSERT_EQ(fAlerts.fAlerts.size(), 1u) << AlertText();
    EXPECT_EQ(fAlerts.fAlerts[0].title, "The document could not be saved");
    EXPECT_NE(fAlerts.fAlerts[0].message.find("Nothing was written"), std::string::npos) << AlertText();
    EXPECT_TRUE(doc->isDocumentEdited());
    EXPECT_EQ(Snapshot(fFolder.Path()), folderBefore) << anotherInItsPlace;
    if (anotherInItsPlace)
      EXPECT_EQ(Snapshot(Package()), before);
    // Nor does closing it write its settings there.
    fController.closeDocumentNow();
    EXPECT_EQ(Snapshot(fFolder.Path()), folderBefore) << anotherInItsPlace;
    if (!anotherInItsPlace)
      fs::rename(kept, Package());
    else
      fs::remove_all(kept);
  }
}

// On a file system that refuses to lock folders, the package is held through its lock file:
// it opens, a second process is refused, Save To does not copy the lock file, the import panel
// does not offer it, and the package is free again once closed.
TEST_F(MIPackageOwnershipTest, WhereFoldersCannotBeLockedAPackageIsHeldThroughItsLockFile) {
  MIPackageLock::setLockCall(RefuseFolderLocks);
  MIDivirizDocument* doc = fController.openDocumentWithContentsOfFile(Package(), false);
  ASSERT_NE(doc, nullptr) << AlertText();
  EXPECT_TRUE(fAlerts.fAlerts.empty()) << AlertText();
  EXPECT_TRUE(fs::is_regular_file(In(kMIPackageLockFile)));
  EXPECT_EQ(WhatAnotherProcessFinds(Package()), MIPackageLockResult::kHeldElsewhere);
  EXPECT_FALSE(MIImportPanelShouldShowFile(In(kMIPackageLockFile)));
  doc->model()->addMarkerAtTime(8820);
  doc->updateDocumentChangeCount(MIUndoRunner::kChangeDone);
  ASSERT_TRUE(fController.saveDocument()) << AlertText();
  ASSERT_TRUE(doc->saveDocumentTo(fFolder.File("Copy"))) << AlertText();
  EXPECT_TRUE(fs::exists(fFolder.File("Copy.ZOK/project.zov")));
  EXPECT_FALSE(fs::exists(fFolder.File("Copy.ZOK/") + kMIPackageLockFile));
  fController.closeDocumentNow();
  EXPECT_EQ(WhatAnotherProcessFinds(Package()), MIPackageLockResult::kLocked);
  // Another process can have it now, while this one is refused.
  ASSERT_TRUE(AnotherProcessHolds(Package()));
  fAlerts.fAlerts.clear();
  EXPECT_EQ(fController.openDocumentWithContentsOfFile(Package(), false), nullptr);
  ASSERT_EQ(fAlerts.fAlerts.size(), 1u) << AlertText();
  EXPECT_NE(fAlerts.fAlerts[0].message.find("is open in another copy of Strovane-AV"), std::string::npos)
      << AlertText();
}

// Where folders cannot be locked, a Save To holds the copy it builds through the copy's own
// lock file, as a package is held: the package's lock file is never copied over it. Another
// copy of Strovane-AV that cleans the folder meanwhile (an open or a save there removes the
// builds nobody holds) leaves the build alone, and the copy is made whole.
TEST_F(MIPackageOwnershipTest, WhereFoldersCannotBeLockedACopyBeingBuiltIsHeldThroughItsOwnLockFile) {
  MIPackageLock::setLockCall(RefuseFolderLocks);
  CleanedWhileBuilt ops;
  ops.fFolder = fFolder.Path();
  std::unique_ptr<MIDivirizDocument> doc = MIDivirizDocument::openDocument(Package(), &ops);
  ASSERT_NE(doc, nullptr) << AlertText();
  ASSERT_TRUE(fs::is_regular_file(In(kMIPackageLockFile)));
  doc->model()->addMarkerAtTime(8820);
  EXPECT_TRUE(doc->saveDocumentTo(fFolder.File("Copy"))) << AlertText();
  EXPECT_TRUE(ops.fCleaned) << "the copy was never flushed";
  EXPECT_EQ(ops.fCleanedUp, 0) << "the other process took the copy being built for an abandoned one";
  const std::string copy = fFolder.File("Copy.ZOK");
  EXPECT_TRUE(fs::exists(copy + "/" + kMIPackageArchive));
  EXPECT_FALSE(fs::exists(copy + "/" + kMIPackageLockFile));
  EXPECT_EQ(WhatAnotherProcessFinds(Package()), MIPackageLockResult::kHeldElsewhere);
  doc->close();
  doc.reset();
  fAlerts.fAlerts.clear();
  MIDivirizDocument* opened = fController.openDocumentWithContentsOfFile(copy, false);
  ASSERT_NE(opened, nullptr) << AlertText();
  EXPECT_EQ(opened->model()->getMarkerCount(), 2);
}

// A sound imported by reference, then either undone and imported again (the first link is
// left, named by nothing in use) or imported twice: Save To copies the sound's data once, the
// copy opens with every clip playing its own file, and a file the user put in the package is
// copied.
TEST_F(MIPackageOwnershipTest, ACopyHoldsEachFileTheDocumentUsesOnce) {
  ImportInPlace();
  const std::string sound = fFolder.File("Long.wav");
  ASSERT_TRUE(WriteNoiseWaveFile(sound, 48000, 11, 48000));
  const std::string soundBytes = ReadFile(sound);
  // The regular files of a folder tree that hold the sound's bytes.
  auto copiesOfTheSound = [&soundBytes](const std::string& folder) {
    int copies = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file() && !entry.is_symlink() && ReadFile(entry.path().string()) == soundBytes)
        ++copies;
    return copies;
  };
  const struct {
    const char* name;
    bool undoFirst;
    size_t clips;
  } cases[] = {{"Undone", true, 1}, {"Twice", false, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File(c.name), 0, true);
    ASSERT_NE(doc, nullptr);
    doc->windowController()->openPanelDidEnd({sound});
    ASSERT_EQ(doc->topLevelContainer()->getChildren().size(), 1u);
    if (c.undoFirst)
      ASSERT_TRUE(doc->undo());
    doc->windowController()->openPanelDidEnd({sound});
    ASSERT_EQ(doc->topLevelContainer()->getChildren().size(), c.clips);
    ASSERT_TRUE(fController.saveDocument()) << AlertText();
    const std::string package = doc->fileName();
    int links = 0;
    for (const auto& entry : fs::directory_iterator(package))
      links += entry.is_symlink() ? 1 : 0;
    ASSERT_EQ(links, 2) << "the sound is played through links in the package";
    std::ofstream(package + "/notes.txt") << "the user's";

    const std::string copy = fFolder.File(std::string(c.name) + " copy.ZOK");
    fAlerts.fAlerts.clear();
    ASSERT_TRUE(doc->saveDocumentTo(fFolder.File(std::string(c.name) + " copy"))) << AlertText();
    EXPECT_EQ(copiesOfTheSound(copy), 1);
    EXPECT_EQ(ReadFile(copy + "/notes.txt"), "the user's");
    fController.closeDocumentNow();

    MIDivirizDocument* opened = fController.openDocumentWithContentsOfFile(copy, false);
    ASSERT_NE(opened, nullptr) << AlertText();
    EXPECT_TRUE(fAlerts.fAlerts.empty()) << AlertText();
    ASSERT_EQ(opened->topLevelContainer()->getChildren().size(), c.clips);
    const MEAudioChunkFileManager* files = opened->vostDocument()->GetAudioChunkFileManager();
    for (long i = 0; i < files->GetNbChunkFileInfos(); ++i)
      if (files->GetRefCount(static_cast<MEAudioChunkFileIndex>(i)) > 0) {
        // Every clip plays the copy's own file.
        const std::string played = files->GetSFPPath(static_cast<MEAudioChunkFileIndex>(i));
        EXPECT_EQ(fs::canonical(played).parent_path(), fs::canonical(copy)) << played;
        EXPECT_EQ(ReadFile(played), soundBytes) << played;
      }
    fController.closeDocumentNow();
  }
}

// A package someone sent holds links the document does not play through, to files outside it
// (by an absolute path, by a relative one, in a folder of the package) and hidden files of its
// own: Save To keeps each such link as a link and never brings the file it leads to into the
// copy, copies the hidden files, and copies the data of the sound the document plays through
// its link. The copy opens without a question and plays its own file.
TEST_F(MIPackageOwnershipTest, ACopyKeepsStrayLinksAsLinksAndCarriesNoFileTheyLeadTo) {
  ImportInPlace();
  const std::string sound = fFolder.File("Voice.wav");
  ASSERT_TRUE(WriteNoiseWaveFile(sound, 48000, 5, 48000));
  const std::string outside = fFolder.File("outside");
  fs::create_directories(outside);
  const struct {
    const char* entry;
    const char* secret;
    std::string linked;
  } links[] = {
      {"notes.txt", "secret.txt", outside + "/secret.txt"},
      {"readme.txt", "secret2.txt", "../outside/secret2.txt"},
      {"Extra/leak.txt", "secret3.txt", outside + "/secret3.txt"},
      {".hidden-link", "secret4.txt", outside + "/secret4.txt"},
  };
  for (const auto& l : links)
    std::ofstream(outside + "/" + l.secret) << "private " << l.secret;

  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Sent"), 0, true);
  ASSERT_NE(doc, nullptr);
  doc->windowController()->openPanelDidEnd({sound});
  ASSERT_EQ(doc->topLevelContainer()->getChildren().size(), 1u);
  ASSERT_TRUE(fController.saveDocument()) << AlertText();
  const std::string package = doc->fileName();
  fs::create_directories(package + "/Extra");
  for (const auto& l : links)
    fs::create_symlink(l.linked, package + "/" + l.entry);
  const struct {
    const char* name;
    const char* text;
  } hidden[] = {{".notes", "the user's notes"}, {".media-origins", ""}};
  std::ofstream(package + "/.notes") << "the user's notes";
  const bool journal = fs::exists(package + "/.media-origins");

  const std::string copy = fFolder.File("Received.ZOK");
  fAlerts.fAlerts.clear();
  ASSERT_TRUE(doc->saveDocumentTo(fFolder.File("Received"))) << AlertText();
  for (const auto& l : links) {
    SCOPED_TRACE(l.entry);
    const std::string entry = copy + "/" + l.entry;
    ASSERT_TRUE(fs::is_symlink(entry)) << "the link became a file holding what it leads to";
    EXPECT_EQ(fs::read_symlink(entry).string(), l.linked);
  }
  for (const auto& entry : fs::recursive_directory_iterator(copy))
    if (entry.is_regular_file() && !entry.is_symlink())
      EXPECT_EQ(ReadFile(entry.path().string()).find("private "), std::string::npos)
          << entry.path() << " carries a private file";
  for (const auto& h : hidden) {
    SCOPED_TRACE(h.name);
    if (std::string(h.name) == ".media-origins" && !journal)
      continue;
    ASSERT_TRUE(fs::is_regular_file(copy + "/" + h.name)) << "the hidden file was not copied";
    EXPECT_EQ(ReadFile(copy + "/" + h.name), ReadFile(package + "/" + h.name));
  }
  EXPECT_FALSE(fs::exists(copy + "/" + kMIPackageLockFile) && fs::file_size(copy + "/" + kMIPackageLockFile) > 0);
  EXPECT_FALSE(fs::exists(copy + "/" + kMIPackageBuildMarker));
  fController.closeDocumentNow();

  MIDivirizDocument* opened = fController.openDocumentWithContentsOfFile(copy, false);
  ASSERT_NE(opened, nullptr) << AlertText();
  EXPECT_TRUE(fAlerts.fAlerts.empty()) << AlertText();
  ASSERT_EQ(opened->topLevelContainer()->getChildren().size(), 1u);
  const MEAudioChunkFileManager* files = opened->vostDocument()->GetAudioChunkFileManager();
  int played = 0;
  for (long i = 0; i < files->GetNbChunkFileInfos(); ++i)
    if (files->GetRefCount(static_cast<MEAudioChunkFileIndex>(i)) > 0) {
      const std::string path = files->GetSFPPath(static_cast<MEAudioChunkFileIndex>(i));
      EXPECT_FALSE(fs::is_symlink(path)) << path;
      EXPECT_EQ(fs::canonical(path).parent_path(), fs::canonical(copy)) << path;
      EXPECT_EQ(ReadFile(path), ReadFile(sound)) << path;
      ++played;
    }
  EXPECT_EQ(played, 1);
  fController.closeDocumentNow();
}

// A copy whose sound no clip uses any more: a copy of it leaves the file out and names it
// nowhere, and opens without asking for it; a package whose unused sound a person removed
// opens without asking for it either. A sound in use that is missing is still asked for.
TEST_F(MIPackageOwnershipTest, ASoundNothingUsesIsNeitherNamedByACopyNorAskedForAtAnOpen) {
  const std::string sound = fFolder.File("Take.wav");
  // The second package's clip goes, saved; opened again (nothing left to undo), the sound
  // stays in it, named by an entry nothing uses.
  MIDivirizDocument* opened = OpenWithTheSoundOnlyTheUndoHolds(sound, "Second");
  ASSERT_NE(opened, nullptr);
  const std::string second = fFolder.File("Second.ZOK");
  ASSERT_TRUE(fController.saveDocument()) << AlertText();
  fController.closeDocumentNow();
  opened = fController.openDocumentWithContentsOfFile(second, false);
  ASSERT_NE(opened, nullptr) << AlertText();
  ASSERT_TRUE(fs::is_regular_file(second + "/Take.wav"));
  ASSERT_TRUE(opened->saveDocumentTo(fFolder.File("Third"))) << AlertText();
  fController.closeDocumentNow();
  const std::string third = fFolder.File("Third.ZOK");
  EXPECT_FALSE(fs::exists(third + "/Take.wav")) << "the copy holds a sound nothing uses";

  const struct {
    const char* name;
    std::string package;
    std::function<void()> before;
  } cases[] = {
      {"the copy of the copy", third, [] {}},
      {"the copy with its unused sound removed", second, [&] { fs::remove(second + "/Take.wav"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.before();
    fAlerts.fAlerts.clear();
    MIDivirizDocument* reopened = fController.openDocumentWithContentsOfFile(c.package, false);
    ASSERT_NE(reopened, nullptr) << AlertText();
    EXPECT_TRUE(fAlerts.fAlerts.empty()) << AlertText();
    if (c.package == third)
      ExpectEveryNamedSoundFileThere(reopened);
    fController.closeDocumentNow();
  }

  // The first package's sound is in use: with its original gone, the question names the
  // original, not the package's link to it.
  fs::rename(sound, fFolder.File("Moved away.wav"));
  fAlerts.fAlerts.clear();
  fController.openDocumentWithContentsOfFile(fFolder.File("Second-linked.ZOK"), false);
  const std::string text = AlertText();
  EXPECT_NE(text.find("Sorry, but the file\n" + sound + "\ncannot be opened"), std::string::npos) << text;
  fController.closeDocumentNow();
}

// A sound kept in the package as a file of its own (its table entry names it by its path),
// whose clip was deleted and not saved: only the undo holds it. Save To, with the package where
// it is or removed while open, leaves the sound out of the copy, and the copy's table names no
// file the copy does not hold: it opens without a word, with nothing to play.
TEST_F(MIPackageOwnershipTest, ASoundOnlyTheUndoHoldsIsNeitherCopiedNorNamedByACopy) {
  const std::string sound = fFolder.File("Take.wav");
  for (const bool removed : {false, true}) {
    SCOPED_TRACE(removed ? "the package removed while open" : "the package where it is");
    const std::string name = removed ? "Removed" : "Present";
    MIDivirizDocument* opened = OpenWithTheSoundOnlyTheUndoHolds(sound, name);
    ASSERT_NE(opened, nullptr);
    const std::string package = fFolder.File(name + ".ZOK");
    if (removed)
      fs::remove_all(package);
    fAlerts.fAlerts.clear();
    ASSERT_TRUE(opened->saveDocumentTo(fFolder.File(name + " copy"))) << AlertText();
    EXPECT_TRUE(fAlerts.fAlerts.empty()) << AlertText();
    fController.closeDocumentNow();
    const std::string copy = fFolder.File(name + " copy.ZOK");
    EXPECT_FALSE(fs::exists(copy + "/Take.wav")) << "the copy holds the sound only the undo held";

    MIDivirizDocument* reopened = fController.openDocumentWithContentsOfFile(copy, false);
    ASSERT_NE(reopened, nullptr) << AlertText();
    EXPECT_TRUE(fAlerts.fAlerts.empty()) << AlertText();
    EXPECT_EQ(reopened->topLevelContainer()->getChildren().size(), 0u);
    ExpectEveryNamedSoundFileThere(reopened);
    fController.closeDocumentNow();
  }
}

// A name as long as a folder entry allows, less the package's extension: Save To makes the
// copy under it, and a replace of such a package killed after moving it aside puts it back
// under its whole name at the next Save To in that folder, and at the open of the package
// itself.
TEST_F(MIPackageOwnershipTest, APackageWithTheLongestNameIsCopiedAndPutBack) {
  // The build's name keeps 213 bytes of it: the cut falls inside the "ü".
  const std::string longName = std::string(208, 'n') + "\xC3\xBC" + std::string(41, 'x');
  ASSERT_EQ(longName.size() + 4, 255u);
  MIDivirizDocument* doc = fController.openDocumentWithContentsOfFile(Package(), false);
  ASSERT_NE(doc, nullptr) << AlertText();
  ASSERT_TRUE(doc->saveDocumentTo(fFolder.File(longName))) << AlertText();
  const std::string copy = fFolder.File(longName + ".ZOK");
  EXPECT_TRUE(fs::exists(copy + "/" + kMIPackageArchive));
  std::ofstream(copy + "/mine.txt") << "kept";
  fController.closeDocumentNow();

  const struct {
    const char* next;
    std::function<void()> run;
  } nexts[] = {
      {"a Save To in that folder",
       [&] {
         MIDivirizDocument* other = fController.openDocumentWithContentsOfFile(Package(), false);
         ASSERT_NE(other, nullptr) << AlertText();
         ASSERT_TRUE(other->saveDocumentTo(fFolder.File("Another"))) << AlertText();
       }},
      {"the open of the package", [&] {
         EXPECT_NE(fController.openDocumentWithContentsOfFile(copy, false), nullptr) << AlertText();
       }},
  };
  for (const auto& next : nexts) {
    SCOPED_TRACE(next.next);
    ASSERT_NO_FATAL_FAILURE(ReplaceKilledAtPlacing(copy, [&](KilledAtPlacing& ops) {
      std::string failure;
      std::unique_ptr<MIDivirizDocument> work = MIDivirizDocument::newDocument(fFolder.File("Work"), 0, &failure, &ops);
      if (work != nullptr)
        work->saveDocumentTo(fFolder.File(longName));
    }));
    fAlerts.fAlerts.clear();
    next.run();
    fController.closeDocumentNow();
    EXPECT_EQ(ReadFile(copy + "/mine.txt"), "kept") << "the package moved aside was not put back under its name";
  }
}

// A sound at the document's rate imported in place is played through a link to the original.
// Making the project self-contained puts a copy of the original in the link's place, readable
// as the package's other files are; with the original moved away, the saved package opens
// without a question and plays its own copy, identical to the original.
TEST_F(MIPackageOwnershipTest, MakingTheProjectSelfContainedCopiesTheSoundsPlayedInPlace) {
  ImportInPlace();
  const std::string sound = fFolder.File("Original.wav");
  ASSERT_TRUE(WriteNoiseWaveFile(sound, 36000, 13, 48000));
  fs::permissions(sound, fs::perms(0644));
  const std::string bytes = ReadFile(sound);
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Linked"), 0, true);
  ASSERT_NE(doc, nullptr);
  doc->windowController()->openPanelDidEnd({sound});
  ASSERT_EQ(doc->topLevelContainer()->getChildren().size(), 1u);
  ASSERT_TRUE(fController.saveDocument()) << AlertText();
  const std::string package = doc->fileName();
  const std::string link = package + "/Original.wav";
  ASSERT_TRUE(fs::is_symlink(link)) << "the sound is not played through a link";

  ASSERT_TRUE(doc->vostDocument()->MakeProjectSelfContained(nullptr));
  ASSERT_FALSE(fs::is_symlink(link)) << "the sound is still a link to the original";
  EXPECT_EQ(ReadFile(link), bytes);
  struct stat info {};
  ASSERT_EQ(::stat(link.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
  doc->updateDocumentChangeCount(MIUndoRunner::kChangeDone);
  ASSERT_TRUE(fController.saveDocument()) << AlertText();
  fController.closeDocumentNow();

  fs::rename(sound, fFolder.File("Elsewhere.wav"));
  fAlerts.fAlerts.clear();
  MIDivirizDocument* opened = fController.openDocumentWithContentsOfFile(package, false);
  ASSERT_NE(opened, nullptr) << AlertText();
  EXPECT_TRUE(fAlerts.fAlerts.empty()) << AlertText();
  const MEAudioChunkFileManager* files = opened->vostDocument()->GetAudioChunkFileManager();
  int played = 0;
  for (long i = 0; i < files->GetNbChunkFileInfos(); ++i)
    if (files->GetRefCount(static_cast<MEAudioChunkFileIndex>(i)) > 0) {
      const std::string path = files->GetSFPPath(static_cast<MEAudioChunkFileIndex>(i));
      EXPECT_EQ(fs::canonical(path).parent_path(), fs::canonical(package)) << path;
      EXPECT_EQ(ReadFile(path), bytes) << path;
      ++played;
    }
  EXPECT_EQ(played, 1);
  fController.closeDocumentNow();
}

// A package whose working movie and movie reference name its link "notes.mov", made by an
// import of the link in place and saved; then the link set to what a sender ships: a private
// text file, a sound file, or a real movie. The open tells of a link that is not a movie as of
// a missing movie; Save To and Make Project Self-Contained carry the file into the copy and the
// package only when it is a movie, and otherwise keep the link a link and name it to the user.
TEST_F(MIPackageOwnershipTest, ALinkNamedAsAMovieCarriesItsFileOnlyWhenItIsAMovie) {
  ImportInPlace();
  const std::string outside = fFolder.File("private");
  fs::create_directories(outside);
  const auto movie = [&](const std::string& name) {
    const std::string path = outside + "/" + name;
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=d=1:s=160x120:r=25 -c:v mjpeg '" +
                                path + "' </dev/null >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return path;
  };
  const std::string first = movie("first.mov");
  const std::string text = outside + "/secret.txt";
  std::ofstream(text) << "private: the bank's PIN\n";
  const std::string sound = outside + "/secret.wav";
  ASSERT_TRUE(WriteNoiseWaveFile(sound, 24000, 3, 48000));
  const struct {
    const char* name;
    std::string target;
    bool isMovie;
  } cases[] = {{"Text", text, false}, {"Sound", sound, false}, {"Movie", movie("other.mov"), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File(c.name), 0, true);
    ASSERT_NE(doc, nullptr);
    const std::string package = doc->fileName();
    const std::string link = package + "/notes.mov";
    fs::create_symlink(first, link);
    {
      auto command = VostObjCPtr<MICreateWSObjsFromFilesCommand>::Adopt(new MICreateWSObjsFromFilesCommand({link}, doc));
      command->setFirstPosition(MIPoint{0, 400});
      command->setParent(doc->topLevelContainer());
      ASSERT_EQ(doc->doCmd(command.get()), kMICommandDone) << AlertText();
    }
    ASSERT_TRUE(fController.saveDocument()) << AlertText();
    fController.closeDocumentNow();
    fs::remove(link);
    fs::create_symlink(c.target, link);
    const std::string bytes = ReadFile(c.target);
    // The regular files of a folder tree that hold the target's bytes.
    const auto carried = [&bytes](const std::string& folder) {
      std::vector<std::string> files;
      for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && !entry.is_symlink() && ReadFile(entry.path().string()) == bytes)
          files.push_back(entry.path().filename().string());
      return files;
    };

    fAlerts.fAlerts.clear();
    MIDivirizDocument* opened = fController.openDocumentWithContentsOfFile(package, false);
    ASSERT_NE(opened, nullptr) << AlertText();
    if (c.isMovie)
      EXPECT_TRUE(fAlerts.fAlerts.empty()) << AlertText();
    else
      EXPECT_NE(AlertText().find("notes.mov\" (a link to \"" + c.target + "\") is not a movie"), std::string::npos)
          << AlertText();

    fAlerts.fAlerts.clear();
    ASSERT_TRUE(opened->saveDocumentTo(fFolder.File(std::string(c.name) + " copy"))) << AlertText();
    const std::string copy = fFolder.File(std::string(c.name) + " copy.ZOK");
    if (c.isMovie) {
      EXPECT_TRUE(fAlerts.fAlerts.empty()) << AlertText();
      EXPECT_FALSE(fs::is_symlink(copy + "/notes.mov")) << "the copy does not hold the movie";
      EXPECT_EQ(ReadFile(copy + "/notes.mov"), bytes);
    } else {
      ASSERT_TRUE(fs::is_symlink(copy + "/notes.mov")) << "the link became a file holding what it leads to";
      EXPECT_EQ(fs::read_symlink(copy + "/notes.mov").string(), c.target);
      EXPECT_TRUE(carried(copy).empty()) << "the copy carries the private file as " << carried(copy)[0];
      EXPECT_NE(AlertText().find("notes.mov (a link to " + c.target + ")"), std::string::npos) << AlertText();
    }

    fAlerts.fAlerts.clear();
    const bool copied = opened->makeProjectSelfContained(nullptr);
    EXPECT_TRUE(copied) << AlertText();
    std::vector<std::string> inPackage = carried(package);
    if (c.isMovie) {
      EXPECT_TRUE(fAlerts.fAlerts.empty()) << AlertText();
      ASSERT_EQ(inPackage.size(), 1u) << "the movie was not copied into the package";
      EXPECT_EQ(inPackage[0].rfind("MovieFile_", 0), 0u) << inPackage[0];
    } else {
      EXPECT_TRUE(inPackage.empty()) << "the private file was copied into the package as " << inPackage[0];
      EXPECT_TRUE(fs::is_symlink(link));
      EXPECT_NE(AlertText().find("notes.mov (a link to " + c.target + ")"), std::string::npos) << AlertText();
    }
    fController.closeDocumentNow();
  }
}

// A sound played in place through its link, saved; then the link set to a private text file.
// Neither Save To nor Make Project Self-Contained carries the text into the copy or the
// package: the link stays a link, and the user is told which.
TEST_F(MIPackageOwnershipTest, ALinkNamedAsASoundCarriesNoFileThatIsNotOne) {
  ImportInPlace();
  const std::string sound = fFolder.File("Voice.wav");
  ASSERT_TRUE(WriteNoiseWaveFile(sound, 24000, 5, 48000));
  const std::string text = fFolder.File("secret.txt");
  std::ofstream(text) << "private: the bank's PIN\n";
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Spoken"), 0, true);
  ASSERT_NE(doc, nullptr);
  doc->windowController()->openPanelDidEnd({sound});
  ASSERT_TRUE(fController.saveDocument()) << AlertText();
  const std::string package = doc->fileName();
  const std::string link = package + "/Voice.wav";
  ASSERT_TRUE(fs::is_symlink(link));
  fs::remove(link);
  fs::create_symlink(text, link);

  fAlerts.fAlerts.clear();
  ASSERT_TRUE(doc->saveDocumentTo(fFolder.File("Spoken copy"))) << AlertText();
  const std::string copy = fFolder.File("Spoken copy.ZOK");
  ASSERT_TRUE(fs::is_symlink(copy + "/Voice.wav")) << "the link became a file holding what it leads to";
  EXPECT_NE(AlertText().find("Voice.wav (a link to " + text + ")"), std::string::npos) << AlertText();

  fAlerts.fAlerts.clear();
  EXPECT_TRUE(doc->makeProjectSelfContained(nullptr)) << AlertText();
  EXPECT_TRUE(fs::is_symlink(link)) << "the private file was copied into the package";
  EXPECT_NE(AlertText().find("Voice.wav (a link to " + text + ")"), std::string::npos) << AlertText();
  for (const std::string& folder : {package, copy})
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file() && !entry.is_symlink())
        EXPECT_EQ(ReadFile(entry.path().string()).find("private:"), std::string::npos) << entry.path();
  fController.closeDocumentNow();
}

// Killed while Make Project Self-Contained copies a sound into the package (the file size
// limit ends the process part way through the copy): what it left beside the link goes at the
// next open once stale, as a save's temporaries do; the link is untouched, and the package
// opens without a question. (A stop after the data is written and before the copy takes the
// link's place leaves the copy under its own hidden name: MIPackageTest's table has both.)
TEST_F(MIPackageOwnershipTest, ACopyIntoThePackageKilledBeforeItsRenameGoesAtTheNextOpen) {
  ImportInPlace();
  const std::string sound = fFolder.File("Original.wav");
  ASSERT_TRUE(WriteNoiseWaveFile(sound, 48000, 17, 48000));
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Killed"), 0, true);
  ASSERT_NE(doc, nullptr);
  doc->windowController()->openPanelDidEnd({sound});
  ASSERT_TRUE(fController.saveDocument()) << AlertText();
  const std::string package = doc->fileName();
  const std::string link = package + "/Original.wav";
  ASSERT_TRUE(fs::is_symlink(link));
  fController.closeDocumentNow();
  const auto hiddenCopies = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(package))
      if (const std::string name = entry.path().filename().string();
          name[0] == '.' && name.find("Original.wav") != std::string::npos)
        names.push_back(entry.path().filename().string());
    return names;
  };

  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(120);
    ::signal(SIGXFSZ, SIG_DFL);
    std::unique_ptr<MIDivirizDocument> work = MIDivirizDocument::openDocument(package);
    const rlimit limit{64 * 1024, 64 * 1024};
    if (work != nullptr && ::setrlimit(RLIMIT_FSIZE, &limit) == 0)
      work->vostDocument()->MakeProjectSelfContained(nullptr);
    ::_exit(3);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the copy was not cut short: " << status;
  const std::vector<std::string> left = hiddenCopies();
  ASSERT_EQ(left.size(), 1u) << "the killed copy left no temporary beside the link";
  ASSERT_TRUE(fs::is_symlink(link));

  // Fresh, it may be a copy still being made: kept. Stale, it goes.
  const std::string leftover = package + "/" + left[0];
  MIDivirizDocument* opened = fController.openDocumentWithContentsOfFile(package, false);
  ASSERT_NE(opened, nullptr) << AlertText();
  fController.closeDocumentNow();
  EXPECT_TRUE(fs::exists(leftover));
  const timespec stale[2] = {{::time(nullptr) - 2 * kMIPackageLeftoverAgeSeconds, 0},
                             {::time(nullptr) - 2 * kMIPackageLeftoverAgeSeconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, leftover.c_str(), stale, AT_SYMLINK_NOFOLLOW), 0);
  fAlerts.fAlerts.clear();
  opened = fController.openDocumentWithContentsOfFile(package, false);
  ASSERT_NE(opened, nullptr) << AlertText();
  EXPECT_TRUE(fAlerts.fAlerts.empty()) << AlertText();
  EXPECT_TRUE(hiddenCopies().empty()) << "the open left " << left[0];
  ASSERT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::canonical(link), fs::canonical(sound));
  fController.closeDocumentNow();
}

}  // namespace
