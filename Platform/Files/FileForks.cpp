// Open forks: the data fork is the file itself, the resource fork is held in memory from
// the sidecar and written back on flush and close.
#include "Platform/Files/FileManager.h"

#include "Platform/Files/FilesLimits.h"
#include "Platform/Files/SidecarStore.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace {

const char* const kResourceForkName = "RESOURCE_FORK";

// State behind one reference number. A data fork works through `fd` and leaves `bytes` empty; a
// resource fork works on `bytes` and keeps `fd` at -1.
struct OpenFork {
  FSRef ref;
  bool isResource = false;
  bool writable = false;
  int fd = -1;
  std::vector<std::uint8_t> bytes;
  // Set when `bytes` changes and cleared only after a successful save, so a failed flush can be
  // tried again.
  bool dirty = false;
  // Kept here rather than in the descriptor, so both kinds of fork share one position logic. It
  // may lie past the end of the fork.
  std::int64_t mark = 0;

  // Covers forks dropped before or without registration. It does not save changed bytes;
  // FSCloseFork does that before it erases the entry.
  ~OpenFork() {
    if (fd >= 0) ::close(fd);
  }
};

// Guards the table, the next number and the state of each registered fork. The public calls hold
// it through their file access, so an OpenFork cannot be erased while in use. It is not recursive:
// the helpers below expect it to be held where they touch the table and must not lock it.
std::mutex gForkMutex;
std::map<FSIORefNum, std::unique_ptr<OpenFork>> gForks;
FSIORefNum gNextRefNum = 1;

OpenFork* findFork(FSIORefNum refNum) {
  const auto it = gForks.find(refNum);
  return it == gForks.end() ? nullptr : it->second.get();
}

// Hands out numbers from 1 to 0x7FFF in turn and then wraps to 1, skipping those still open, so a
// closed number is not reused at once. The loop tries each value once; 0 means that all are taken,
// and the fork is then destroyed, which closes its descriptor.
FSIORefNum registerFork(std::unique_ptr<OpenFork> fork) {
  for (int tries = 0; tries < 0x7FFF; ++tries) {
    const FSIORefNum candidate = gNextRefNum;
    gNextRefNum = static_cast<FSIORefNum>(gNextRefNum == 0x7FFF ? 1 : gNextRefNum + 1);
    if (!gForks.contains(candidate)) {
      gForks[candidate] = std::move(fork);
      return candidate;
    }
  }
  return 0;
}

OSErr forkSize(const OpenFork& fork, std::int64_t* size) {
  if (fork.isResource) {
    *size = static_cast<std::int64_t>(fork.bytes.size());
    return noErr;
  }
  // Asks the system each time, because the file can change length through other descriptors.
  struct stat info {};
  if (::fstat(fork.fd, &info) != 0) return SidecarStore::errorFromErrno(errno);
  *size = info.st_size;
  return noErr;
}

// Turns a mode and an offset into an absolute position without moving the mark. Only the low two
// bits of the mode select the base; higher bits are ignored. A result past the end is accepted,
// and each caller decides what that means.
OSErr resolvePosition(const OpenFork& fork, std::uint16_t positionMode, std::int64_t offset,
                      std::int64_t* position) {
  std::int64_t base = 0;
  switch (positionMode & 0x03) {
    // The offset is ignored in this mode.
    case fsAtMark: *position = fork.mark; return noErr;
    case fsFromStart: base = 0; break;
    case fsFromLEOF:
      if (const OSErr err = forkSize(fork, &base); err != noErr) return err;
      break;
    default: base = fork.mark; break;
  }
  // Refuses a position before the start or beyond 64 bits without computing it first. From base
  // 100, an offset of -100 gives 0, while -120 gives posErr.
  if ((offset < 0 && base < -offset) || (offset > 0 && base > INT64_MAX - offset)) return posErr;
  *position = base + offset;
  return noErr;
}

// Does nothing for data forks or unchanged bytes, so opening and closing a fork without changes
// leaves the sidecar alone.
OSErr saveResourceFork(OpenFork& fork) {
  if (!fork.isResource || !fork.dirty) return noErr;
  if (const OSErr err = SidecarStore::writeResourceFork(fork.ref.path, fork.bytes); err != noErr) return err;
  fork.dirty = false;
  return noErr;
}

}  // namespace

