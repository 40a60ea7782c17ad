#pragma once
// Paths that follow their folder to another place (a copy of a document package names its
// own files rather than the original's), and the package-relative form in which a document
// stores the paths of files inside its package.

#include <string>

// `path` itself when it is neither `from` nor inside it, else the same path under `to`.
inline std::string VostPathInMovedFolder(const std::string& path, const std::string& from, const std::string& to) {
  if (from.empty() || path.compare(0, from.size(), from) != 0)
    return path;
  if (path.size() == from.size())
    return to;
  return path[from.size()] == '/' ? to + path.substr(from.size()) : path;
}

// The part of `path` below `folder` ("a/b" for "folder/a/b"), compared by name; empty when
// the path does not lie inside the folder (or is the folder itself).
std::string VostPathInsideFolder(const std::string& path, const std::string& folder);

// True for a folder name that ends in ".ZOK" or ".diviriz" after a name of its own.
bool VostIsPackageFolderName(const std::string& name);

// The form in which a document kept in the package `folder` stores `path`: relative to the
// package when the file lies inside it (under the folder's name or its resolved one), else
// the path as it is. Without a folder every path is stored as it is.
std::string VostStoredPathInPackage(const std::string& path, const std::string& folder);

// The path that a stored one names for a document read from the package `folder`. A
// relative path lies in that package. An absolute path that lies in another package (a
// folder of its chain is a package other than `folder`), whose part below that package
// exists in `folder`, names the file of `folder`: the package was moved or copied since
// the path was stored, and a copy never uses the original's files. Any other absolute path
// is a file outside the package and stays as it is.
std::string VostOpenedPathInPackage(const std::string& stored, const std::string& folder);

// A symbolic link that the package `folder` holds at `link` and that leads by an absolute
// path to a file of the package (under its old place as VostOpenedPathInPackage reads it,
// or under its present name) is made again with the relative path. True when it was.
bool VostRelinkInsidePackage(const std::string& link, const std::string& folder);
