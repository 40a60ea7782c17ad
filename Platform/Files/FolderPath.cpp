#include "Platform/Files/FolderPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <deque>
#include <filesystem>
#include <system_error>

namespace {

// The same bound the system puts on the links of one resolution.
constexpr int kMaxLinksFollowed = 40;

void PushComponentsInFront(std::deque<std::string>& pending, const std::string& path) {
  std::deque<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos)
      end = path.size();
    if (end > start)
      parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  pending.insert(pending.begin(), parts.begin(), parts.end());
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

}  // namespace

std::string PlatformResolvedPathFollowingLinks(const std::string& path, bool followLast, bool* looped) {
  if (looped != nullptr)
    *looped = false;
  if (path.empty() || path.front() != '/')
    return {};
  std::deque<std::string> pending;
  PushComponentsInFront(pending, path);
  // The resolved part so far, without its leading "/" ("" is the root).
  std::string done;
  int links = 0;
  while (!pending.empty()) {
    const std::string part = pending.front();
    pending.pop_front();
    if (part == ".")
      continue;
    if (part == "..") {
      const size_t slash = done.rfind('/');
      done.erase(slash == std::string::npos ? 0 : slash);
      continue;
    }
    const std::string candidate = done + "/" + part;
    struct stat st {};
    const bool isLink = ::lstat(candidate.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    if (isLink && (followLast || !pending.empty())) {
      if (++links > kMaxLinksFollowed) {
        if (looped != nullptr)
          *looped = true;
        return {};
      }
      char target[PATH_MAX];
      const ssize_t length = ::readlink(candidate.c_str(), target, sizeof target);
      if (length > 0 && static_cast<size_t>(length) < sizeof target) {
        const std::string text(target, static_cast<size_t>(length));
        PushComponentsInFront(pending, text);
        if (text.front() == '/')
          done.clear();
        continue;
      }
      // A link that cannot be read is a name like any other.
    }
    // What does not exist holds no link: the rest goes on by name.
    done = candidate;
  }
  return done.empty() ? "/" : done;
}

std::string PlatformResolvedPathBelow(const std::string& path, const std::string& folder) {
  if (folder.empty() || path.size() <= folder.size())
    return {};
  if (folder == "/")
    return path.substr(1);
  if (path.compare(0, folder.size(), folder) != 0 || path[folder.size()] != '/')
    return {};
  return path.substr(folder.size() + 1);
}

PlatformFolderPath PlatformResolvePathInFolder(const std::string& stored, const std::string& folder) {
  PlatformFolderPath result;
  result.path = stored;
  std::string base = WithoutTrailingSlashes(folder);
  if (stored.empty() || base.empty())
    return result;
  if (base.front() != '/') {
    std::error_code error;
    base = std::filesystem::absolute(base, error).string();
    if (error)
      return result;
  }
  const std::string resolvedBase = PlatformResolvedPathFollowingLinks(base, true);
  if (resolvedBase.empty())
    return result;
  const bool absolute = stored.front() == '/';
  // A relative path starts from the folder as the system finds it: its ".." is the resolved
  // folder's parent, whatever name the folder was given by.
  const std::string joined = absolute ? stored : resolvedBase + "/" + stored;
  const std::string name = PlatformResolvedPathFollowingLinks(joined, false);
  bool looped = false;
  result.resolved = PlatformResolvedPathFollowingLinks(joined, true, &looped);
  result.inside = PlatformResolvedPathBelow(name, resolvedBase);
  result.targetInside = !looped && !PlatformResolvedPathBelow(result.resolved, resolvedBase).empty();
  if (!result.inside.empty())
    result.path = absolute ? stored : base + "/" + result.inside;
  else if (!absolute)
    result.path = name.empty() ? base + "/" + stored : name;
  return result;
}
