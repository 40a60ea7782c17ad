// Where a path that a folder's own data names (a document package's archive, movie or
// journal) really leads: resolved against the folder with every symbolic link followed,
// and classified as lying in the folder or outside it. `..` and links only lead out of the
// folder by the resolution, never by the text of the path.
#pragma once

#include <string>

// `path` (absolute) with every link followed, "." and ".." taken as the system takes them
// and no trailing slash: the resolved path of what exists, continued by name through what
// does not. The last component is followed only with `followLast`. Empty for a relative
// path or a chain of links that does not end (a loop); `looped` then tells the latter.
std::string PlatformResolvedPathFollowingLinks(const std::string& path, bool followLast, bool* looped = nullptr);

// The part of the resolved path `path` below the resolved folder `folder` ("a/b"); empty
// when it is not below it (or is the folder itself). Both are compared as resolved names.
std::string PlatformResolvedPathBelow(const std::string& path, const std::string& folder);

struct PlatformFolderPath {
  // The path to use for the stored one. A name in the folder: the folder's name as given,
  // then `inside` (a stored absolute path is kept as stored). A name outside: an absolute
  // stored path as stored, a relative one as the outside path it leads to.
  std::string path;
  // Where the name lies in the folder, links of its folders followed and its last component
  // not: "a/b" without "." or "..". Empty when the name lies outside the folder (or is the
  // folder itself), also when `..` or a link of the folder leads a relative path out.
  std::string inside;
  // Followed to its end (its last link too), the path still lies in the folder: a file of
  // the folder, or a name of it that nothing holds yet. False for a link that leads out.
  bool targetInside = false;
  // With every link followed, where the path leads (empty for a loop).
  std::string resolved;
};

// `stored` (absolute, or relative to `folder`) resolved against `folder` (a folder that
// exists). Without a stored path or a folder, `path` is `stored` and nothing lies inside.
PlatformFolderPath PlatformResolvePathInFolder(const std::string& stored, const std::string& folder);
