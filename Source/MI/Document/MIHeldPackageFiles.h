#pragma once
// The files of an open package kept readable for as long as the document is open: a path
// descriptor (O_PATH) of each regular file and the text of each link, by the entry's name in
// the package. A package removed while open (moved to another disk: copied there, then
// deleted here) takes its names with it, but not the files these descriptors hold, so a copy
// of the document can still be built from them. A path descriptor reads nothing, locks
// nothing and keeps no file busy; the file is read by opening its /proc/self/fd entry.
//
// Hidden entries are not held (the package's lock file, its journals, the temporaries of
// writes). Folders are followed kMIHeldPackageDepth deep. At most a quarter of the process's
// descriptor limit is used: what lies beyond is not held.

#include <sys/types.h>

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
  // A regular file's /proc/self/fd entry, which opens the file held.
  std::string readablePath;
};

class MIHeldPackageFiles {
public:
  MIHeldPackageFiles() = default;
  MIHeldPackageFiles(const MIHeldPackageFiles&) = delete;
  MIHeldPackageFiles& operator=(const MIHeldPackageFiles&) = delete;
  ~MIHeldPackageFiles();

  // Takes up the entries of the package folder as they are now: new ones are held, one whose
  // name leads to another file now is held afresh, and those gone from the folder are let
  // go. Nothing changes when the folder cannot be opened.
  void update(const std::string& folder);
  void clear();

  // The entries held, sorted by name.
  std::vector<MIHeldPackageEntry> entries() const;
  // The /proc/self/fd entry that opens the file held under `name`; empty when no file is.
  std::string readablePath(const std::string& name) const;
  size_t size() const { return fHeld.size(); }

private:
  struct Held {
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    bool isLink = false;
    std::string target;
  };
  void take(int folderFd, const std::string& prefix, int depth, std::map<std::string, Held>& now, size_t& room);
  std::map<std::string, Held> fHeld;
};
