#pragma once
// The one door to a package's own files. A package is a folder that people rename, move,
// copy and send to one another: what lies inside it is outside input, and a path built
// from its name may lead, by the time it is used, to another folder that took that name.
// So the package is held as the folder it is (an open descriptor), and every open, append,
// write, rename, copy and removal of one of its files goes through this class, which
// resolves the file's name beneath that descriptor one component at a time, never through
// a link, and takes only what the package itself holds:
//
// - A name is relative to the package: "project.zov", "Recovered Recordings/take.wav".
//   An absolute name, an empty component, "." or ".." is refused (EINVAL).
// - A link anywhere on the way or at the end is refused (ELOOP): a link in a package is
//   the user's reference to a file of their own (read through its own path, never written)
//   or something a sender planted.
// - A file is opened only when it is a regular file (a folder gives EISDIR; a pipe, device
//   or socket ENXIO), and looking is never opening: the entry is first taken by a path
//   descriptor, which waits on nothing and sets nothing off, and opened through it only once
//   it is known to be a regular file.
// - A folder is opened only when it is a folder of the package (a file gives ENOTDIR).
//
// The folder follows wherever it is renamed or moved; CurrentPath says where that is, for
// messages and for the code that still hands paths to libraries.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class PlatformReplacementFile;

// An owned file descriptor, closed when it goes.
class PlatformFileDescriptor {
 public:
  PlatformFileDescriptor() = default;
  explicit PlatformFileDescriptor(int fd) : fFd(fd) {}
  PlatformFileDescriptor(PlatformFileDescriptor&& other) noexcept : fFd(other.Release()) {}
  PlatformFileDescriptor& operator=(PlatformFileDescriptor&& other) noexcept;
  PlatformFileDescriptor(const PlatformFileDescriptor&) = delete;
  PlatformFileDescriptor& operator=(const PlatformFileDescriptor&) = delete;
  ~PlatformFileDescriptor() { Reset(); }

  int Get() const { return fFd; }
  bool IsOpen() const { return fFd >= 0; }
  explicit operator bool() const { return IsOpen(); }
  int Release() {
    const int fd = fFd;
    fFd = -1;
    return fd;
  }
  void Reset(int fd = -1);

 private:
  int fFd = -1;
};

class PlatformPackageFolder {
 public:
  // Holds the folder that `path` leads to (links in `path` itself followed: a person may
  // reach a package through a link of their own). Null, with errno set, when it is no folder.
  static std::shared_ptr<const PlatformPackageFolder> Hold(const std::string& path);
  // Holds the folder of an open descriptor (duplicated); null when it is no folder.
  static std::shared_ptr<const PlatformPackageFolder> HoldDescriptor(int fd);

  PlatformPackageFolder(const PlatformPackageFolder&) = delete;
  PlatformPackageFolder& operator=(const PlatformPackageFolder&) = delete;

  int Descriptor() const { return fFolder.Get(); }
  dev_t Device() const { return fDevice; }
  ino_t Inode() const { return fInode; }
  // True when `path` (links followed) leads to this folder.
  bool IsFolderAt(const std::string& path) const;
  // The absolute path at which the folder is found now, checked to lead back to it; empty
  // when it is gone (removed) or out of this process's reach.
  std::string CurrentPath() const;

  // A path that leads into this folder whatever it is called now, for a reader or writer that
  // takes only paths: "/proc/self/fd/<descriptor>", then "/" and `leaf` (one component). The
  // reader resolves `leaf` itself, so it must be one that opens with O_NOFOLLOW | O_NONBLOCK
  // and takes only a regular file, or a writer that makes its file new and renames it into
  // place. Valid while this object lives; empty for a leaf that is not a single name.
  std::string PathBeneath(std::string_view leaf = {}) const;

  // True for a name this class resolves: relative, its components neither empty, "." nor
  // "..", no NUL byte.
  static bool IsPackageName(std::string_view name);