OSErr FSGetDataForkName(std::string* dataForkName) {
  if (dataForkName == nullptr) return paramErr;
  // The data fork is known by the empty name, which the calls below test with `forkName.empty()`.
  dataForkName->clear();
  return noErr;
}

OSErr FSGetResourceForkName(std::string* resourceForkName) {
  if (resourceForkName == nullptr) return paramErr;
  *resourceForkName = kResourceForkName;
  return noErr;
}

OSErr FSCreateFork(const FSRef* ref, const std::string& forkName) {
  bool isDirectory = false;
  FSRef checked;
  if (ref == nullptr) return paramErr;
  // Used only to confirm that the item exists and to learn whether it is a folder; `checked`
  // itself is not needed afterwards.
  if (const OSErr err = FSPathMakeRef(ref->path.c_str(), &checked, &isDirectory); err != noErr) return err;
  if (isDirectory) return notAFileErr;
  if (forkName.empty()) return errFSForkExists;  // a file always has its data fork
  if (forkName != kResourceForkName) return errFSForkNotFound;
  AppleDoubleFile sidecar;
  if (const OSErr err = SidecarStore::read(ref->path, &sidecar); err != noErr) return err;
  if (sidecar.entry(AppleDoubleFile::kResourceForkEntry) != nullptr) return errFSForkExists;
  // Adds a zero-length entry to what was read, so the other entries go back with it. The entry's
  // presence, not its size, marks the fork as existing.
  sidecar.setEntry(AppleDoubleFile::kResourceForkEntry, {});
  return SidecarStore::write(ref->path, sidecar);
}

OSErr FSDeleteFork(const FSRef* ref, const std::string& forkName) {
  if (ref == nullptr || ref->path.empty()) return paramErr;
  // A file cannot be without its data fork, so deleting that fork empties the file and keeps it in
  // place.
  if (forkName.empty()) {
    if (::truncate(ref->path.c_str(), 0) != 0) return SidecarStore::errorFromErrno(errno);
    return noErr;
  }
  if (forkName != kResourceForkName) return errFSForkNotFound;
  AppleDoubleFile sidecar;
  if (const OSErr err = SidecarStore::read(ref->path, &sidecar); err != noErr) return err;
  if (sidecar.entry(AppleDoubleFile::kResourceForkEntry) == nullptr) return errFSForkNotFound;
  sidecar.removeEntry(AppleDoubleFile::kResourceForkEntry);
  return SidecarStore::write(ref->path, sidecar);
}

// The caller starts the iterator at 0 and passes it back unchanged: step 0 gives the data fork,
// step 1 the resource fork if there is one, and later steps end the walk. The three result
// pointers may be null.
OSErr FSIterateForks(const FSRef* ref, std::uint32_t* forkIterator, std::string* forkName,
                     std::int64_t* forkSize, std::uint64_t* forkPhysicalSize) {
  if (ref == nullptr || forkIterator == nullptr) return paramErr;
  FSCatalogInfo info;
  if (const OSErr err = FSGetCatalogInfo(ref, kFSCatInfoNodeFlags | kFSCatInfoDataSizes, &info, nullptr, nullptr,
                                         nullptr); err != noErr)
    return err;
  if (info.nodeFlags & kFSNodeIsDirectoryMask) return errFSNoMoreItems;
  AppleDoubleFile sidecar;
  if (const OSErr err = SidecarStore::read(ref->path, &sidecar); err != noErr) return err;
  const std::vector<std::uint8_t>* resourceFork = sidecar.entry(AppleDoubleFile::kResourceForkEntry);
  // Advances only after the item and its sidecar were read, so a call that failed there can be
  // repeated for the same step.
  const std::uint32_t index = (*forkIterator)++;
  if (index == 0) {
    if (forkName) forkName->clear();
    if (forkSize) *forkSize = static_cast<std::int64_t>(info.dataLogicalSize);
    if (forkPhysicalSize) *forkPhysicalSize = info.dataPhysicalSize;
    return noErr;
  }
  if (index == 1 && resourceFork != nullptr) {
    if (forkName) *forkName = kResourceForkName;
    if (forkSize) *forkSize = static_cast<std::int64_t>(resourceFork->size());
    if (forkPhysicalSize) *forkPhysicalSize = ResourceForkPhysicalSize(resourceFork->size());
    return noErr;
  }
  return errFSNoMoreItems;
}

