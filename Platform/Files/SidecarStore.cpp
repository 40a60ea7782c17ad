/*
 * Loads and replaces the sidecar file that holds an item's extra entries, among them its resource
 * fork. Reading checks the file's kind and size before its bytes are parsed; writing builds a
 * complete new file and renames it into place. The resource functions sit on top of these two:
 * replacing a fork is a read, a change of one entry and a write. System errors come back as OSErr
 * codes through errorFromErrno.
 */
#include "Platform/Files/SidecarStore.h"

#include "Platform/Files/FilesLimits.h"
#include "Platform/Files/ResourceFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

// Sole owner of a descriptor, closing it on every return path; copying is barred because two
// owners would close it twice.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fFd(fd) {}
  ~FileDescriptor() {
    if (fFd >= 0) ::close(fFd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fFd; }
  // Gives up ownership, so the destructor does nothing and the caller can close the descriptor and
  // see the result.
  int release() {
    const int fd = fFd;
    fFd = -1;
    return fd;
  }

 private:
  int fFd;
};

// A missing file is noErr with exists false; read turns that into an empty sidecar.
OSErr readWholeFile(const std::string& path, std::vector<std::uint8_t>* bytes, bool* exists) {
  // O_NONBLOCK keeps the open from waiting on a FIFO at this path, and O_NOFOLLOW makes it fail on
  // a symbolic link.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  *exists = fd.get() >= 0;
  if (fd.get() < 0) return errno == ENOENT ? noErr : SidecarStore::errorFromErrno(errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return ioErr;
  // Checked before the resize, so a huge file cannot force a huge allocation.
  if (static_cast<std::uint64_t>(info.st_size) > kFilesMaxParsedBytes) return ioErr;
  bytes->resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes->size()) {
    const ssize_t got = ::pread(fd.get(), bytes->data() + done, bytes->size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    // 0 here means the file became shorter after fstat; a partial sidecar is an error, not a
    // result.
    if (got <= 0) return ioErr;
    done += static_cast<std::size_t>(got);
  }
  return noErr;
}

// write may take fewer bytes than asked: of 10 bytes it may accept 4, and the next turn sends the
// other 6. On false, errno tells the cause where write set it.
bool writeAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

// Beside the target, so that the rename stays within one file system. The process id separates
// processes and the counter separates calls, as in ".tmp1234-0" then ".tmp1234-1".
std::string temporaryPathBeside(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

}  // namespace

// Several errors share one code, and any not listed becomes ioErr, so the errno cannot be
// recovered from the answer.
OSErr SidecarStore::errorFromErrno(int error) {
  switch (error) {
    case ENOENT: return fnfErr;
    case ENOTDIR: return dirNFErr;
    case EEXIST: return dupFNErr;
    case EACCES:
    case EPERM: return permErr;
    case EROFS: return wPrErr;
    case ENOSPC:
    case EDQUOT: return dskFulErr;
    case ENAMETOOLONG: return errFSNameTooLong;
    case EXDEV: return diffVolErr;
    case ENOTEMPTY: return fBsyErr;
    case EBUSY: return fBsyErr;
    case EISDIR: return notAFileErr;
    case EINVAL: return paramErr;
    case ENOMEM: return memFullErr;
    default: return ioErr;
  }
}

// The output is assigned only on success; on an error the caller's object keeps its contents.
OSErr SidecarStore::read(const std::string& itemPath, AppleDoubleFile* sidecar) {
  const std::string path = FSSidecarPathForPath(itemPath);
  if (path.empty()) return paramErr;
  std::vector<std::uint8_t> bytes;
  bool exists = false;
  if (const OSErr err = readWholeFile(path, &bytes, &exists); err != noErr) return err;
  if (!exists) {
    *sidecar = AppleDoubleFile();
    return noErr;
  }
  std::optional<AppleDoubleFile> parsed = AppleDoubleFile::parse(bytes);
  if (!parsed) return ioErr;
  *sidecar = std::move(*parsed);
  return noErr;
}

OSErr SidecarStore::write(const std::string& itemPath, const AppleDoubleFile& sidecar) {
  const std::string path = FSSidecarPathForPath(itemPath);
  if (path.empty()) return paramErr;
  if (sidecar.isEmpty()) {
    // A sidecar that is already absent is the wanted outcome, so ENOENT is no error.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return errorFromErrno(errno);
    return noErr;
  }
  const std::vector<std::uint8_t> bytes = sidecar.serialize();
  // A sidecar the reader would refuse is never written: it would hide the item's Finder
  // information and resource fork for good.
  if (bytes.size() > kFilesMaxParsedBytes) return dskFulErr;
  const std::string temporary = temporaryPathBeside(path);
  FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (fd.get() < 0) return errorFromErrno(errno);
  // Flushed before the rename, so that the new name does not come to stand for data that has not
  // reached the disk.
  const bool written = writeAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
  // Saved at once, because close and unlink may overwrite errno.
  const int error = errno;
  // close comes first in the test so that it runs even when the write failed. A failed close alone
  // is reported as ioErr, since the saved errno does not describe it.
  if (::close(fd.release()) != 0 || !written) {
    ::unlink(temporary.c_str());
    return written ? ioErr : errorFromErrno(error);
  }
  // rename swaps the file in one step: a reader finds either the whole old sidecar or the whole
  // new one, and a failure leaves the old one in place.
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int renameError = errno;
    ::unlink(temporary.c_str());
    return errorFromErrno(renameError);
  }
  return noErr;
}

OSErr SidecarStore::writeResourceFork(const std::string& itemPath, std::vector<std::uint8_t> fork) {
  AppleDoubleFile sidecar;
  // Stopping here matters: going on with an empty sidecar after a failed read would wipe the other
  // entries.
  if (const OSErr err = read(itemPath, &sidecar); err != noErr) return err;
  sidecar.setEntry(AppleDoubleFile::kResourceForkEntry, std::move(fork));
  return write(itemPath, sidecar);
}

std::optional<std::vector<std::uint8_t>> SidecarStore::readResource(const std::string& itemPath, OSType type,
                                                                    std::int16_t id) {
  AppleDoubleFile sidecar;
  if (read(itemPath, &sidecar) != noErr) return std::nullopt;
  const std::vector<std::uint8_t>* fork = sidecar.entry(AppleDoubleFile::kResourceForkEntry);
  if (fork == nullptr) return std::nullopt;
  std::optional<ResourceFile> resources = ResourceFile::parse(*fork);
  if (!resources) return std::nullopt;
  ResourceEntry* entry = resources->find(type, id);
  if (entry == nullptr) return std::nullopt;
  // Moving is fine because the parsed resources are local and end with this call.
  return std::move(entry->data);
}
