/*
 * Carries out file operations through POSIX and Linux calls and reports failure by return value,
 * without exceptions of its own. A copy fills a temporary file beside the target and renames it
 * over the target, moving the data by the cheapest means that works. Copying, reading attributes
 * and setting times act on a link itself, except for descriptor paths, which are links that must
 * be followed to reach the open file.
 */
#include "Source/MI/Document/MIFileOps.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Owns a descriptor and closes it once, either in the destructor or earlier through close when the
// result matters.
class Fd {
public:
  explicit Fd(int fd) : fFd(fd) {}
  ~Fd() {
    if (fFd >= 0)
      ::close(fFd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fFd; }
  bool close() {
    const int fd = fFd;
    // Cleared before closing, so the destructor cannot close the number again after it may have
    // been reused.
    fFd = -1;
    return ::close(fd) == 0;
  }

private:
  int fFd;
};

// "/a/b" gives "/a", "/b" gives "/" and "b" gives ".", so a name can be appended after a slash.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Copies from the current offsets to the end of the input. A write may take only part of the
// buffer, so the inner loop resumes at the first unwritten byte.
bool PlainCopy(int in, int out) {
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n == 0)
      return true;
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR)
          continue;
        return false;
      }
      done += w;
    }
  }
}

}  // namespace

// True only for the prefix followed by digits alone: "/proc/self/fd/7" passes, "/proc/self/fd/7/x"
// does not.
bool MIIsDescriptorPath(const std::string& path) {
  static const std::string kHead = "/proc/self/fd/";
  if (path.size() <= kHead.size() || path.compare(0, kHead.size(), kHead) != 0)
    return false;
  for (size_t i = kHead.size(); i < path.size(); ++i)
    if (path[i] < '0' || path[i] > '9')
      return false;
  return true;
}

// Tries a clone that shares the blocks, then a copy inside the kernel, then reads and writes. Both
// descriptors must stand at offset 0 and the output must be empty, because the kernel copy works
// from their current positions.
bool MICopyFileData(int in, int out) {
  if (::ioctl(out, FICLONE, in) == 0)
    return true;
  struct stat info {};
  if (::fstat(in, &info) != 0)
    return false;
  off_t left = info.st_size;
  bool kernelCopies = true;
  while (left > 0) {
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      // Not offered between these files (or the source shrank): carry on by hand from
      // where the kernel stopped.
      kernelCopies = false;
      break;
    }
    left -= n;
  }
  if (kernelCopies)
    return true;
  // With 10 bytes in the source and 6 left, both files are placed at offset 4 and the rest is
  // copied by hand.
  const off_t done = info.st_size - left;
  if (::lseek(in, done, SEEK_SET) != done || ::lseek(out, done, SEEK_SET) != done)
    return false;
  return PlainCopy(in, out);
}

// A missing file counts as removed. Unlinking a folder fails with EISDIR on Linux or EPERM
// elsewhere, and rmdir then removes it only if it is empty.
bool MIPosixFileOps::remove(const std::string& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT)
    return true;
  if (errno == EISDIR || errno == EPERM)
    return ::rmdir(path.c_str()) == 0;
  return false;
}

bool MIPosixFileOps::rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool MIPosixFileOps::copy(const std::string& from, const std::string& to) {
  // Never waits on a pipe or a device that stands where a file was expected, and never takes
  // what a link leads to for the file named.
  const int noFollow = MIIsDescriptorPath(from) ? 0 : O_NOFOLLOW;
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | noFollow));
  if (in.get() < 0)
    return false;
  struct stat info {};
  if (::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode))
    return false;
  std::string temp = FolderOf(to) + "/." + NameOf(to) + ".saving-XXXXXX";
  Fd out(::mkostemp(temp.data(), O_CLOEXEC));
  if (out.get() < 0)
    return false;
  // The temporary file starts with mode 0600, so the source's permission bits are put on it. The
  // flush comes last, before the rename makes the copy visible.
  const bool copied = MICopyFileData(in.get(), out.get()) && ::fchmod(out.get(), info.st_mode & 07777) == 0 &&
                      ::fsync(out.get()) == 0;
  // Closing is tested first so that it happens in every case and a late write error still stops
  // the rename.
  if (!out.close() || !copied || ::rename(temp.c_str(), to.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

bool MIPosixFileOps::mkdir(const std::string& path, uint32_t mode) {
  return ::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

// When the call fails for any reason, the result is returned as it was default-constructed.
MIFileInfo MIPosixFileOps::stat(const std::string& path) {
  MIFileInfo result;
  struct stat info {};
  const bool own = MIIsDescriptorPath(path);
  // lstat on a descriptor path would describe the link in /proc, not the open file.
  if ((own ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0)
    return result;
  result.exists = true;
  result.isFolder = S_ISDIR(info.st_mode);
  result.isSymlink = S_ISLNK(info.st_mode);
  result.mode = info.st_mode;
  result.size = info.st_size;
  result.accessTime = info.st_atim;
  result.modificationTime = info.st_mtim;
  return result;
}

// Flushes the folder's entries, such as a name just created or renamed; copy flushes only the
// file.
bool MIPosixFileOps::fsync(const std::string& folder) {
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.get() >= 0 && ::fsync(fd.get()) == 0;
}

// Names come in the order the file system gives, unsorted. A folder that cannot be opened looks
// the same as an empty one.
std::vector<std::string> MIPosixFileOps::list(const std::string& folder) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir)
    return names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..")
      names.push_back(name);
  }
  return names;
}

bool MIPosixFileOps::isOnReadOnlyVolume(const std::string& path) {
  struct statvfs info {};
  return ::statvfs(path.c_str(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
}

bool MIPosixFileOps::isWritable(const std::string& path) {
  // A file nobody may write is protected on purpose, also from an administrator, who
  // passes every permission check.
  struct stat info {};
  // Mode 0444 has no bit in common with 0222 and is refused; 0644 leaves 0200 and passes.
  return ::access(path.c_str(), W_OK) == 0 && ::stat(path.c_str(), &info) == 0 && (info.st_mode & 0222) != 0;
}

bool MIPosixFileOps::setTimes(const std::string& path, const timespec& access, const timespec& modification) {
  const timespec times[2] = {access, modification};
  // The order of the array is fixed by utimensat: access time first, then modification time.
  return ::utimensat(AT_FDCWD, path.c_str(), times, MIIsDescriptorPath(path) ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
}

MIPosixFileOps& MIPosixFileOps::Shared() {
  static MIPosixFileOps ops;
  return ops;
}
