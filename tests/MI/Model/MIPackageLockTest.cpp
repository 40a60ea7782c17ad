// The package lock between processes (a child made with fork) and within one: shared by
// the holders of one process, released by the last of them or by the holder's death.

#include "Source/MI/Document/MIPackageLock.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Source/MI/Document/MIPackage.h"
#include "support/TestFolder.h"

namespace {

// What a child process finds when it tries to take the lock.
MIPackageLockResult WhatAChildFinds(const std::string& folder) {
  const pid_t child = ::fork();
  if (child == 0) {
    MIPackageLockResult result = MIPackageLockResult::kUnavailable;
    MIPackageLock::acquire(folder, &result);
    ::_exit(static_cast<int>(result));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? static_cast<MIPackageLockResult>(WEXITSTATUS(status)) : MIPackageLockResult::kUnavailable;
}

TEST(MIPackageLockTest, HoldersOfOneProcessShareTheLockAndTheLastLetsGo) {
  TestFolder folder("package-lock");
  EXPECT_FALSE(MIPackageLock::isHeld(folder.Path()));
  MIPackageLockResult first = MIPackageLockResult::kUnavailable, second = MIPackageLockResult::kUnavailable;
  auto one = MIPackageLock::acquire(folder.Path(), &first);
  auto two = MIPackageLock::acquire(folder.Path(), &second);
  ASSERT_EQ(first, MIPackageLockResult::kLocked);
  ASSERT_EQ(second, MIPackageLockResult::kLocked);
  EXPECT_TRUE(MIPackageLock::isHeld(folder.Path()));
  EXPECT_EQ(WhatAChildFinds(folder.Path()), MIPackageLockResult::kHeldElsewhere);
  one.reset();
  EXPECT_EQ(WhatAChildFinds(folder.Path()), MIPackageLockResult::kHeldElsewhere);
  two.reset();
  EXPECT_FALSE(MIPackageLock::isHeld(folder.Path()));
  EXPECT_EQ(WhatAChildFinds(folder.Path()), MIPackageLockResult::kLocked);
  // The folder itself is locked, and the lock file is made for processes that can lock only
  // it: nothing else is made in the package.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{kMIPackageLockFile});
}

// Whatever stands at ".lock" in a package (a folder, a link, a file nobody may read or write,
// as another account or an earlier version may leave it), the package is locked and a second
// process is refused.
TEST(MIPackageLockTest, NoEntryInThePackageKeepsTheLockFromBeingTaken) {
  const struct {
    const char* what;
    void (*make)(const std::string& lock);
  } cases[] = {
      {"a folder", [](const std::string& lock) { std::filesystem::create_directory(lock); }},
      {"a link to a file", [](const std::string& lock) { std::filesystem::create_symlink("/etc/passwd", lock); }},
      {"a link to nowhere", [](const std::string& lock) { std::filesystem::create_symlink("gone", lock); }},
      {"a file of mode 0",
       [](const std::string& lock) {
         std::ofstream(lock) << "";
         ::chmod(lock.c_str(), 0);
       }},
  };
  for (const auto& c : cases) {
    TestFolder folder("package-lock-entry");
    c.make(folder.File(".lock"));
    MIPackageLockResult result = MIPackageLockResult::kUnavailable;
    const auto lock = MIPackageLock::acquire(folder.Path(), &result);
    EXPECT_EQ(result, MIPackageLockResult::kLocked) << c.what;
    EXPECT_NE(lock, nullptr) << c.what;
    EXPECT_EQ(WhatAChildFinds(folder.Path()), MIPackageLockResult::kHeldElsewhere) << c.what;
  }
}

int RefuseLocks(int, int) {
  errno = ENOLCK;
  return -1;
}

// A file system without locks: the lock is not had, the reason is told, and no share of a
// lock is recorded that a later holder would take for a real one.
TEST(MIPackageLockTest, AFileSystemWithoutLocksGivesNoLockAndSaysWhy) {
  TestFolder folder("package-lock-nolck");
  MIPackageLock::setLockCall(RefuseLocks);
  MIPackageLockResult result = MIPackageLockResult::kLocked;
  int error = 0;
  EXPECT_EQ(MIPackageLock::acquire(folder.Path(), &result, &error), nullptr);
  EXPECT_EQ(result, MIPackageLockResult::kUnavailable);
  EXPECT_EQ(error, ENOLCK);
  EXPECT_EQ(MIPackageLock::acquireUnshared(folder.Path()), nullptr);
  MIPackageLock::setLockCall(nullptr);
  const auto lock = MIPackageLock::acquire(folder.Path(), &result);
  EXPECT_EQ(result, MIPackageLockResult::kLocked);
  EXPECT_EQ(WhatAChildFinds(folder.Path()), MIPackageLockResult::kHeldElsewhere);

  result = MIPackageLockResult::kLocked;
  EXPECT_EQ(MIPackageLock::acquire(folder.File("missing.ZOK"), &result, &error), nullptr);
  EXPECT_EQ(result, MIPackageLockResult::kUnavailable);
  EXPECT_EQ(error, ENOENT);
}

// A package reached through a link is the package: one lock whichever road is taken.
TEST(MIPackageLockTest, ALinkToAPackageMeetsThePackagesOwnLock) {
  TestFolder folder("package-lock-link");
  const std::string package = folder.File("Song.ZOK");
  const std::string link = folder.File("Link.ZOK");
  std::filesystem::create_directory(package);
  std::filesystem::create_directory_symlink(package, link);
  MIPackageLockResult result = MIPackageLockResult::kUnavailable;
  {
    const auto lock = MIPackageLock::acquire(link, &result);
    ASSERT_EQ(result, MIPackageLockResult::kLocked);
    EXPECT_EQ(WhatAChildFinds(package), MIPackageLockResult::kHeldElsewhere);
    EXPECT_TRUE(MIPackageLock::isHeld(package));
  }
  const auto lock = MIPackageLock::acquire(package, &result);
  ASSERT_EQ(result, MIPackageLockResult::kLocked);
  EXPECT_EQ(WhatAChildFinds(link), MIPackageLockResult::kHeldElsewhere);
}

// The lock of a folder nobody holds, for removing what a dead process left: never granted
// while this process or another holds the folder.
TEST(MIPackageLockTest, AnUnsharedLockIsHadOnlyWhenNobodyHoldsTheFolder) {
  TestFolder folder("package-lock-unshared");
  MIPackageLockResult result = MIPackageLockResult::kUnavailable;
  {
    const auto held = MIPackageLock::acquire(folder.Path(), &result);
    ASSERT_EQ(result, MIPackageLockResult::kLocked);
    EXPECT_EQ(MIPackageLock::acquireUnshared(folder.Path()), nullptr);
  }
  const auto unshared = MIPackageLock::acquireUnshared(folder.Path());
  ASSERT_NE(unshared, nullptr);
  EXPECT_EQ(WhatAChildFinds(folder.Path()), MIPackageLockResult::kHeldElsewhere);
  EXPECT_EQ(MIPackageLock::acquireUnshared(folder.Path()), nullptr);
}

TEST(MIPackageLockTest, ALockHeldByAKilledProcessIsFreeAgain) {
  TestFolder folder("package-lock-killed");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    MIPackageLockResult result = MIPackageLockResult::kUnavailable;
    const auto lock = MIPackageLock::acquire(folder.Path(), &result);
    const char answer = result == MIPackageLockResult::kLocked ? 'y' : 'n';
    (void)!::write(ready[1], &answer, 1);
    for (;;)
      ::pause();
  }
  ::close(ready[1]);
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(answer, 'y');
  MIPackageLockResult result = MIPackageLockResult::kUnavailable;
  EXPECT_EQ(MIPackageLock::acquire(folder.Path(), &result), nullptr);
  EXPECT_EQ(result, MIPackageLockResult::kHeldElsewhere);
  EXPECT_TRUE(MIPackageLock::isHeld(folder.Path()));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  const auto lock = MIPackageLock::acquire(folder.Path(), &result);
  EXPECT_NE(lock, nullptr);
  EXPECT_EQ(result, MIPackageLockResult::kLocked);
}

// What a child process finds when it runs `check` (its exit status; -1 when it died).
template <class Check>
int WhatAChildAnswers(Check check) {
  const pid_t child = ::fork();
  if (child == 0)
    ::_exit(check());
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A network file system that refuses an exclusive lock on a folder opened for reading, with
// the reason it gives; plain files lock as usual.
std::atomic<int> gFolderLockRefusal{EBADF};
int RefuseFolderLocks(int fd, int operation) {
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    errno = gFolderLockRefusal.load();
    return -1;
  }
  return ::flock(fd, operation);
}

struct LockCallReset {
  ~LockCallReset() { MIPackageLock::setLockCall(nullptr); }
};

// Where the folder cannot be locked, the lock file inside it holds the package: against a
// second process on the same file system, against one that can lock folders, in isHeld and in
// acquireUnshared; a lock file left from before blocks nobody, and the last holder lets go.
TEST(MIPackageLockTest, WhereTheFolderCannotBeLockedItsLockFileHoldsThePackageBetweenProcesses) {
  const LockCallReset reset;
  for (const int refusal : {EBADF, ENOLCK, EOPNOTSUPP, EINVAL}) {
    for (const bool leftFromBefore : {false, true}) {
      const std::string what = std::string(std::strerror(refusal)) + (leftFromBefore ? ", lock file left" : "");
      TestFolder folder("package-lock-file");
      const std::string lockFile = folder.File(kMIPackageLockFile);
      if (leftFromBefore)
        std::ofstream(lockFile) << "12345";
      gFolderLockRefusal = refusal;
      MIPackageLock::setLockCall(RefuseFolderLocks);
      MIPackageLockResult result = MIPackageLockResult::kUnavailable;
      int error = -1;
      auto lock = MIPackageLock::acquire(folder.Path(), &result, &error);
      ASSERT_EQ(result, MIPackageLockResult::kLocked) << what;
      ASSERT_NE(lock, nullptr) << what;
      EXPECT_EQ(error, 0) << what;
      EXPECT_TRUE(std::filesystem::is_regular_file(lockFile)) << what;
      EXPECT_TRUE(MIPackageLock::isHeld(folder.Path())) << what;
      EXPECT_EQ(MIPackageLock::acquireUnshared(folder.Path()), nullptr) << what;
      EXPECT_EQ(WhatAChildFinds(folder.Path()), MIPackageLockResult::kHeldElsewhere) << what;
      EXPECT_EQ(WhatAChildAnswers([&] { return MIPackageLock::isHeld(folder.Path()) ? 1 : 0; }), 1) << what;
      EXPECT_EQ(WhatAChildAnswers([&] { return MIPackageLock::acquireUnshared(folder.Path()) == nullptr ? 1 : 0; }), 1)
          << what;
      // A process whose file system locks folders finds the package held too.
      EXPECT_EQ(WhatAChildAnswers([&] {
                  MIPackageLock::setLockCall(nullptr);
                  MIPackageLockResult found = MIPackageLockResult::kUnavailable;
                  MIPackageLock::acquire(folder.Path(), &found);
                  return static_cast<int>(found);
                }),
                static_cast<int>(MIPackageLockResult::kHeldElsewhere))
          << what;
      lock.reset();
      EXPECT_FALSE(MIPackageLock::isHeld(folder.Path())) << what;
      EXPECT_EQ(WhatAChildFinds(folder.Path()), MIPackageLockResult::kLocked) << what;
      EXPECT_EQ(WhatAChildAnswers([&] { return MIPackageLock::acquireUnshared(folder.Path()) != nullptr ? 1 : 0; }), 1)
          << what;
      MIPackageLock::setLockCall(nullptr);
    }
  }
}

// And the other way round: a process that locked the folder itself is found by one that can
// lock only the lock file (another machine on a share), whether that file was there before
// or not; once let go, that process takes the package.
TEST(MIPackageLockTest, AHolderOfTheFolderLockAlsoHoldsTheLockFile) {
  const LockCallReset reset;
  for (const bool leftFromBefore : {true, false}) {
    SCOPED_TRACE(leftFromBefore ? "lock file there before" : "no lock file before");
    TestFolder folder("package-lock-both");
    if (leftFromBefore)
      std::ofstream(folder.File(kMIPackageLockFile)) << "";
    MIPackageLockResult result = MIPackageLockResult::kUnavailable;
    auto lock = MIPackageLock::acquire(folder.Path(), &result);
    ASSERT_EQ(result, MIPackageLockResult::kLocked);
    gFolderLockRefusal = ENOLCK;
    MIPackageLock::setLockCall(RefuseFolderLocks);
    EXPECT_EQ(WhatAChildFinds(folder.Path()), MIPackageLockResult::kHeldElsewhere)
        << "a process that can lock only the lock file took a package held by its folder";
    EXPECT_EQ(WhatAChildAnswers([&] { return MIPackageLock::isHeld(folder.Path()) ? 1 : 0; }), 1);
    MIPackageLock::setLockCall(nullptr);
    lock.reset();
    MIPackageLock::setLockCall(RefuseFolderLocks);
    EXPECT_EQ(WhatAChildFinds(folder.Path()), MIPackageLockResult::kLocked);
    MIPackageLock::setLockCall(nullptr);
  }
}

// Where neither the folder nor a lock file can be locked, nothing is left in the package.
TEST(MIPackageLockTest, WhenNeitherLockCanBeHadThePackageIsLeftAsItWas) {
  const LockCallReset reset;
  TestFolder folder("package-lock-neither");
  MIPackageLock::setLockCall(RefuseLocks);
  MIPackageLockResult result = MIPackageLockResult::kLocked;
  int error = 0;
  EXPECT_EQ(MIPackageLock::acquire(folder.Path(), &result, &error), nullptr);
  EXPECT_EQ(result, MIPackageLockResult::kUnavailable);
  EXPECT_EQ(error, ENOLCK);
  EXPECT_FALSE(MIPackageLock::isHeld(folder.Path()));
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

// The lock follows its folder: renamed, it is found under the new name and not at the old path
// where another folder now stands; removed, it is found nowhere. Either way the lock is taken.
TEST(MIPackageLockTest, TheHeldFolderIsFoundUnderItsNewNameAndNeverInAnotherFolder) {
  const LockCallReset reset;
  for (const bool throughLockFile : {false, true}) {
    TestFolder folder("package-lock-moved");
    const std::string song = folder.File("Song.ZOK");
    const std::string renamed = folder.File("Song v1.ZOK");
    std::filesystem::create_directory(song);
    gFolderLockRefusal = EBADF;
    MIPackageLock::setLockCall(throughLockFile ? RefuseFolderLocks : nullptr);
    MIPackageLockResult result = MIPackageLockResult::kUnavailable;
    const auto lock = MIPackageLock::acquire(song + "/", &result);
    ASSERT_EQ(result, MIPackageLockResult::kLocked) << throughLockFile;
    EXPECT_TRUE(lock->holds(song)) << throughLockFile;
    EXPECT_EQ(lock->currentPath(), song) << throughLockFile;

    std::filesystem::rename(song, renamed);
    std::filesystem::create_directory(song);
    EXPECT_FALSE(lock->holds(song)) << throughLockFile;
    EXPECT_TRUE(lock->holds(renamed)) << throughLockFile;
    EXPECT_EQ(lock->currentPath(), renamed) << throughLockFile;
    struct stat info {};
    ASSERT_EQ(::stat(renamed.c_str(), &info), 0);
    EXPECT_EQ(lock->key(), (MIPackageLock::Key{static_cast<unsigned long long>(info.st_dev),
                                               static_cast<unsigned long long>(info.st_ino)}));

    std::filesystem::remove_all(renamed);
    EXPECT_FALSE(lock->holds(renamed)) << throughLockFile;
    EXPECT_EQ(lock->currentPath(), "") << throughLockFile;
    MIPackageLock::setLockCall(nullptr);
  }
}

// The folder a path's lock is taken on, whatever road the path takes to it; nothing for a path
// that leads to no folder.
TEST(MIPackageLockTest, APathLeadsToTheFolderItsLockIsTakenOn) {
  TestFolder folder("package-lock-path");
  const std::string song = folder.File("Song.ZOK");
  std::filesystem::create_directories(song + "/inner");
  std::filesystem::create_directory_symlink(song, folder.File("Link.ZOK"));
  std::filesystem::create_symlink("Loop.ZOK", folder.File("Loop.ZOK"));
  std::ofstream(folder.File("file.ZOK")) << "not a folder";
  const struct {
    std::string path;
    std::string folder;
    int error;
  } cases[] = {
      {song, song, 0},
      {song + "///", song, 0},
      {song + "/inner/..", song, 0},
      {song + "/./inner/../", song, 0},
      {folder.File("Link.ZOK"), song, 0},
      {folder.File("Link.ZOK/inner/.."), song, 0},
      {folder.File("file.ZOK"), "", ENOTDIR},
      {folder.File("file.ZOK/"), "", ENOTDIR},
      {folder.File("missing.ZOK"), "", ENOENT},
      {folder.File("Loop.ZOK"), "", ELOOP},
      {"", "", ENOENT},
      {song + std::string(1, '\0') + "x", "", EINVAL},
      {song + "/" + std::string(PATH_MAX, 'a'), "", ENAMETOOLONG},
  };
  for (const auto& c : cases) {
    int error = -1;
    EXPECT_EQ(MIPackageLock::folderToLock(c.path, &error), c.folder) << c.path.substr(0, 120);
    EXPECT_EQ(error, c.error) << c.path.substr(0, 120);
  }
}

}  // namespace
