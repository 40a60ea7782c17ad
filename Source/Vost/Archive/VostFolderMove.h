#pragma once
// Paths that follow their folder to another place (a copy of a document package names its
// own files rather than the original's).

#include <string>

// `path` itself when it is neither `from` nor inside it, else the same path under `to`.
inline std::string VostPathInMovedFolder(const std::string& path, const std::string& from, const std::string& to) {
  if (from.empty() || path.compare(0, from.size(), from) != 0)
    return path;
  if (path.size() == from.size())
    return to;
  return path[from.size()] == '/' ? to + path.substr(from.size()) : path;
}
