#include "App/ProcessThreads.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>

// Reads /proc/self/task with the system's calls only: this also runs at exit, after the
// streams of the standard library may have gone.
int ThreadsNamed(std::initializer_list<std::string_view> names) {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return 0;
  int count = 0;
  while (dirent* task = readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    const std::string path = std::string("/proc/self/task/") + task->d_name + "/comm";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;  // the thread has just gone
    char comm[32] = {};
    ssize_t length = read(fd, comm, sizeof comm - 1);
    close(fd);
    if (length > 0 && comm[length - 1] == '\n') --length;
    if (length >= 0 && std::ranges::find(names, std::string_view(comm, size_t(length))) != names.end())
      ++count;
  }
  closedir(tasks);
  return count;
}
