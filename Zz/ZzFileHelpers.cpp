/*
 * Resolves paths to File Manager references and copies files with their Mac metadata. The path
 * functions end in one call of FSPathMakeRef, and the file copies share a read and write loop that
 * reports progress after each buffer. ZzCopyFile fills a temporary sibling and renames it over the
 * target, while ZzCopyFileInto leaves the naming to the replacement file it is given.
 * ZzCopyMacFile adds the resource fork and Finder codes afterwards. A progress report can throw to
 * cancel, so descriptors, buffers and the temporary are released by destructors.
 */
#include "Zz/ZzFileHelpers.h"

#include "Platform/NewFile.h"
#include "PlatformUtilities/FSHelpers.h"
#include "Zz/MIProgressBarDlgManager.h"
#include "Zz/ZzString.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kLargestCopyBuffer = 8 * 1024 * 1024;
constexpr size_t kSmallestCopyBuffer = 128;
constexpr uint32_t kForkCopyChunk = 64 * 1024;

// Owns one descriptor and closes it on every way out, a thrown cancel included. Copying is
// disabled because two owners would close the same number twice, perhaps after it had been reused.
class FileDescriptor {
public:
  explicit FileDescriptor(int fd) : fFd(fd) {}
  ~FileDescriptor() { Close(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int Get() const { return fFd; }
  bool IsOpen() const { return fFd >= 0; }
  // Reports whether the close succeeded, and true when there is nothing to close. The number is
  // forgotten even after a failed close, so the destructor does not try again.
  bool Close() {
    if (fFd < 0)
      return true;
    const int result = close(fFd);
    fFd = -1;
    return result == 0;
  }

private:
  int fFd;
};

// Removes the file it names unless told to keep it.
class RemoveUnlessKept {
public:
  explicit RemoveUnlessKept(std::string path) : fPath(std::move(path)) {}
  ~RemoveUnlessKept() {
    if (!fKept)
      unlink(fPath.c_str());
  }
  RemoveUnlessKept(const RemoveUnlessKept&) = delete;
  RemoveUnlessKept& operator=(const RemoveUnlessKept&) = delete;
  void Keep() { fKept = true; }

private:
  std::string fPath;
  bool fKept = false;
};

// Closes a fork that was only read, where the result of closing does not matter. CopyResourceFork
// closes its output fork by hand because it needs that result.
class ForkCloser {
public:
  explicit ForkCloser(FSIORefNum refNum) : fRefNum(refNum) {}
  ~ForkCloser() { FSCloseFork(fRefNum); }
  ForkCloser(const ForkCloser&) = delete;
  ForkCloser& operator=(const ForkCloser&) = delete;

private:
  FSIORefNum fRefNum;
};

// Uses lstat to look at the link itself instead of its target. A path with nothing there gives
// false, so a new destination passes.
bool IsSymbolicLink(const char* path) {
  struct stat info {};
  return lstat(path, &info) == 0 && S_ISLNK(info.st_mode);
}

// A new file beside dst that nobody can have prepared for us: mkostemp only ever creates a
// name that did not exist, and never follows a symbolic link there.
int CreateSiblingFile(const std::string& dst, std::string* tempPath) {
  // For "/a/b.aif" the folder is "/a/" and the pattern "/a/.b.aif.copyXXXXXX"; a bare "b.aif" has
  // an empty folder and stays in the current directory. Sharing the folder keeps the later rename
  // within one file system.
  const size_t slash = dst.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : dst.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? dst : dst.substr(slash + 1);
  *tempPath = folder + "." + name + ".copyXXXXXX";
  // The X characters are replaced inside tempPath itself, so the caller gets the real name there
  // along with the descriptor, or -1 on failure.
  return mkostemp(tempPath->data(), O_CLOEXEC);
}

// Halves the request from 8 MiB down to 128 bytes, 17 sizes in all, until one can be allocated. On
// success *size is the length of the returned buffer; null means that even the smallest failed.
std::unique_ptr<char[]> AllocateCopyBuffer(size_t* size) {
  for (*size = kLargestCopyBuffer; *size >= kSmallestCopyBuffer; *size /= 2) {
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[*size]);
    if (buffer)
      return buffer;
  }
  return nullptr;
}

// A read interrupted by a signal is repeated. What comes back is a byte count, 0 at the end of the
// file, or a negative value for a real error.
ssize_t ReadSome(int fd, char* buffer, size_t size) {
  ssize_t count;
  do
    count = read(fd, buffer, size);
  while (count < 0 && errno == EINTR);
  return count;
}

// One write may take only part of the data: if 60 of 100 bytes go out, the next round sends the
// other 40 from where it stopped. A result of 0 counts as failure, since looping on it might never
// end.
bool WriteAll(int fd, const char* buffer, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, buffer, size);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    buffer += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Copies until a read returns 0; total serves only the progress fraction, so a source that changes
// length is still read to its end. With a total of 20 MiB and full 8 MiB reads, the reports are
// 0.4, 0.8 and 1.0. An empty source succeeds without a report.
bool CopyData(int in, int out, off_t total, MIProgressBarDlgManager* progress) {
  size_t bufferSize = 0;
  const std::unique_ptr<char[]> buffer = AllocateCopyBuffer(&bufferSize);
  if (!buffer)
    return false;
  off_t copied = 0;
  for (;;) {
    const ssize_t count = ReadSome(in, buffer.get(), bufferSize);
    if (count == 0)
      return true;
    if (count < 0 || !WriteAll(out, buffer.get(), static_cast<size_t>(count)))
      return false;
    copied += count;
    if (progress != nullptr) {
      // A source that grew while we copied stays at a full bar.
      const double fraction =
          total > 0 && copied < total ? static_cast<double>(copied) / static_cast<double>(total) : 1.0;
      progress->Update(static_cast<float>(fraction));
    }
  }
}

OSErr FSRefForPath(const char* path, FSRef* ref) {
  return ZzPathToFSRef(ZzString(path), ref);
}

// Both forks advance by their own marks, so they must be freshly opened or positioned at the
// start. A 150 KiB fork moves as 64, 64 and 22 KiB.
OSErr CopyForkContents(FSIORefNum in, FSIORefNum out) {
  std::vector<char> chunk(kForkCopyChunk);
  for (;;) {
    uint32_t count = 0;
    const OSErr readErr = FSReadFork(in, fsAtMark, 0, kForkCopyChunk, chunk.data(), &count);
    if (readErr != noErr && readErr != eofErr)
      return readErr;
    // The end of the fork can be reported together with the last bytes, so these are written
    // before eofErr is looked at.
    uint32_t written = 0;
    if (count > 0) {
      const OSErr writeErr = FSWriteFork(out, fsAtMark, 0, count, chunk.data(), &written);
      if (writeErr != noErr)
        return writeErr;
      if (written != count)
        return ioErr;
    }
    // Stopping on a count of 0 as well keeps a read that gives noErr but no data from looping
    // forever.
    if (readErr == eofErr || count == 0)
      return noErr;
  }
}

// Creates the fork only when it is reported missing, then opens it again. Other errors go straight
// back to the caller.
OSErr OpenForkForWriting(const FSRef* ref, const std::string& forkName, FSIORefNum* refNum) {
  OSErr err = FSOpenFork(ref, forkName, fsWrPerm, refNum);
  if (err != errFSForkNotFound)
    return err;
  err = FSCreateFork(ref, forkName);
  if (err != noErr)
    return err;
  return FSOpenFork(ref, forkName, fsWrPerm, refNum);
}

// Gives dst the resource fork of src; an empty or missing fork leaves dst with none.
bool CopyResourceFork(const char* src, const char* dst) {
  FSRef srcRef;
  FSRef dstRef;
  if (FSRefForPath(src, &srcRef) != noErr || FSRefForPath(dst, &dstRef) != noErr)
    return false;
  std::string forkName;
  if (FSGetResourceForkName(&forkName) != noErr)
    return false;

  // A missing resource fork is no error here: it is handled below like an empty one.
  FSIORefNum in = 0;
  const OSErr openErr = FSOpenFork(&srcRef, forkName, fsRdPerm, &in);
  if (openErr != noErr && openErr != errFSForkNotFound)
    return false;
  int64_t size = 0;
  // The closer object does not exist yet, so the early returns up to its construction close this
  // fork themselves.
  if (openErr == noErr && FSGetForkSize(in, &size) != noErr) {
    FSCloseFork(in);
    return false;
  }
  if (openErr != noErr || size == 0) {
    if (openErr == noErr)
      FSCloseFork(in);
    const OSErr deleteErr = FSDeleteFork(&dstRef, forkName);
    return deleteErr == noErr || deleteErr == errFSForkNotFound;
  }
  const ForkCloser closeIn(in);
  FSIORefNum out = 0;
  if (OpenForkForWriting(&dstRef, forkName, &out) != noErr)
    return false;
  // Emptying the fork first stops old data from surviving: 40 bytes written over a 100-byte fork
  // would otherwise keep the last 60.
  OSErr err = FSSetForkSize(out, fsFromStart, 0);
  if (err == noErr)
    err = CopyForkContents(in, out);
  // Closing is what stores the written fork, so its failure is the copy's.
  const OSErr closeErr = FSCloseFork(out);
  return err == noErr && closeErr == noErr;
}

}  // namespace

