#pragma once
// Other processes that take a package's lock as an open document does: one that keeps it
// until it is killed, and one that only says what it found.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "Source/MI/Document/MIPackageLock.h"

class MIOtherProcesses {
public:
  MIOtherProcesses() = default;
  MIOtherProcesses(const MIOtherProcesses&) = delete;
  MIOtherProcesses& operator=(const MIOtherProcesses&) = delete;
  ~MIOtherProcesses() {
    for (const pid_t child : fChildren) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
  }

  // Starts a process that takes the package's lock and keeps it until it is killed. False
  // when it did not get the lock.
  bool Hold(const std::string& package) {
    int ready[2];
    if (::pipe(ready) != 0)
      return false;
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(ready[0]);
      MIPackageLockResult result = MIPackageLockResult::kUnavailable;
      const std::unique_ptr<MIPackageLock> lock = MIPackageLock::acquire(package, &result);
      const char answer = result == MIPackageLockResult::kLocked ? 'y' : 'n';
      (void)!::write(ready[1], &answer, 1);
      for (;;)
        ::pause();
    }
    ::close(ready[1]);
    if (child < 0)
      return false;
    fChildren.push_back(child);
    char answer = 0;
    const bool read = ::read(ready[0], &answer, 1) == 1;
    ::close(ready[0]);
    return read && answer == 'y';
  }

  // Kills the last process Hold started; false when there is none.
  bool KillTheLast() {
    if (fChildren.empty())
      return false;
    ::kill(fChildren.back(), SIGKILL);
    ::waitpid(fChildren.back(), nullptr, 0);
    fChildren.pop_back();
    return true;
  }

  // What another process finds when it tries to take the package's lock now.
  static MIPackageLockResult WhatAnotherFinds(const std::string& package) {
    const pid_t child = ::fork();
    if (child == 0) {
      MIPackageLockResult result = MIPackageLockResult::kUnavailable;
      MIPackageLock::acquire(package, &result);
      ::_exit(static_cast<int>(result));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? static_cast<MIPackageLockResult>(WEXITSTATUS(status))
                             : MIPackageLockResult::kUnavailable;
  }

private:
  std::vector<pid_t> fChildren;
};
