/*
 * Keeps a map from entry name to an open descriptor or a link's text, and answers lookups from it.
 * An update walks the package into a fresh map, moving over the descriptors of unchanged files,
 * then replaces the old map, which closes the rest. Nothing here locks the map, so calls from
 * several threads need outside ordering.
 */
#include "Source/MI/Document/MIHeldPackageFiles.h"

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// A quarter of the descriptors the process may have open.
size_t HeldFilesBudget() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return 1024;
  // A soft limit of 1024 gives 256 files; one below 4 gives none, though links are still recorded.
  return static_cast<size_t>(limit.rlim_cur / 4);
}

}  // namespace

void MIHeldPackageFiles::update(const PlatformPackageFolder& package) {
  // A folder removed lists nothing: what was held of it stays.
  struct stat folder {};
  // An open descriptor outlives its folder's removal; the link count of zero tells.
  if (::fstat(package.Descriptor(), &folder) != 0 || folder.st_nlink == 0)
    return;
  std::map<std::string, Held> now;
  size_t room = HeldFilesBudget();
  take(package, {}, 0, now, room);
  // What is no longer in the package is let go; what still is stays held by its descriptor.
  fHeld = std::move(now);
}

void MIHeldPackageFiles::take(const PlatformPackageFolder& package, const std::string& prefix, int depth,
                              std::map<std::string, Held>& now, size_t& room) {
  std::vector<std::string> folders;
  for (const std::string& name : package.List(prefix.empty() ? std::string() : prefix.substr(0, prefix.size() - 1))) {
    if (name.empty() || name[0] == '.')
      continue;
    const std::string key = prefix + name;
    struct stat info {};
    if (!package.Stat(key, &info))
      continue;
    if (S_ISLNK(info.st_mode)) {
      Held held;
      held.isLink = true;
      held.target = package.ReadLink(key);
      if (!held.target.empty())
        now[key] = std::move(held);
      continue;
    }
    if (S_ISDIR(info.st_mode)) {
      // The package itself is depth 0, so with a limit of 4 folders at depths 0 to 3 are listed.
      if (depth + 1 < kMIHeldPackageDepth)
        folders.push_back(key);
      continue;
    }
    if (!S_ISREG(info.st_mode) || room == 0)
      continue;
    // The same file under the same name keeps its descriptor.
    if (const auto earlier = fHeld.find(key); earlier != fHeld.end() && earlier->second.fd &&
                                               earlier->second.device == info.st_dev &&
                                               earlier->second.inode == info.st_ino) {
      // The open descriptor keeps its inode number from being reused, so matching numbers mean the
      // same file.
      --room;
      now[key] = std::move(earlier->second);
      continue;
    }
    PlatformFileDescriptor fd = package.HoldFile(key);
    struct stat held {};
    // Identity comes from the descriptor, since the name may have changed hands after the first
    // stat.
    if (!fd || ::fstat(fd.Get(), &held) != 0)
      continue;
    --room;
    Held entry;
    entry.fd = std::move(fd);
    entry.device = held.st_dev;
    entry.inode = held.st_ino;
    now[key] = std::move(entry);
  }
  // Subfolders come last, so this level's files get the remaining room first.
  for (const std::string& folder : folders)
    take(package, folder + "/", depth + 1, now, room);
}

std::vector<MIHeldPackageEntry> MIHeldPackageFiles::entries() const {
  std::vector<MIHeldPackageEntry> list;
  for (const auto& [name, held] : fHeld) {
    MIHeldPackageEntry entry;
    entry.name = name;
    entry.isLink = held.isLink;
    entry.linkTarget = held.target;
    if (held.fd)
      entry.readablePath = PlatformDescriptorPath(held.fd.Get());
    list.push_back(std::move(entry));
  }
  return list;
}

// The path is good only while the entry stays held: a later update or clear may close its
// descriptor.
std::string MIHeldPackageFiles::readablePath(const std::string& name) const {
  const auto found = fHeld.find(name);
  if (found == fHeld.end() || !found->second.fd)
    return {};
  return PlatformDescriptorPath(found->second.fd.Get());
}