  // Each of these answers an open descriptor (or true) on success, and a closed one (or
  // false) with errno set otherwise: the refusals above, or what the system said.
  //
  // The regular file `name`, for reading.
  PlatformFileDescriptor OpenForReading(std::string_view name) const;
  // The regular file `name`, for writing at its end; made (empty, with `mode`) when missing
  // and `create` is set.
  PlatformFileDescriptor OpenForAppending(std::string_view name, bool create, mode_t mode = 0644) const;
  // The regular file `name`, for reading and writing in place (not truncated).
  PlatformFileDescriptor OpenForUpdating(std::string_view name) const;
  // A new file `name` that nothing took before (EEXIST when anything, a link included, is
  // there), opened with `access` (O_WRONLY or O_RDWR).
  PlatformFileDescriptor CreateNew(std::string_view name, mode_t mode = 0644, int access = O_WRONLY) const;
  // A file written beside `name` under a hidden unique name (tagged `tag`) and renamed over
  // it by its Commit, beneath the folder that holds `name` (PlatformReplacementFile): the
  // file that makes or replaces `name`. Never null; closed, its Error set, when the way to
  // `name` is not the package's own.
  std::unique_ptr<PlatformReplacementFile> CreateReplacement(std::string_view name, const std::string& tag,
                                                             mode_t mode = 0644) const;
  // The folder `name` of the package, made (with `mode`) when missing and `create` is set.
  // An empty name is the package itself.
  std::shared_ptr<const PlatformPackageFolder> Subfolder(std::string_view name, bool create = false,
                                                         mode_t mode = 0755) const;

  // What is at `name`, not following a link there (lstat); false when nothing is.
  bool Stat(std::string_view name, struct stat* info) const;
  // True when `name` is a regular file of the package (not a link).
  bool IsRegularFile(std::string_view name) const;
  // The regular file `name` held by a path descriptor (O_PATH), which reads nothing, locks
  // nothing and keeps the file readable, through PlatformDescriptorPath, after the package
  // has lost it.
  PlatformFileDescriptor HoldFile(std::string_view name) const;
  // The names in the folder `name` (the package itself when empty), without "." and "..",
  // in no set order. Empty when it is not a folder of the package.
  std::vector<std::string> List(std::string_view name = {}) const;
  // The text of the link `name`; empty when it is none.
  std::string ReadLink(std::string_view name) const;

  // Renames within the package. With `replace` false, fails (EEXIST) when anything stands at
  // `to`. A link at `from` is renamed as a link; nothing is ever followed.
  bool Rename(std::string_view from, std::string_view to, bool replace = true) const;
  // A second name for the regular file `from`; never replaces what is at `to`.
  bool Link(std::string_view from, std::string_view to) const;
  // Removes the entry `name`: a file or a link (as a link); a folder only with `folder`, and
  // only when empty.
  bool Remove(std::string_view name, bool folder = false) const;
  bool MakeFolder(std::string_view name, mode_t mode = 0755) const;
  // Makes the link `name` holding `target`; never replaces anything.
  bool MakeLink(const std::string& target, std::string_view name) const;

  // `bytes` as the whole content of `name`: written beside it under a hidden unique name,
  // flushed, then renamed over it, so that a failure leaves what was there.
  bool WriteWhole(std::string_view name, std::string_view bytes, mode_t mode = 0644) const;
  // The whole content of the regular file `name`, when it holds at most `limit` bytes.
  bool ReadWhole(std::string_view name, std::string* bytes, size_t limit) const;
  // Appends `bytes` to `name` (made when missing) in one write.
  bool AppendWhole(std::string_view name, std::string_view bytes) const;

 private:
  PlatformPackageFolder(PlatformFileDescriptor folder, dev_t device, ino_t inode)
      : fFolder(std::move(folder)), fDevice(device), fInode(inode) {}
  // The folder that holds the last component of `name`: the package's own descriptor for a
  // name of one component, otherwise one opened for the walk and owned.
  class Parent {
   public:
    explicit Parent(int borrowed) : fFd(borrowed) {}
    explicit Parent(PlatformFileDescriptor owned) : fOwned(std::move(owned)), fFd(fOwned.Get()) {}
    int Get() const { return fFd; }
    explicit operator bool() const { return fFd >= 0; }

   private:
    PlatformFileDescriptor fOwned;
    int fFd = -1;
  };
  // The folder that holds the last component of `name`, and that component; an invalid
  // one (errno set) when the way there is not the package's own.
  Parent ParentOf(std::string_view name, std::string* leaf) const;
  // `leaf` of `parent`, opened with `flags` when it is a regular file.
  static PlatformFileDescriptor OpenRegular(int parent, const std::string& leaf, int flags);

  PlatformFileDescriptor fFolder;
  dev_t fDevice = 0;
  ino_t fInode = 0;
};

// The path that opens what the descriptor `fd` holds, whatever it is named now or whether it
// is named at all: "/proc/self/fd/<fd>".
std::string PlatformDescriptorPath(int fd);

// A short reason for a refusal of the door, for messages: "is a link", "is not a regular
// file"...; the system's own text for any other errno.
std::string PlatformPackageRefusalText(int error);