OSErr FSOpenFork(const FSRef* ref, const std::string& forkName, std::int8_t permissions, FSIORefNum* forkRefNum) {
  if (ref == nullptr || forkRefNum == nullptr || ref->path.empty()) return paramErr;
  struct stat info {};
  if (::stat(ref->path.c_str(), &info) != 0) return SidecarStore::errorFromErrno(errno);
  if (S_ISDIR(info.st_mode)) return notAFileErr;
  // Devices, FIFOs and sockets are refused before the open, which could block on them or have side
  // effects.
  if (!S_ISREG(info.st_mode)) return permErr;
  auto fork = std::make_unique<OpenFork>();
  fork->ref = *ref;
  // Permissions 0 and 1 open for reading; 2, 3 and 4 each have a bit of 0x06 set and open for
  // writing. Reading is possible in either case.
  fork->writable = (permissions & 0x06) != 0;
  if (forkName.empty()) {
    // O_NONBLOCK keeps the open from waiting if the path has come to name a FIFO since the check
    // above; O_CLOEXEC keeps the descriptor out of programs started later.
    const int flags = (fork->writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK;
    fork->fd = ::open(ref->path.c_str(), flags);
    if (fork->fd < 0) return SidecarStore::errorFromErrno(errno);
  } else if (forkName == kResourceForkName) {
    // No descriptor is opened on this branch, so write access to the file is tested here instead
    // of first showing up when the fork is saved.
    if (fork->writable && ::access(ref->path.c_str(), W_OK) != 0) return permErr;
    AppleDoubleFile sidecar;
    if (const OSErr err = SidecarStore::read(ref->path, &sidecar); err != noErr) return err;
    // A file without this entry opens as an empty fork, not as an error.
    if (const std::vector<std::uint8_t>* bytes = sidecar.entry(AppleDoubleFile::kResourceForkEntry))
      fork->bytes = *bytes;
    fork->isResource = true;
  } else {
    return errFSForkNotFound;
  }
  // Taken only now, so that opening the file and reading the sidecar do not hold up other forks.
  const std::lock_guard<std::mutex> lock(gForkMutex);
  const FSIORefNum refNum = registerFork(std::move(fork));
  if (refNum == 0) return tmfoErr;
  *forkRefNum = refNum;
  return noErr;
}

OSErr FSReadFork(FSIORefNum forkRefNum, std::uint16_t positionMode, std::int64_t positionOffset,
                 std::uint32_t requestCount, void* buffer, std::uint32_t* actualCount) {
  const std::lock_guard<std::mutex> lock(gForkMutex);
  OpenFork* fork = findFork(forkRefNum);
  if (fork == nullptr) return rfNumErr;
  if (buffer == nullptr && requestCount > 0) return paramErr;
  std::int64_t position = 0;
  if (const OSErr err = resolvePosition(*fork, positionMode, positionOffset, &position); err != noErr) return err;
  std::uint32_t done = 0;
  if (fork->isResource) {
    const auto size = static_cast<std::int64_t>(fork->bytes.size());
    // A position past the end would give a negative count; it becomes 0 and the read ends in
    // eofErr.
    const std::int64_t available = std::max<std::int64_t>(0, size - position);
    done = static_cast<std::uint32_t>(std::min<std::int64_t>(available, requestCount));
    if (done > 0) std::memcpy(buffer, fork->bytes.data() + position, done);
  } else {
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (done < requestCount) {
      // pread leaves the descriptor's own offset alone and may return fewer bytes than asked,
      // hence the loop. An interrupted call is repeated.
      const ssize_t got = ::pread(fork->fd, out + done, requestCount - done, static_cast<off_t>(position + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return SidecarStore::errorFromErrno(errno);
      if (got == 0) break;
      done += static_cast<std::uint32_t>(got);
    }
  }
  // A short read still delivers its bytes and moves the mark. Reading 8 bytes at position 6 of a
  // 10-byte fork copies 4, sets the mark to 10 and returns eofErr. A read error returns earlier
  // and leaves the mark unchanged.
  fork->mark = position + done;
  if (actualCount != nullptr) *actualCount = done;
  return done < requestCount ? eofErr : noErr;
}

OSErr FSWriteFork(FSIORefNum forkRefNum, std::uint16_t positionMode, std::int64_t positionOffset,
                  std::uint32_t requestCount, const void* buffer, std::uint32_t* actualCount) {
  const std::lock_guard<std::mutex> lock(gForkMutex);
  OpenFork* fork = findFork(forkRefNum);
  if (fork == nullptr) return rfNumErr;
  if (!fork->writable) return wrPermErr;
  if (buffer == nullptr && requestCount > 0) return paramErr;
  std::int64_t position = 0;
  if (const OSErr err = resolvePosition(*fork, positionMode, positionOffset, &position); err != noErr) return err;
  // Cleared before the first write, so an early failure reports no bytes written.
  if (actualCount != nullptr) *actualCount = 0;
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  if (fork->isResource) {
    // The sidecar describes entries with 32-bit offsets, and readers refuse huge forks.
    if (static_cast<std::uint64_t>(position) + requestCount > kFilesMaxParsedBytes) return dskFulErr;
    const std::size_t end = static_cast<std::size_t>(position) + requestCount;
    // A write past the end fills the gap with zeros: 4 bytes at position 12 of a 10-byte fork make
    // it 16 long, with bytes 10 and 11 zero.
    if (fork->bytes.size() < end) fork->bytes.resize(end, 0);
    std::copy_n(in, requestCount, fork->bytes.begin() + position);
    fork->dirty = true;
  } else {
    std::uint32_t done = 0;
    while (done < requestCount) {
      const ssize_t put = ::pwrite(fork->fd, in + done, requestCount - done, static_cast<off_t>(position + done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        // Bytes already written stay in the file, so the mark and the count cover them.
        fork->mark = position + done;
        if (actualCount != nullptr) *actualCount = done;
        return SidecarStore::errorFromErrno(errno);
      }
      done += static_cast<std::uint32_t>(put);
    }
  }
  fork->mark = position + requestCount;
  if (actualCount != nullptr) *actualCount = requestCount;
  return noErr;
}

OSErr FSGetForkPosition(FSIORefNum forkRefNum, std::int64_t* position) {
  const std::lock_guard<std::mutex> lock(gForkMutex);
  OpenFork* fork = findFork(forkRefNum);
  if (fork == nullptr) return rfNumErr;
  if (position == nullptr) return paramErr;
  *position = fork->mark;
  return noErr;
}

OSErr FSSetForkPosition(FSIORefNum forkRefNum, std::uint16_t positionMode, std::int64_t positionOffset) {
  const std::lock_guard<std::mutex> lock(gForkMutex);
  OpenFork* fork = findFork(forkRefNum);
  if (fork == nullptr) return rfNumErr;
  std::int64_t position = 0;
  if (const OSErr err = resolvePosition(*fork, positionMode, positionOffset, &position); err != noErr) return err;
  fork->mark = position;
  return noErr;
}

OSErr FSGetForkSize(FSIORefNum forkRefNum, std::int64_t* size) {
  const std::lock_guard<std::mutex> lock(gForkMutex);
  OpenFork* fork = findFork(forkRefNum);
  if (fork == nullptr) return rfNumErr;
  if (size == nullptr) return paramErr;
  return forkSize(*fork, size);
}

// The new length is given like a position: fsFromLEOF with -10 cuts ten bytes, and fsAtMark cuts
// or extends the fork to the mark. Added bytes are zero.
OSErr FSSetForkSize(FSIORefNum forkRefNum, std::uint16_t positionMode, std::int64_t positionOffset) {
  const std::lock_guard<std::mutex> lock(gForkMutex);
  OpenFork* fork = findFork(forkRefNum);
  if (fork == nullptr) return rfNumErr;
  if (!fork->writable) return wrPermErr;
  std::int64_t size = 0;
  if (const OSErr err = resolvePosition(*fork, positionMode, positionOffset, &size); err != noErr) return err;
  if (fork->isResource) {
    if (static_cast<std::uint64_t>(size) > kFilesMaxParsedBytes) return dskFulErr;
    fork->bytes.resize(static_cast<std::size_t>(size), 0);
    fork->dirty = true;
  } else if (::ftruncate(fork->fd, static_cast<off_t>(size)) != 0) {
    return SidecarStore::errorFromErrno(errno);
  }
  // Keeps the mark inside a shortened fork: at 80, a cut to 50 moves it to 50, while growth to 200
  // leaves it at 80.
  fork->mark = std::min(fork->mark, size);
  return noErr;
}

OSErr FSFlushFork(FSIORefNum forkRefNum) {
  const std::lock_guard<std::mutex> lock(gForkMutex);
  OpenFork* fork = findFork(forkRefNum);
  if (fork == nullptr) return rfNumErr;
  if (fork->isResource) return saveResourceFork(*fork);
  // Data writes have already gone to the file; fsync asks the system to put them on the storage
  // device.
  if (fork->writable && ::fsync(fork->fd) != 0) return SidecarStore::errorFromErrno(errno);
  return noErr;
}

OSErr FSCloseFork(FSIORefNum forkRefNum) {
  const std::lock_guard<std::mutex> lock(gForkMutex);
  OpenFork* fork = findFork(forkRefNum);
  if (fork == nullptr) return rfNumErr;
  // Saved before the entry is erased, since the bytes exist only in memory. The number is released
  // even when saving fails, so a caller that wants to retry must flush first.
  const OSErr saved = saveResourceFork(*fork);
  int closeResult = 0;
  if (fork->fd >= 0) {
    closeResult = ::close(fork->fd);
    // Stops the destructor from closing the same descriptor number again, which might by then
    // belong to another file.
    fork->fd = -1;
  }
  gForks.erase(forkRefNum);
  if (saved != noErr) return saved;
  return closeResult == 0 ? noErr : ioErr;
}

OSErr FSLockForkRange(FSIORefNum forkRefNum, std::uint64_t start, std::uint64_t length, bool lock) {
  const std::lock_guard<std::mutex> guard(gForkMutex);
  OpenFork* fork = findFork(forkRefNum);
  if (fork == nullptr) return rfNumErr;
  // A resource fork has no descriptor to lock, so the call succeeds without locking anything.
  if (fork->isResource) return noErr;
  // off_t is signed; a larger value would turn negative in the casts below and describe a
  // different range.
  if (start > static_cast<std::uint64_t>(INT64_MAX) || length > static_cast<std::uint64_t>(INT64_MAX)) return paramErr;
  struct flock range {};
  // A write lock needs a descriptor open for writing, so a read-only fork takes a shared lock.
  // These locks belong to the process: two forks open here do not exclude each other. A length of
  // 0 reaches to the end of the file, however far it grows.
  range.l_type = lock ? (fork->writable ? F_WRLCK : F_RDLCK) : F_UNLCK;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(start);
  range.l_len = static_cast<off_t>(length);
  // F_SETLK does not wait. Systems report a conflicting lock as either EAGAIN or EACCES, so both
  // give afpRangeOverlap.
  if (::fcntl(fork->fd, F_SETLK, &range) != 0) return errno == EAGAIN || errno == EACCES ? afpRangeOverlap : ioErr;
  return noErr;
}

OSErr FSGetForkCBInfo(FSIORefNum forkRefNum, FSRef* ref, bool* isResourceFork) {
  const std::lock_guard<std::mutex> lock(gForkMutex);
  OpenFork* fork = findFork(forkRefNum);
  if (fork == nullptr) return rfNumErr;
  // This is the reference given at open; it does not follow a later rename. Either result pointer
  // may be null.
  if (ref != nullptr) *ref = fork->ref;
  if (isResourceFork != nullptr) *isResourceFork = fork->isResource;
  return noErr;
}
