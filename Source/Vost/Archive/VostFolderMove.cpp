/*
 * Keeps file paths and symbolic links of a package folder usable after the folder has moved. Paths
 * inside the package are stored relative to it, and on opening are turned back into full paths,
 * with former package folders tried for absolute paths that lie elsewhere. Links with absolute
 * targets are rewritten as relative ones, so they no longer depend on where the package lies.
 * VostPathInsideFolder compares text only, while VostResolvePathInPackage decides what counts as
 * inside the package. Functions returning a string use empty, or the unchanged path, to say that
 * nothing applied.
 */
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
  // A lone "/" is kept, so the root does not turn into an empty path; "/a//" becomes "/a".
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
  // The text must be longer than the tail, so a name that is nothing but the extension does not
  // count as a package.
  return text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::vector<std::string> ComponentsOfPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    // With no slash left, find gives npos; the min turns it into the path's size, so that end + 1
    // ends the loop instead of wrapping to 0. Empty parts are skipped: "/a//b/" gives "a" and "b".
    const size_t end = std::min(path.find('/', start), path.size());
    if (end > start)
      parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

bool VostHasDotComponentAfter(const std::string& path, size_t from) {
  // The start is clamped because substr throws when it lies past the end. Whole components are
  // compared, so a name such as "..x" is accepted.
  for (const std::string& part : ComponentsOfPath(path.substr(std::min(from, path.size()))))
    if (part == "." || part == "..")
      return true;
  return false;
}

// Returns the part of path below folder, or empty. With folder "/p/Doc.ZOK/", the path
// "/p/Doc.ZOK/img/a.png" gives "img/a.png". The disk is not consulted, so folders that no longer
// exist work too.
std::string VostPathInsideFolder(const std::string& path, const std::string& folder) {
  const std::string base = WithoutTrailingSlashesOfFolder(folder);
  if (base.empty() || path.size() <= base.size() + 1 || path.compare(0, base.size(), base) != 0)
    return {};
  // The prefix must end at a component boundary: "/p/Doc.ZOK2/a" begins with "/p/Doc.ZOK" but is
  // not inside it.
  if (base != "/" && path[base.size()] != '/')
    return {};
  size_t from = base == "/" ? 1 : base.size() + 1;
  while (from < path.size() && path[from] == '/')
    ++from;
  // A ".." in the remainder could climb back out of the folder, which a comparison of text would
  // not notice.
  if (VostHasDotComponentAfter(path, from))
    return {};
  return path.substr(from);
}

bool VostIsPackageFolderName(const std::string& name) {
  return EndsWithText(name, ".ZOK") || EndsWithText(name, ".diviriz");
}

std::string VostStoredPathInPackage(const std::string& path, const std::string& folder) {
  if (path.empty() || folder.empty() || path.front() != '/')
    return path;
  // The name itself lies in the package (the file may be a link leading anywhere).
  const PlatformFolderPath resolved = VostResolvePathInPackage(path, folder);
  return resolved.inside.empty() ? path : resolved.inside;
}

std::string VostOpenedPathInPackage(const std::string& stored, const std::string& folder,
                                    const std::vector<std::string>& oldFolders) {
  const std::string base = WithoutTrailingSlashesOfFolder(folder);
  if (stored.empty() || base.empty())
    return stored;
  const PlatformFolderPath resolved = VostResolvePathInPackage(stored, base);
  // Relative paths, and absolute ones already inside the package, are settled here; only absolute
  // paths from elsewhere go on to the old folders.
  if (stored.front() != '/' || !resolved.inside.empty())
    return resolved.path;
  for (const std::string& old : oldFolders) {
    const std::string below = VostPathInsideFolder(stored, old);
    if (below.empty())
      continue;
    const PlatformFolderPath mine = VostResolvePathInPackage(below, base);
    struct stat st {};
    // The old folder is replaced only if the entry exists in the package now; otherwise the next
    // one is tried, and finally the stored path is kept. With lstat, a link counts as present even
    // when its target is missing.
    if (!mine.inside.empty() && ::lstat(mine.path.c_str(), &st) == 0)
      return mine.path;
  }
  return stored;
}

// Gives the package folder that directly holds the link, if it is not the current one:
// "/old/Doc.ZOK/link" gives "/old/Doc.ZOK". A link deeper down, as in "/old/Doc.ZOK/sub/link",
// gives empty because "sub" is not a package name.
std::string VostOldPackageFolderOfLink(const std::string& storedLink, const std::string& folder) {
  if (storedLink.empty() || storedLink.front() != '/' || VostHasDotComponentAfter(storedLink, 0))
    return {};
  if (!folder.empty() && !VostResolvePathInPackage(storedLink, folder).inside.empty())
    return {};
  const size_t slash = storedLink.find_last_of('/');
  if (slash == 0 || slash == std::string::npos)
    return {};
  const std::string parent = WithoutTrailingSlashesOfFolder(storedLink.substr(0, slash));
  const size_t nameStart = parent.find_last_of('/');
  if (nameStart == std::string::npos || !VostIsPackageFolderName(parent.substr(nameStart + 1)))
    return {};
  return parent;
}

bool VostRelinkInsidePackage(const std::string& link, const std::string& folder,
                             const std::vector<std::string>& oldFolders) {
  struct stat st {};
  if (folder.empty() || link.empty() || link.front() != '/' || ::lstat(link.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
    return false;
  char target[PATH_MAX];
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
  // readlink adds no terminating zero and cuts off silently, so a completely filled buffer may
  // hold only part of the target and is refused.
  if (length <= 0 || static_cast<size_t>(length) >= sizeof target)
    return false;
  const std::string old(target, static_cast<size_t>(length));
  // A relative target does not name the package's place, so it is left as it is.
  if (old.front() != '/')
    return false;
  // The link itself is the package's.
  const PlatformFolderPath linkPlace = VostResolvePathInPackage(link, folder);
  if (linkPlace.inside.empty())
    return false;
  // What it leads to is a file of this package: named through the package, or below the
  // package's old place.
  PlatformFolderPath file = VostResolvePathInPackage(old, folder);
  for (size_t i = 0; file.inside.empty() && i < oldFolders.size(); ++i)
    if (const std::string below = VostPathInsideFolder(old, oldFolders[i]); !below.empty())
      file = VostResolvePathInPackage(below, folder);
  if (file.inside.empty() || !file.targetInside || ::stat(file.resolved.c_str(), &st) != 0)
    return false;
  const std::string resolvedFolder = ResolvedFolderOf(folder);
  // Both sides are fully resolved, so a folder reached through a link still matches as a prefix.
  const std::string inside = PlatformResolvedPathBelow(file.resolved, resolvedFolder);
  // The file with every link resolved: the new link leads to it through no link, so never
  // back to itself.
  if (inside.empty() || inside == linkPlace.inside)
    return false;
  std::string relative = inside;
  // One "../" for each folder between the link and the package: a link at "a/b/link" has three
  // components, so "img/x.png" becomes "../../img/x.png".
  for (size_t depth = ComponentsOfPath(linkPlace.inside).size(); depth > 1; --depth)
    relative = "../" + relative;
  // Made beside the link, in its folder as resolved, under a name nothing holds, then
  // renamed over it: the link is never missing.
  const std::string placed = resolvedFolder + "/" + linkPlace.inside;
  const std::string temporary = placed + ".relinking";
  // symlink does not overwrite, so if the temporary name is taken the call fails and the old link
  // stays.
  if (::symlink(relative.c_str(), temporary.c_str()) != 0)
    return false;
  if (::rename(temporary.c_str(), placed.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}