// Folds each failure, a null ref included, into fnfErr, so callers cannot tell the causes apart.
// Files and folders are both accepted, as the directory flag is dropped.
OSErr ZzPathToFSRef(const ZzString& path, FSRef* ref) {
  bool isDirectory = false;
  if (ref == nullptr || FSPathMakeRef(path.getUTF8String(), ref, &isDirectory) != noErr)
    return fnfErr;
  return noErr;
}

OSErr ZzPathToFSRef(const std::u16string& path, FSRef* ref) {
  return ZzPathToFSRef(ZzString(path), ref);
}

// Goes through a reference, then asks the catalog for nothing but the FSSpec.
OSErr ZzPathToFSSpec(const ZzString& path, FSSpec* spec) {
  FSRef ref;
  const OSErr err = ZzPathToFSRef(path, &ref);
  if (err != noErr)
    return err;
  return FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, spec, nullptr);
}

OSErr ZzPathToFSSpec(const std::u16string& path, FSSpec* spec) {
  return ZzPathToFSSpec(ZzString(path), spec);
}

std::unique_ptr<ZzString> ZzFSRefToPathCopy(const FSRef* ref) {
  if (ref == nullptr)
    return nullptr;
  std::string path;
  if (FSRefMakePath(ref, &path) != noErr)
    return nullptr;
  return std::make_unique<ZzString>(ZzString::CreateFromFSRepresentation(path.c_str()));
}

