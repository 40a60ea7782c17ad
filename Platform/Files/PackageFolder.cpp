/*
 * Works on a folder through an open descriptor instead of its path, so the folder stays the same
 * one when it is renamed or moved. Hold or HoldDescriptor makes the object; after that, named
 * operations pass through ParentOf, which checks the name and walks to the last folder without
 * following links, and then act on the leaf with an *at call. Opening an existing file goes
 * through OpenRegular, which accepts regular files only. Failures are reported through errno
 * beside an empty descriptor, null or false, so the order of calls on failure paths matters.
 */
#include "Platform/Files/PackageFolder.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "Platform/NewFile.h"

PlatformFileDescriptor& PlatformFileDescriptor::operator=(PlatformFileDescriptor&& other) noexcept {
  // Release gives up the other object's descriptor, and Reset closes the one held here before
  // taking it.
  if (this != &other) Reset(other.Release());
  return *this;
}

void PlatformFileDescriptor::Reset(int fd) {
  if (fFd >= 0) {
    // close may change errno; it is put back so that a descriptor dropped on a failure path does
    // not hide the error being reported.
    const int saved = errno;
    ::close(fFd);
    errno = saved;
  }
  fFd = fd;
}

namespace {

// Sets errno last and returns an empty descriptor, so callers can test the result and then read
// the reason.
PlatformFileDescriptor Failed(int error) {
  errno = error;
  return PlatformFileDescriptor();
}

// Why the entry `leaf` of `parent` could not be taken as a folder: a link, a file, or what
// the system said.
int FolderRefusal(int parent, const char* leaf, int error) {
  struct stat info {};
  // If the entry cannot be examined either, the error of the failed open is the better answer and
  // is kept.
  if (::fstatat(parent, leaf, &info, AT_SYMLINK_NOFOLLOW) != 0) return error;
  if (S_ISLNK(info.st_mode)) return ELOOP;
  if (!S_ISDIR(info.st_mode)) return ENOTDIR;
  return error;
}

// The folder `leaf` of `parent`, by a descriptor that reads its entries; never a link.
PlatformFileDescriptor OpenFolderEntry(int parent, const char* leaf) {
  const int fd = ::openat(parent, leaf, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // For a link, an open with both O_DIRECTORY and O_NOFOLLOW may say only "not a directory";
  // FolderRefusal looks again to tell a link from a file.
  if (fd < 0) return Failed(FolderRefusal(parent, leaf, errno));
  return PlatformFileDescriptor(fd);
}

// The regular file `leaf` of `parent` by a path descriptor, with what it is in `info`. A path
// descriptor opens nothing: a pipe is not waited on, a device not set off.
PlatformFileDescriptor RegularEntry(int parent, const std::string& leaf, struct stat* info) {
  // With O_PATH and O_NOFOLLOW, a link opens as the link itself instead of failing, which is why
  // the type is tested afterwards.
  PlatformFileDescriptor entry(::openat(parent, leaf.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!entry) return entry;
  if (::fstat(entry.Get(), info) != 0) return Failed(errno);
  if (S_ISLNK(info->st_mode)) return Failed(ELOOP);
  if (S_ISDIR(info->st_mode)) return Failed(EISDIR);
  // Pipes, sockets and devices end here.
  if (!S_ISREG(info->st_mode)) return Failed(ENXIO);
  return entry;
}

}  // namespace

std::shared_ptr<const PlatformPackageFolder> PlatformPackageFolder::Hold(const std::string& path) {
  if (path.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  // Links in this path are followed, the last one too; the ban on links applies to names inside
  // the folder.
  PlatformFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return nullptr;
  // `fd` closes on return; the new object lives on its own duplicate.
  return HoldDescriptor(fd.Get());
}

// The caller keeps ownership of `fd`. Device and inode are recorded so that IsFolderAt can later
// recognise the folder by identity.
std::shared_ptr<const PlatformPackageFolder> PlatformPackageFolder::HoldDescriptor(int fd) {
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) return nullptr;
  if (!S_ISDIR(info.st_mode)) {
    errno = ENOTDIR;
    return nullptr;
  }
  // The duplicate shares its read position with `fd`, so entries must not be read through it; List
  // opens the folder afresh for that reason.
  PlatformFileDescriptor own(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!own) return nullptr;
  return std::shared_ptr<const PlatformPackageFolder>(
      new PlatformPackageFolder(std::move(own), info.st_dev, info.st_ino));
}

bool PlatformPackageFolder::IsFolderAt(const std::string& path) const {
  struct stat info {};
  // Both numbers are needed, as an inode is unique only within its device. Links in the path are
  // followed.
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_dev == fDevice &&
         info.st_ino == fInode;
}

std::string PlatformPackageFolder::CurrentPath() const {
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink(PlatformDescriptorPath(fFolder.Get()).c_str(), buffer, sizeof buffer);
  // A length that fills the buffer may mean a cut-off path, so it counts as a failure.
  if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer || buffer[0] != '/') return {};
  const std::string path(buffer, static_cast<size_t>(length));
  // A removed folder reads as "<path> (deleted)", which leads nowhere, or to another one.
  return IsFolderAt(path) ? path : std::string();
}

// The path runs through this process's descriptor entry, such as "/proc/self/fd/7/leaf", and holds
// only while this object lives. A leaf with a slash gives an empty string.
std::string PlatformPackageFolder::PathBeneath(std::string_view leaf) const {
  if (leaf.empty()) return PlatformDescriptorPath(fFolder.Get());
  if (!IsPackageName(leaf) || leaf.find('/') != std::string_view::npos) return {};
  return PlatformDescriptorPath(fFolder.Get()) + "/" + std::string(leaf);
}

// Accepts relative names whose parts are all real names. "a/b" passes; "a//b", "a/", "../b" and
// "/a" do not, so a name cannot climb out of the folder by its text.
bool PlatformPackageFolder::IsPackageName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos) return false;
  size_t at = 0;
  for (;;) {
    const size_t slash = name.find('/', at);
    const std::string_view part = name.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
    // A trailing slash leaves an empty last part, which is refused here.
    if (part.empty() || part == "." || part == ".." || part.size() > NAME_MAX) return false;
    if (slash == std::string_view::npos) return true;
    at = slash + 1;
  }
}

