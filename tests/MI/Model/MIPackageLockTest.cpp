// The package lock between processes (a child made with fork) and within one: shared by
// the holders of one process, released by the last of them or by the holder's death.

#include "Source/MI/Document/MIPackageLock.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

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
  // The folder itself is locked: nothing is made in the package.
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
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

}  // namespace
