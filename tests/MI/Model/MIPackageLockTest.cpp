// The package lock between processes (a child made with fork) and within one: shared by
// the holders of one process, released by the last of them or by the holder's death.

#include "Source/MI/Document/MIPackageLock.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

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
  // Asking makes no lock file.
  EXPECT_FALSE(std::filesystem::exists(folder.File(kMIPackageLockFile)));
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
  // The file stays: another process locks the same one.
  EXPECT_TRUE(std::filesystem::is_regular_file(folder.File(kMIPackageLockFile)));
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