// For "a/b/c" it opens "a" from the held folder, "b" from "a", and returns "b" with the leaf "c".
// The leaf itself is not looked at. On failure errno holds the reason and `leaf` is not set.
PlatformPackageFolder::Parent PlatformPackageFolder::ParentOf(std::string_view name, std::string* leaf) const {
  if (!IsPackageName(name)) return Parent(Failed(EINVAL));
  size_t at = 0;
  PlatformFileDescriptor folder;
  for (size_t slash; (slash = name.find('/', at)) != std::string_view::npos; at = slash + 1) {
    const std::string part(name.substr(at, slash - at));
    const int from = folder ? folder.Get() : fFolder.Get();
    // O_PATH is enough to start further *at calls from and needs no read permission on the folder.
    // O_NOFOLLOW on each single part stops a link in the middle of the name, which one open of the
    // whole name would follow.
    const int next = ::openat(from, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return Parent(Failed(FolderRefusal(from, part.c_str(), errno)));
    // The previous level is closed only now, after the next one was opened from it.
    folder.Reset(next);
  }
  *leaf = std::string(name.substr(at));
  // For a name without a slash this is the held folder's own descriptor, so the result must not
  // outlive this object.
  return folder ? Parent(std::move(folder)) : Parent(fFolder.Get());
}

// First pins the entry with a path descriptor and checks its type, then opens that same file; a
// name swapped in between cannot put another file in its place.
PlatformFileDescriptor PlatformPackageFolder::OpenRegular(int parent, const std::string& leaf, int flags) {
  struct stat info {};
  PlatformFileDescriptor entry = RegularEntry(parent, leaf, &info);
  if (!entry) return entry;
  // The very file taken, opened through its descriptor's own entry.
  PlatformFileDescriptor opened(::open(PlatformDescriptorPath(entry.Get()).c_str(), flags | O_CLOEXEC));
  // Only ENOENT leads to the second way; a refusal such as missing permission is final.
  if (opened || errno != ENOENT) return opened;
  // Without /proc: opened by name without waiting, and kept only when it is the same file.
  opened.Reset(::openat(parent, leaf.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat now {};
  if (!opened) return opened;
  // Device and inode must match the entry checked above; otherwise the name changed hands and the
  // caller gets EAGAIN.
  if (::fstat(opened.Get(), &now) != 0 || now.st_dev != info.st_dev || now.st_ino != info.st_ino) return Failed(EAGAIN);
  ::fcntl(opened.Get(), F_SETFL, ::fcntl(opened.Get(), F_GETFL) & ~O_NONBLOCK);
  return opened;
}

PlatformFileDescriptor PlatformPackageFolder::OpenForReading(std::string_view name) const {
  std::string leaf;
  const Parent parent = ParentOf(name, &leaf);
  if (!parent) return Failed(errno);
  return OpenRegular(parent.Get(), leaf, O_RDONLY);
}

// Neither creates nor empties the file: a missing one gives ENOENT, and existing contents stay
// until written over.
PlatformFileDescriptor PlatformPackageFolder::OpenForUpdating(std::string_view name) const {
  std::string leaf;
  const Parent parent = ParentOf(name, &leaf);
  if (!parent) return Failed(errno);
  return OpenRegular(parent.Get(), leaf, O_RDWR);
}

PlatformFileDescriptor PlatformPackageFolder::OpenForAppending(std::string_view name, bool create, mode_t mode) const {
  std::string leaf;
  const Parent parent = ParentOf(name, &leaf);
  if (!parent) return Failed(errno);
  // Another writer may make the file between the two tries: then it is opened as it is.
  for (int attempt = 0; attempt < 8; ++attempt) {
    // An existing file is tried first; only ENOENT with `create` set goes on to making one.
    PlatformFileDescriptor opened = OpenRegular(parent.Get(), leaf, O_WRONLY | O_APPEND);
    if (opened || errno != ENOENT || !create) return opened;
    // O_EXCL makes the file or fails. EEXIST means that the name appeared since the first try, so
    // the loop goes round and opens it with the usual checks.
    opened.Reset(::openat(parent.Get(), leaf.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          mode));
    if (opened || errno != EEXIST) return opened;
  }
  // Reached when the name came and went through eight rounds.
  return Failed(EAGAIN);
}

// `access` is the open mode, such as O_RDWR. A name already taken fails with EEXIST, even by a
// link that leads nowhere.
PlatformFileDescriptor PlatformPackageFolder::CreateNew(std::string_view name, mode_t mode, int access) const {
  std::string leaf;
  const Parent parent = ParentOf(name, &leaf);
  if (!parent) return Failed(errno);
  return PlatformFileDescriptor(
      ::openat(parent.Get(), leaf.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
}

std::shared_ptr<const PlatformPackageFolder> PlatformPackageFolder::Subfolder(std::string_view name, bool create,
                                                                              mode_t mode) const {
  // An empty name means this folder and gives a second, independent holder of it.
  if (name.empty()) return HoldDescriptor(fFolder.Get());
  std::string leaf;
  const Parent parent = ParentOf(name, &leaf);
  if (!parent) return nullptr;
  PlatformFileDescriptor folder = OpenFolderEntry(parent.Get(), leaf.c_str());
  if (!folder && errno == ENOENT && create) {
    // EEXIST is no failure, as another process may have made the folder meanwhile; the open that
    // follows still refuses a link or a file.
    if (::mkdirat(parent.Get(), leaf.c_str(), mode) != 0 && errno != EEXIST) return nullptr;
    folder = OpenFolderEntry(parent.Get(), leaf.c_str());
  }
  if (!folder) return nullptr;
  return HoldDescriptor(folder.Get());
}

bool PlatformPackageFolder::Stat(std::string_view name, struct stat* info) const {
  std::string leaf;
  const Parent parent = ParentOf(name, &leaf);
  // Describes the entry itself, so a link is reported as a link; IsRegularFile is therefore false
  // for a link to a file.
  return parent && ::fstatat(parent.Get(), leaf.c_str(), info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool PlatformPackageFolder::IsRegularFile(std::string_view name) const {
  struct stat info {};
  return Stat(name, &info) && S_ISREG(info.st_mode);
}

// An error gives an empty list, the same as an empty folder. Names come in the order of the file
// system, unsorted.
std::vector<std::string> PlatformPackageFolder::List(std::string_view name) const {
  std::vector<std::string> names;
  PlatformFileDescriptor folder;
  if (name.empty()) {
    // Opening "." makes a new read position at the first entry; a duplicate of the held descriptor
    // would continue where the last listing stopped.
    folder.Reset(::openat(fFolder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  } else {
    std::string leaf;
    const Parent parent = ParentOf(name, &leaf);
    if (parent) folder = OpenFolderEntry(parent.Get(), leaf.c_str());
  }
  if (!folder) return names;
  DIR* dir = ::fdopendir(folder.Get());
  if (dir == nullptr) return names;
  // From a successful fdopendir on, the stream owns the descriptor and closedir closes it.
  // Released earlier, it would leak when fdopendir fails; never released, it would be closed
  // twice.
  folder.Release();
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view entryName = entry->d_name;
    if (entryName != "." && entryName != "..") names.emplace_back(entryName);
  }
  ::closedir(dir);
  return names;
}

std::string PlatformPackageFolder::ReadLink(std::string_view name) const {
  std::string leaf;
  const Parent parent = ParentOf(name, &leaf);
  if (!parent) return {};
  char buffer[PATH_MAX];
  const ssize_t length = ::readlinkat(parent.Get(), leaf.c_str(), buffer, sizeof buffer);
  // readlinkat adds no terminator and cuts long targets silently, so the length is used as given
  // and a full buffer counts as a failure.
  if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) return {};
  return std::string(buffer, static_cast<size_t>(length));
}

// Both parents are held open until the rename is done, so the two names may lie in different
// subfolders. Without `replace`, an existing target makes it fail with EEXIST.
bool PlatformPackageFolder::Rename(std::string_view from, std::string_view to, bool replace) const {
  std::string fromLeaf, toLeaf;
  const Parent fromParent = ParentOf(from, &fromLeaf);
  if (!fromParent) return false;
  const Parent toParent = ParentOf(to, &toLeaf);
  if (!toParent) return false;
  if (replace) return ::renameat(fromParent.Get(), fromLeaf.c_str(), toParent.Get(), toLeaf.c_str()) == 0;
  if (::renameat2(fromParent.Get(), fromLeaf.c_str(), toParent.Get(), toLeaf.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  // These two errors say that the exclusive rename is not supported; others, EEXIST among them,
  // are the answer itself.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the exclusive rename: a second name made without replacing, then
  // the first one let go. A folder has no second name; it is renamed only onto nothing.
  struct stat info {};
  if (::fstatat(fromParent.Get(), fromLeaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISDIR(info.st_mode)) {
    if (::fstatat(toParent.Get(), toLeaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
      errno = EEXIST;
      return false;
    }
    return ::renameat(fromParent.Get(), fromLeaf.c_str(), toParent.Get(), toLeaf.c_str()) == 0;
  }
  // linkat refuses a name that exists, which stands in for the exclusive rename.
  if (::linkat(fromParent.Get(), fromLeaf.c_str(), toParent.Get(), toLeaf.c_str(), 0) != 0) return false;
  // If this fails, the file keeps both names and the result is false.
  return ::unlinkat(fromParent.Get(), fromLeaf.c_str(), 0) == 0;
}

bool PlatformPackageFolder::Link(std::string_view from, std::string_view to) const {
  std::string fromLeaf, toLeaf;
  const Parent fromParent = ParentOf(from, &fromLeaf);
  if (!fromParent) return false;
  const Parent toParent = ParentOf(to, &toLeaf);
  if (!toParent) return false;
  struct stat info {};
  if (::fstatat(fromParent.Get(), fromLeaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  // Unlike Rename, this takes regular files only; errno gets the same codes as in RegularEntry, so
  // PlatformPackageRefusalText fits both.
  if (!S_ISREG(info.st_mode)) {
    errno = S_ISLNK(info.st_mode) ? ELOOP : S_ISDIR(info.st_mode) ? EISDIR : ENXIO;
    return false;
  }
  return ::linkat(fromParent.Get(), fromLeaf.c_str(), toParent.Get(), toLeaf.c_str(), 0) == 0;
}

bool PlatformPackageFolder::Remove(std::string_view name, bool folder) const {
  std::string leaf;
  const Parent parent = ParentOf(name, &leaf);
  // With `folder` set, only an empty folder is removed; without it, a folder is refused. A link is
  // removed itself, not its target.
  return parent && ::unlinkat(parent.Get(), leaf.c_str(), folder ? AT_REMOVEDIR : 0) == 0;
}

bool PlatformPackageFolder::MakeFolder(std::string_view name, mode_t mode) const {
  std::string leaf;
  const Parent parent = ParentOf(name, &leaf);
  return parent && ::mkdirat(parent.Get(), leaf.c_str(), mode) == 0;
}

// The target is stored as plain text and is neither checked nor resolved; only `name` must be a
// package name.
bool PlatformPackageFolder::MakeLink(const std::string& target, std::string_view name) const {
  std::string leaf;
  const Parent parent = ParentOf(name, &leaf);
  return parent && ::symlinkat(target.c_str(), parent.Get(), leaf.c_str()) == 0;
}

std::unique_ptr<PlatformReplacementFile> PlatformPackageFolder::CreateReplacement(std::string_view name,
                                                                                const std::string& tag,
                                                                                mode_t mode) const {
  std::string leaf;
  const Parent parent = ParentOf(name, &leaf);
  // The temporary's name is "." + leaf + "." + tag + "-" + 16 hex digits, beside the leaf.
  return std::make_unique<PlatformReplacementFile>(parent.Get(), leaf, tag, mode);
}

bool PlatformPackageFolder::WriteWhole(std::string_view name, std::string_view bytes, mode_t mode) const {
  const std::unique_ptr<PlatformReplacementFile> file = CreateReplacement(name, "saving", mode);
  // CreateReplacement never returns null, so failure has to be asked of the object, and its error
  // copied to errno for the caller.
  if (!file->IsOpen()) {
    errno = file->Error();
    return false;
  }
  // Commit runs only after every byte was written.
  return file->WriteAll(bytes.data(), bytes.size()) && file->Commit();
}

bool PlatformPackageFolder::ReadWhole(std::string_view name, std::string* bytes, size_t limit) const {
  const PlatformFileDescriptor file = OpenForReading(name);
  struct stat info {};
  if (!file || ::fstat(file.Get(), &info) != 0) return false;
  // Checked before the buffer is made, so a huge file costs no memory; a file of exactly `limit`
  // bytes is accepted.
  if (static_cast<uint64_t>(info.st_size) > limit) {
    errno = EFBIG;
    return false;
  }
  bytes->assign(static_cast<size_t>(info.st_size), '\0');
  size_t at = 0;
  while (at < bytes->size()) {
    const ssize_t n = ::read(file.Get(), bytes->data() + at, bytes->size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // The file shrank after its size was taken: with 10 bytes expected and 6 read, the string is
    // cut to 6 below. Bytes added meanwhile are not read.
    if (n == 0) break;
    at += static_cast<size_t>(n);
  }
  bytes->resize(at);
  return true;
}

bool PlatformPackageFolder::AppendWhole(std::string_view name, std::string_view bytes) const {
  const PlatformFileDescriptor file = OpenForAppending(name, true);
  if (!file) return false;
  // One write in append mode puts the record at the end in one go, where a loop could let another
  // writer's bytes in between. A short write returns false, but what was written stays.
  const ssize_t n = ::write(file.Get(), bytes.data(), bytes.size());
  return n == static_cast<ssize_t>(bytes.size());
}

// The result only pins the file's identity; as a path descriptor it cannot be read or written
// directly.
PlatformFileDescriptor PlatformPackageFolder::HoldFile(std::string_view name) const {
  std::string leaf;
  const auto parent = ParentOf(name, &leaf);
  if (!parent) return Failed(errno);
  struct stat info {};
  return RegularEntry(parent.Get(), leaf, &info);
}

// Descriptor 7 gives "/proc/self/fd/7", valid in this process while 7 stays open.
std::string PlatformDescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The fixed texts are worded to follow the item's name in a sentence; other errors give the
// system's own message, which stands alone.
std::string PlatformPackageRefusalText(int error) {
  switch (error) {
    case EINVAL: return "is not a name inside the package";
    case ELOOP: return "is a link";
    case EISDIR: return "is a folder";
    case ENOTDIR: return "is not a folder";
    case ENXIO: return "is not a regular file";
    default: return std::strerror(error);
  }
}
