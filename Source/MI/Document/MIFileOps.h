#pragma once
// The file operations a document package is saved and opened with. The package's own
// steps (its backup pair, the master movie copy, the settings file and the swaps) go
// through this interface so that tests can make any single step fail, or stop the run
// there as a crash would, and then look at what a reopen finds.
//
// An open package is reached by the path of the folder the document holds
// (PlatformPackageFolder::PathBeneath, "/proc/self/fd/N"), never by its name: a folder that
// took the package's old name is not this one. Such a path without anything after it is the
// open folder or file itself, not a link; no other link is ever followed at a name these
// operations read or change.

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

struct MIFileInfo {
  bool exists = false;
  bool isFolder = false;
  bool isSymlink = false;
  uint32_t mode = 0;
  int64_t size = 0;
  timespec accessTime{};
  timespec modificationTime{};
};

class MIFileOps {
public:
  virtual ~MIFileOps() = default;

  // A missing file counts as removed; a symbolic link is removed as a link.
  virtual bool remove(const std::string& path) = 0;
  // Replaces what is at `to` in one step.
  virtual bool rename(const std::string& from, const std::string& to) = 0;
  // Copies the bytes of `from` to `to` under a hidden temporary name beside it ("." + name +
  // ".saving-" + six letters or digits), flushed, then renamed over `to`: a failed copy leaves
  // `to` as it was. Shares the blocks of the file (a reflink) where the file system allows.
  // `from` must be a regular file, never a link, and is not waited on (a pipe is refused);
  // a descriptor's own path copies the file the descriptor holds.
  virtual bool copy(const std::string& from, const std::string& to) = 0;
  virtual bool mkdir(const std::string& path, uint32_t mode) = 0;
  // Never follows a symbolic link at `path` (a descriptor's own path is what it holds).
  virtual MIFileInfo stat(const std::string& path) = 0;
  // Flushes a folder's entries (the renames made in it) to disk.
  virtual bool fsync(const std::string& folder) = 0;

  // Reads; never counted as steps.
  virtual std::vector<std::string> list(const std::string& folder) = 0;
  virtual bool isOnReadOnlyVolume(const std::string& path) = 0;
  // False also for a file without any write permission bit, whoever asks.
  virtual bool isWritable(const std::string& path) = 0;
  virtual bool setTimes(const std::string& path, const timespec& access, const timespec& modification) = 0;
};

// The real file system.
class MIPosixFileOps : public MIFileOps {
public:
  bool remove(const std::string& path) override;
  bool rename(const std::string& from, const std::string& to) override;
  bool copy(const std::string& from, const std::string& to) override;
  bool mkdir(const std::string& path, uint32_t mode) override;
  MIFileInfo stat(const std::string& path) override;
  bool fsync(const std::string& folder) override;
  std::vector<std::string> list(const std::string& folder) override;
  bool isOnReadOnlyVolume(const std::string& path) override;
  bool isWritable(const std::string& path) override;
  bool setTimes(const std::string& path, const timespec& access, const timespec& modification) override;

  static MIPosixFileOps& Shared();
};

// True for the path that opens what the descriptor N holds, "/proc/self/fd/N", and nothing
// after it.
bool MIIsDescriptorPath(const std::string& path);

// Copies the file's bytes from one open descriptor to another: a reflink when the file
// system shares blocks, else the kernel's in-place copy, else plain reads and writes.
bool MICopyFileData(int in, int out);
