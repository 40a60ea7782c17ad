// Whose files a package's are, with real documents and real second processes: a package is
// edited by one process at a time whatever stands in it and whichever road leads to it, is
// not opened at all when it cannot be locked, and what copies and new documents killed part
// way left beside it is removed by the next save, open or copy (only that).

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "MIDocumentTestSupport.h"
#include "MIOtherProcessLock.h"
#include "Source/MI/Document/MIPackage.h"
#include "Source/MI/Document/MIPackageLock.h"
#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "support/MIFaultyFileOps.h"

using namespace mi_test;

namespace {

namespace fs = std::filesystem;

int RefuseEveryLock(int, int) {
  errno = ENOLCK;
  return -1;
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

}  // namespace
