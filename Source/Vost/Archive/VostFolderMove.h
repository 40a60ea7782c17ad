#pragma once
// Paths that follow their folder to another place (a copy of a document package names its
// own files rather than the original's), and the package-relative form in which a document
// stores the paths of files inside its package.

#include <string>
#include <vector>

#include "Platform/Files/FolderPath.h"

// True when the part of a path after `from` holds a "." or ".." component: by name such a
// path may lead anywhere, and it never follows its folder.
bool VostHasDotComponentAfter(const std::string& path, size_t from);

// `path` itself when it is neither `from` nor inside it, else the same path under `to`. A
// path whose part below `from` holds "." or ".." is not taken to lie in it.
inline std::string VostPathInMovedFolder(const std::string& path, const std::string& from, const std::string& to) {
  if (from.empty() || path.compare(0, from.size(), from) != 0)
    return path;
  if (path.size() == from.size())
    return to;
  if (path[from.size()] != '/' || VostHasDotComponentAfter(path, from.size()))
    return path;
  return to + path.substr(from.size());
}

// The part of `path` below `folder` ("a/b" for "folder/a/b"), compared by name; empty when
// the path does not lie inside the folder (or is the folder itself), also when that part
// holds a "." or ".." component. Links are not followed: VostResolvePathInPackage does.
std::string VostPathInsideFolder(const std::string& path, const std::string& folder);

// A stored path resolved against the package `folder`, every link followed: where it lies
// (in the package, with its place in it, or outside) and the path to use for it.
inline PlatformFolderPath VostResolvePathInPackage(const std::string& stored, const std::string& folder) {
  return PlatformResolvePathInFolder(stored, folder);
}

// True for a folder name that ends in ".ZOK" or ".diviriz" after a name of its own.
bool VostIsPackageFolderName(const std::string& name);

// The form in which a document kept in the package `folder` stores `path`: relative to the
// package when the file lies inside it (under the folder's name or its resolved one), else
// the path as it is. Without a folder every path is stored as it is.
std::string VostStoredPathInPackage(const std::string& path, const std::string& folder);

// The path that a stored one names for a document read from the package `folder`. A
// relative path is resolved in that package: one that `..` or a link leads out of it is the
// outside file it leads to, the user's, only read. An absolute path names what it names,
// also in another package (a reference the user made to that package's file), except in an
// archive written before the package's files were stored relative: there a path below one
// of `oldFolders` (the archive's own folders then), whose part below it names a file that
// `folder` holds, names that file: the package was moved or copied since.
std::string VostOpenedPathInPackage(const std::string& stored, const std::string& folder,
                                    const std::vector<std::string>& oldFolders = {});

// The folder of a link that an archive written before package files were stored relative
// names by its absolute path (the package made its links directly in itself): that package
// folder, when its name is a package's and it is not `folder` itself; else empty.
std::string VostOldPackageFolderOfLink(const std::string& storedLink, const std::string& folder);

// A symbolic link that the package `folder` holds at `link` (its name lying in the package)
// and that leads by an absolute path to a file of the package, under its present name or
// below one of `oldFolders` as VostOpenedPathInPackage reads it, is made again with the
// relative path of that file in the package, links resolved: it never leads to itself nor
// out. Any other link (one leading out, to another package, to nothing) is left as it is.
// True when it was made again.
bool VostRelinkInsidePackage(const std::string& link, const std::string& folder,
                             const std::vector<std::string>& oldFolders = {});
