#include "Source/Vost/Archive/VostFolderMove.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace {

std::string WithoutTrailingSlashesOfFolder(std::string path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

std::string ResolvedFolderOf(const std::string& path) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr)
    return {};
  return buffer;
}

bool EndsWithText(const std::string& text, const std::string& tail) {
  return text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::vector<std::string> ComponentsOfPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    if (end > start)
      parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool SameFolderOnDisk(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

std::string VostPathInsideFolder(const std::string& path, const std::string& folder) {
  const std::string base = WithoutTrailingSlashesOfFolder(folder);
  if (base.empty() || path.size() <= base.size() + 1 || path.compare(0, base.size(), base) != 0)
    return {};
  if (base != "/" && path[base.size()] != '/')
    return {};
  size_t from = base == "/" ? 1 : base.size() + 1;
  while (from < path.size() && path[from] == '/')
    ++from;
  return path.substr(from);
}

bool VostIsPackageFolderName(const std::string& name) {
  return EndsWithText(name, ".ZOK") || EndsWithText(name, ".diviriz");
}

std::string VostStoredPathInPackage(const std::string& path, const std::string& folder) {
  if (path.empty() || folder.empty() || path.front() != '/')
    return path;
  if (std::string inside = VostPathInsideFolder(path, folder); !inside.empty())
    return inside;
  const std::string resolvedFolder = ResolvedFolderOf(folder);
  if (resolvedFolder.empty())
    return path;
  if (std::string inside = VostPathInsideFolder(path, resolvedFolder); !inside.empty())
    return inside;
  // The path may name the folder through a link of its own chain: its folder, resolved,
  // is then the package or lies in it (the file itself may be a link leading anywhere).
  const size_t slash = path.find_last_of('/');
  const std::string parent = ResolvedFolderOf(slash == 0 ? "/" : path.substr(0, slash));
  if (parent.empty())
    return path;
  const std::string name = path.substr(slash + 1);
  if (parent == resolvedFolder)
    return name;
  if (std::string inside = VostPathInsideFolder(parent, resolvedFolder); !inside.empty())
    return inside + "/" + name;
  return path;
}

std::string VostOpenedPathInPackage(const std::string& stored, const std::string& folder) {
  const std::string base = WithoutTrailingSlashesOfFolder(folder);
  if (stored.empty() || base.empty())
    return stored;
  if (stored.front() != '/')
    return base + "/" + stored;
  if (!VostPathInsideFolder(stored, base).empty())
    return stored;
  const std::vector<std::string> parts = ComponentsOfPath(stored);
  // The innermost package of the chain; the file's own name is not a folder of it.
  size_t package = parts.size();
  for (size_t i = parts.empty() ? 0 : parts.size() - 1; i-- > 0;)
    if (VostIsPackageFolderName(parts[i])) {
      package = i;
      break;
    }
  if (package >= parts.size())
    return stored;
  std::string packagePath, remainder;
  for (size_t i = 0; i <= package; ++i)
    packagePath += "/" + parts[i];
  for (size_t i = package + 1; i < parts.size(); ++i)
    remainder += (remainder.empty() ? "" : "/") + parts[i];
  // The same folder under another name of its chain names this package's own file.
  if (SameFolderOnDisk(packagePath, base))
    return stored;
  const std::string mine = base + "/" + remainder;
  struct stat st {};
  return ::lstat(mine.c_str(), &st) == 0 ? mine : stored;
}

bool VostRelinkInsidePackage(const std::string& link, const std::string& folder) {
  struct stat st {};
  if (folder.empty() || ::lstat(link.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
    return false;
  char target[PATH_MAX];
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof target)
    return false;
  const std::string old(target, static_cast<size_t>(length));
  if (old.front() != '/')
    return false;
  const std::string opened = VostOpenedPathInPackage(old, folder);
  const std::string inside = VostStoredPathInPackage(opened, folder);
  if (inside.empty() || inside.front() == '/')
    return false;
  // The link and its target both lie in the package: the relative path starts from the
  // link's own folder.
  const std::string linkInside = VostStoredPathInPackage(link, folder);
  if (linkInside.empty() || linkInside.front() == '/')
    return false;
  std::string relative = inside;
  for (size_t depth = ComponentsOfPath(linkInside).size(); depth > 1; --depth)
    relative = "../" + relative;
  // Made beside the link under a name nothing holds, then renamed over it: the link is
  // never missing.
  const std::string temporary = link + ".relinking";
  if (::symlink(relative.c_str(), temporary.c_str()) != 0)
    return false;
  if (::rename(temporary.c_str(), link.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}
