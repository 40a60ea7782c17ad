#pragma once
// The files of an open package kept readable for as long as the document is open: a path
// descriptor (O_PATH) of each regular file and the text of each link, by the entry's name in
// the package. A package removed while open (moved to another disk: copied there, then
// deleted here) takes its names with it, but not the files these descriptors hold, so a copy
// of the document can still be built from them. A path descriptor reads nothing, locks
// nothing and keeps no file busy; the file is read by opening its descriptor's path
// (PlatformDescriptorPath). The package is walked through its door (PlatformPackageFolder):
// no link is followed and nothing but regular files is held.
//
// Hidden entries are not held (the package's lock file, its journals, the temporaries of
// writes). Folders are followed kMIHeldPackageDepth deep. At most a quarter of the process's
// descriptor limit is used: what lies beyond is not held.

#include <sys/types.h>

#include "Platform/Files/PackageFolder.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

inline constexpr int kMIHeldPackageDepth = 4;

struct MIHeldPackageEntry {
  // Relative to the package: "take.mtga", "Recovered Recordings/take.wav".
  std::string name;
  bool isLink = false;
  // A link's text, as the package holds it.
  std::string linkTarget;
  // The path of a regular file's descriptor, which opens the file held.
  std::string readablePath;
};

class MIHeldPackageFiles {
public:
  MIHeldPackageFiles() = default;
  MIHeldPackageFiles(const MIHeldPackageFiles&) = delete;
  MIHeldPackageFiles& operator=(const MIHeldPackageFiles&) = delete;

  // Takes up the entries of the package folder as they are now: new ones are held, one whose
  // name leads to another file now is held afresh, and those gone from the folder are let
  // go. Nothing changes once the folder is gone (removed).
  void update(const PlatformPackageFolder& package);
  void clear() { fHeld.clear(); }

  // The entries held, sorted by name.
  std::vector<MIHeldPackageEntry> entries() const;
  // The path that opens the file held under `name`; empty when no file is.
  std::string readablePath(const std::string& name) const;
  size_t size() const { return fHeld.size(); }

private:
  struct Held {
    PlatformFileDescriptor fd;
    dev_t device = 0;
    ino_t inode = 0;
    bool isLink = false;
    std::string target;
  };
  void take(const PlatformPackageFolder& package, const std::string& prefix, int depth,
            std::map<std::string, Held>& now, size_t& room);
  std::map<std::string, Held> fHeld;
};