// Leaves both outputs untouched on failure, which is why the path form zeroes them before calling.
OSErr ZzGetCreatorTypeFromFSRef(const FSRef* ref, unsigned long* creator, unsigned long* type) {
  FSCatalogInfo info;
  const OSErr err =
      FSGetCatalogInfo(ref, kFSCatInfoNodeFlags | kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr);
  if (err != noErr)
    return err;
  // Tested before the Finder bytes are unpacked, because for a folder they hold a different record
  // with no creator or type.
  if ((info.nodeFlags & kFSNodeIsDirectoryMask) != 0)
    return notAFileErr;
  FileInfo finderInfo;
  FileInfoFromBytes(info.finderInfo, &finderInfo);
  *creator = finderInfo.fileCreator;
  *type = finderInfo.fileType;
  return noErr;
}

OSErr ZzGetCreatorTypeFromPath(const ZzString& path, unsigned long* creator, unsigned long* type) {
  *creator = 0;
  *type = 0;
  FSRef ref;
  const OSErr err = ZzPathToFSRef(path, &ref);
  if (err != noErr)
    return err;
  return ZzGetCreatorTypeFromFSRef(&ref, creator, type);
}

namespace {

// The data of `in` (described by `sourceInfo`) into `out`, which takes the source's mode.
bool CopyOpenFile(int in, const struct stat& sourceInfo, int out, MIProgressBarDlgManager* progress) {
  // Permissions are set only after the data is complete. Execute bits are dropped and the owner
  // can write: 0755 becomes 0644, and 0440 becomes 0640.
  if (!CopyData(in, out, sourceInfo.st_size, progress))
    return false;
  // The copy is read by whoever may read the source, and written by its owner only: never
  // the temporary's own private mode.
  return fchmod(out, (sourceInfo.st_mode & 0644) | 0600) == 0;
}

}  // namespace

