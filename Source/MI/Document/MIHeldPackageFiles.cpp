#include "Source/MI/Document/MIHeldPackageFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace {

// A quarter of the descriptors the process may have open.
size_t HeldFilesBudget() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return 1024;
  return static_cast<size_t>(limit.rlim_cur / 4);
}

std::string LinkTextAt(int folderFd, const char* name, size_t size) {
  std::string text(size > 0 && size < PATH_MAX ? size + 1 : PATH_MAX, '\0');
  const ssize_t length = ::readlinkat(folderFd, name, text.data(), text.size());
  if (length <= 0 || static_cast<size_t>(length) >= text.size())
    return {};
  text.resize(static_cast<size_t>(length));
  return text;
}

}  // namespace

MIHeldPackageFiles::~MIHeldPackageFiles() { clear(); }

void MIHeldPackageFiles::clear() {
  for (auto& [name, held] : fHeld)
    if (held.fd >= 0)
      ::close(held.fd);
  fHeld.clear();
}

void MIHeldPackageFiles::update(const std::string& folder) {
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0)
    return;
  std::map<std::string, Held> now;
  size_t room = HeldFilesBudget();
  take(folderFd, {}, 0, now, room);
  ::close(folderFd);
  // What is no longer in the package is let go; what still is stays held by its descriptor.
  for (auto& [name, held] : fHeld)
    if (held.fd >= 0)
      ::close(held.fd);
  fHeld = std::move(now);
}

void MIHeldPackageFiles::take(int folderFd, const std::string& prefix, int depth, std::map<std::string, Held>& now,
                              size_t& room) {
  const int listFd = ::dup(folderFd);
  if (listFd < 0)
    return;
  DIR* dir = ::fdopendir(listFd);
  if (dir == nullptr) {
    ::close(listFd);
    return;
  }
  std::vector<std::string> folders;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.')
      continue;
    struct stat info {};
    if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    const std::string key = prefix + name;
    if (S_ISLNK(info.st_mode)) {
      Held held;
      held.isLink = true;
      held.target = LinkTextAt(folderFd, name.c_str(), static_cast<size_t>(info.st_size));
      if (!held.target.empty())
        now[key] = std::move(held);
      continue;
    }
    if (S_ISDIR(info.st_mode)) {
      if (depth + 1 < kMIHeldPackageDepth)
        folders.push_back(name);
      continue;
    }
    if (!S_ISREG(info.st_mode))
      continue;
    // The same file under the same name keeps its descriptor.
    if (const auto earlier = fHeld.find(key); earlier != fHeld.end() && earlier->second.fd >= 0 &&
                                               earlier->second.device == info.st_dev &&
                                               earlier->second.inode == info.st_ino) {
      if (room == 0)
        continue;
      --room;
      now[key] = earlier->second;
      earlier->second.fd = -1;
      continue;
    }
    if (room == 0)
      continue;
    const int fd = ::openat(folderFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
      continue;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      ::close(fd);
      continue;
    }
    --room;
    Held held;
    held.fd = fd;
    held.device = opened.st_dev;
    held.inode = opened.st_ino;
    now[key] = std::move(held);
  }
  ::closedir(dir);
  for (const std::string& name : folders) {
    const int subFd = ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (subFd < 0)
      continue;
    take(subFd, prefix + name + "/", depth + 1, now, room);
    ::close(subFd);
  }
}

std::vector<MIHeldPackageEntry> MIHeldPackageFiles::entries() const {
  std::vector<MIHeldPackageEntry> list;
  for (const auto& [name, held] : fHeld) {
    MIHeldPackageEntry entry;
    entry.name = name;
    entry.isLink = held.isLink;
    entry.linkTarget = held.target;
    if (held.fd >= 0)
      entry.readablePath = "/proc/self/fd/" + std::to_string(held.fd);
    list.push_back(std::move(entry));
  }
  return list;
}

std::string MIHeldPackageFiles::readablePath(const std::string& name) const {
  const auto found = fHeld.find(name);
  if (found == fHeld.end() || found->second.fd < 0)
    return {};
  return "/proc/self/fd/" + std::to_string(found->second.fd);
}