// Non-blocking open keeps a FIFO without a writer from hanging the call. The type is then checked
// on the open descriptor, so it belongs to the very file that is read.
bool ZzCopyFileData(const char* src, int out, MIProgressBarDlgManager* progress) {
  FileDescriptor in(open(src, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat sourceInfo {};
  if (!in.IsOpen() || fstat(in.Get(), &sourceInfo) != 0)
    return false;
  // The fstat call succeeded, so errno has to be set by hand for this refusal.
  if (!S_ISREG(sourceInfo.st_mode)) {
    errno = ENXIO;
    return false;
  }
  return out >= 0 && CopyOpenFile(in.Get(), sourceInfo, out, progress);
}

bool ZzCopyFileInto(const char* src, PlatformReplacementFile& file, MIProgressBarDlgManager* progress,
                    bool replace) {
  // The commit runs only after all data and the mode are in place. errno is kept across Discard,
  // whose own calls could overwrite the cause of the failure.
  if (!ZzCopyFileData(src, file.Fd(), progress) || !file.Commit(replace)) {
    const int error = errno;
    file.Discard();
    errno = error;
    return false;
  }
  return true;
}

// Because lstat is used, a symbolic link in the sidecar's place counts as no sidecar.
std::string ZzSidecarToCopy(const char* src) {
  const std::string sidecar = FSSidecarPathForPath(src);
  struct stat info {};
  return !sidecar.empty() && lstat(sidecar.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? sidecar : std::string();
}

bool ZzCopyFile(const char* src, const char* dst, MIProgressBarDlgManager* progress) {
  FileDescriptor in(open(src, O_RDONLY | O_CLOEXEC));
  if (!in.IsOpen())
    return false;
  struct stat sourceInfo {};
  // A rename would replace the link itself and not the file it points to, so this is refused
  // before a temporary is made.
  if (fstat(in.Get(), &sourceInfo) != 0 || IsSymbolicLink(dst))
    return false;
  std::string tempPath;
  FileDescriptor out(CreateSiblingFile(dst, &tempPath));
  if (!out.IsOpen())
    return false;
  // Armed as soon as the temporary exists: from here each failed return or thrown cancel unlinks
  // it.
  RemoveUnlessKept removeTemp(tempPath);

  if (!CopyOpenFile(in.Get(), sourceInfo, out.Get(), progress))
    return false;
  // The data is flushed and the descriptor closed before the rename, so a late write error is seen
  // while dst still has its old content.
  if (fsync(out.Get()) != 0 || !out.Close())
    return false;
  in.Close();
  if (rename(tempPath.c_str(), dst) != 0)
    return false;
  // The temporary name is gone after the rename, so there is nothing left to unlink.
  removeTemp.Keep();
  return true;
}

// The data copy must come first: its rename puts a new file at dst, and a fork or Finder codes set
// earlier would go with the replaced one. If a later step fails, the answer is false but the new
// data stays at dst.
bool ZzCopyMacFile(const char* src, const char* dst, MIProgressBarDlgManager* progress) {
  if (!ZzCopyFile(src, dst, progress))
    return false;
  if (!CopyResourceFork(src, dst))
    return false;
  unsigned long creator = 0;
  unsigned long type = 0;
  if (ZzGetCreatorTypeFromPath(ZzString(src), &creator, &type) != noErr)
    return false;
  FSRef dstRef;
  if (FSRefForPath(dst, &dstRef) != noErr)
    return false;
  return FSChangeCreatorType(&dstRef, static_cast<uint32_t>(creator), static_cast<uint32_t>(type)) == noErr;
}
