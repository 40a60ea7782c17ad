/*
 * Keeps the resource forks of open files parsed in memory and answers look-ups and edits from
 * there. FSOpenResFile reads a fork through SidecarStore, parses it and files it under a reference
 * number; later calls reach it through that number or through the current file. Edits touch the
 * parsed copy and a changed flag, and UpdateResFile or CloseResFile serializes it back. The
 * open-file table is shared by the whole process behind one mutex, while the result code is held
 * per thread.
 */
#include "Platform/Files/ResourceManager.h"

#include "Platform/Files/ResourceFile.h"
#include "Platform/Files/SidecarStore.h"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace {

// One open file: its parsed resources, and the flags that decide whether they may and need to be
// written back.
struct OpenResourceFile {
  FSRef ref;
  bool writable = false;
  bool changed = false;
  ResourceFile resources;
};

// The mutex guards the other fields. It is not recursive, so a function that holds it must not
// call another public function that locks it.
struct ResourceState {
  std::mutex mutex;
  std::map<ResFileRefNum, std::unique_ptr<OpenResourceFile>> files;
  // Most recently opened last.
  std::vector<ResFileRefNum> chain;
  // 0 means no current file; numbers given out start at 2, so 0 never matches an entry in files.
  ResFileRefNum current = 0;
  ResFileRefNum next = 2;
};

ResourceState& state() {
  static ResourceState s;
  return s;
}

// Per thread, so a call on one thread cannot overwrite the result another thread is about to read
// with ResError.
thread_local OSErr tResError = noErr;

// Hands the code back so that a caller can record and return it in one expression, or drop it with
// a comma and return something else.
OSErr setError(OSErr err) {
  tResError = err;
  return err;
}

// The caller must hold the state mutex. The pointer lasts until CloseResFile erases the entry.
OpenResourceFile* fileFor(ResFileRefNum refNum) {
  const auto it = state().files.find(refNum);
  return it == state().files.end() ? nullptr : it->second.get();
}

// Looks the resource up afresh on each call, since a handle holds only a file number, type and id.
// The caller keeps the mutex for as long as it uses the pointer.
ResourceEntry* entryFor(const ResourceHandle& handle) {
  OpenResourceFile* file = fileFor(handle.file);
  return file ? file->resources.find(handle.type, handle.id) : nullptr;
}

OSErr writeResourceFile(OpenResourceFile& file) {
  // Tested before the write permission, so closing an untouched read-only file succeeds.
  if (!file.changed) return noErr;
  if (!file.writable) return wrPermErr;
  std::optional<std::vector<std::uint8_t>> bytes = file.resources.serialize();
  if (!bytes) return addResFailed;
  if (const OSErr err = SidecarStore::writeResourceFork(file.ref.path, std::move(*bytes)); err != noErr) return err;
  // Cleared only after the write succeeded; after a failure the file still counts as changed and
  // UpdateResFile can try again.
  file.changed = false;
  return noErr;
}

// Hands out numbers from 2 to 0x7FFF in rotation, so a closed file's number is not reused at once.
// After 0x7FFF the next candidate is 2 again. The loop is long enough to try every number once; -1
// means all are taken.
ResFileRefNum takeRefNum() {
  ResourceState& s = state();
  for (int tries = 0; tries < 0x7FFF; ++tries) {
    const ResFileRefNum candidate = s.next;
    s.next = static_cast<ResFileRefNum>(s.next == 0x7FFF ? 2 : s.next + 1);
    if (!s.files.contains(candidate)) return candidate;
  }
  return -1;
}

}  // namespace

OSErr ResError() { return tResError; }

void FSCreateResFile(const FSRef* parentRef, const std::string& name, FSCatalogInfoBitmap whichInfo,
                     const FSCatalogInfo* catalogInfo, FSRef* newRef, FSSpec* newSpec) {
  FSRef ref;
  OSErr err = FSCreateFileUnicode(parentRef, name, whichInfo, catalogInfo, &ref, newSpec);
  // An existing file is not a failure yet: its ref is looked up and the work goes on, but err
  // keeps dupFNErr, which the last line reports even when a map was added.
  if (err == dupFNErr) {
    if (FSMakeFSRefUnicode(parentRef, name, &ref) != noErr) {
      setError(dupFNErr);
      return;
    }
  } else if (err != noErr) {
    setError(err);
    return;
  }
  bool isDirectory = false;
  if (FSPathMakeRef(ref.path.c_str(), &ref, &isDirectory) == noErr && isDirectory) {
    setError(notAFileErr);
    return;
  }
  // Filled in before the sidecar is touched, so the caller has the ref even if a later step fails.
  if (newRef != nullptr) *newRef = ref;
  AppleDoubleFile sidecar;
  if (const OSErr readErr = SidecarStore::read(ref.path, &sidecar); readErr != noErr) {
    setError(readErr);
    return;
  }
  const std::vector<std::uint8_t>* existing = sidecar.entry(AppleDoubleFile::kResourceForkEntry);
  // FSOpenResFile refuses a missing or empty fork with eofErr, so both cases get an empty map
  // here. A fork with bytes in it is left alone.
  if (existing == nullptr || existing->empty()) {
    sidecar.setEntry(AppleDoubleFile::kResourceForkEntry, *ResourceFile().serialize());
    if (const OSErr writeErr = SidecarStore::write(ref.path, sidecar); writeErr != noErr) {
      setError(writeErr);
      return;
    }
  }
  setError(err);
}

ResFileRefNum FSOpenResFile(const FSRef* ref, std::int8_t permission) {
  bool isDirectory = false;
  FSRef checked;
  if (ref == nullptr) return setError(paramErr), -1;
  if (const OSErr err = FSPathMakeRef(ref->path.c_str(), &checked, &isDirectory); err != noErr)
    return setError(err), -1;
  if (isDirectory) return setError(notAFileErr), -1;
  // Either bit asks for writing: 1 & 0x06 is 0 and opens read-only, 3 & 0x06 is 2 and opens for
  // writing.
  const bool writable = (permission & 0x06) != 0;
  if (writable && ::access(checked.path.c_str(), W_OK) != 0) return setError(permErr), -1;

  ResourceState& s = state();
  const std::lock_guard<std::mutex> lock(s.mutex);
  // A file already open is not parsed twice: its existing number becomes current and is returned,
  // so its unsaved edits stay visible to all users of that file.
  for (const auto& [refNum, file] : s.files) {
    if (file->ref.path == checked.path) {
      s.current = refNum;
      return setError(noErr), refNum;
    }
  }
  AppleDoubleFile sidecar;
  if (const OSErr err = SidecarStore::read(checked.path, &sidecar); err != noErr) return setError(err), -1;
  const std::vector<std::uint8_t>* fork = sidecar.entry(AppleDoubleFile::kResourceForkEntry);
  if (fork == nullptr || fork->empty()) return setError(eofErr), -1;
  std::optional<ResourceFile> parsed = ResourceFile::parse(*fork);
  if (!parsed) return setError(mapReadErr), -1;

  auto file = std::make_unique<OpenResourceFile>();
  file->ref = checked;
  file->writable = writable;
  file->resources = std::move(*parsed);
  // Taken after reading and parsing have succeeded, so a file that fails to open leaves the table,
  // the chain and the current file as they were.
  const ResFileRefNum refNum = takeRefNum();
  if (refNum < 0) return setError(tmfoErr), -1;
  s.files[refNum] = std::move(file);
  s.chain.push_back(refNum);
  s.current = refNum;
  return setError(noErr), refNum;
}

OSErr UpdateResFile(ResFileRefNum refNum) {
  const std::lock_guard<std::mutex> lock(state().mutex);
  OpenResourceFile* file = fileFor(refNum);
  if (file == nullptr) return setError(resFNotFound);
  return setError(writeResourceFile(*file));
}

void CloseResFile(ResFileRefNum refNum) {
  ResourceState& s = state();
  const std::lock_guard<std::mutex> lock(s.mutex);
  OpenResourceFile* file = fileFor(refNum);
  if (file == nullptr) {
    setError(resFNotFound);
    return;
  }
  // Must come before the erase, which destroys the object that file points to; the result is held
  // until the end so that ResError answers for the write.
  const OSErr err = writeResourceFile(*file);
  s.files.erase(refNum);
  std::erase(s.chain, refNum);
  // Falls back to the most recently opened file that remains. With 2, 3 and 4 open and 4 current,
  // closing 4 makes 3 current, while closing 2 leaves 4 current.
  if (s.current == refNum) s.current = s.chain.empty() ? 0 : s.chain.back();
  setError(err);
}

ResFileRefNum CurResFile() {
  const std::lock_guard<std::mutex> lock(state().mutex);
  setError(noErr);
  return state().current;
}

// Accepts 0 to leave no file current. The chain keeps its opening order, so this does not affect
// which file CloseResFile falls back to.
void UseResFile(ResFileRefNum refNum) {
  ResourceState& s = state();
  const std::lock_guard<std::mutex> lock(s.mutex);
  if (refNum != 0 && fileFor(refNum) == nullptr) {
    setError(resFNotFound);
    return;
  }
  s.current = refNum;
  setError(noErr);
}

ResourceHandle Get1Resource(OSType type, std::int16_t id) {
  ResourceState& s = state();
  const std::lock_guard<std::mutex> lock(s.mutex);
  OpenResourceFile* file = fileFor(s.current);
  if (file == nullptr) return setError(resFNotFound), ResourceHandle();
  // Set before the search: having a current file is what counts as success, and an absent resource
  // is told by the null handle alone.
  setError(noErr);
  if (file->resources.find(type, id) == nullptr) return ResourceHandle();
  return ResourceHandle{s.current, type, id};
}

ResourceHandle Get1NamedResource(OSType type, const std::string& name) {
  ResourceState& s = state();
  const std::lock_guard<std::mutex> lock(s.mutex);
  OpenResourceFile* file = fileFor(s.current);
  if (file == nullptr) return setError(resFNotFound), ResourceHandle();
  setError(noErr);
  const ResourceEntry* entry = file->resources.findNamed(type, name);
  if (entry == nullptr) return ResourceHandle();
  return ResourceHandle{s.current, type, entry->id};
}

std::vector<std::uint8_t> ResourceData(const ResourceHandle& handle) {
  const std::lock_guard<std::mutex> lock(state().mutex);
  const ResourceEntry* entry = entryFor(handle);
  if (entry == nullptr) return setError(resNotFound), std::vector<std::uint8_t>();
  setError(noErr);
  return entry->data;
}

// Each output may be null when the caller does not want it; when the look-up fails none of them is
// written.
void GetResInfo(const ResourceHandle& handle, std::int16_t* id, OSType* type, std::string* name) {
  const std::lock_guard<std::mutex> lock(state().mutex);
  const ResourceEntry* entry = entryFor(handle);
  if (entry == nullptr) {
    setError(resNotFound);
    return;
  }
  if (id != nullptr) *id = entry->id;
  if (type != nullptr) *type = entry->type;
  if (name != nullptr) *name = entry->name;
  setError(noErr);
}

std::int16_t GetResAttrs(const ResourceHandle& handle) {
  const std::lock_guard<std::mutex> lock(state().mutex);
  const ResourceEntry* entry = entryFor(handle);
  if (entry == nullptr) return setError(resNotFound), 0;
  setError(noErr);
  return entry->attributes;
}

// Alters the entry in memory without marking the file changed; ChangedResource does that. Only the
// low byte is kept, so 0x0120 is stored as 0x20.
void SetResAttrs(const ResourceHandle& handle, std::int16_t attributes) {
  const std::lock_guard<std::mutex> lock(state().mutex);
  ResourceEntry* entry = entryFor(handle);
  if (entry == nullptr) {
    setError(resNotFound);
    return;
  }
  entry->attributes = static_cast<std::uint8_t>(attributes);
  setError(noErr);
}

// Marks the whole file, not one resource, because writeResourceFile serializes the complete fork.
void ChangedResource(const ResourceHandle& handle) {
  const std::lock_guard<std::mutex> lock(state().mutex);
  OpenResourceFile* file = fileFor(handle.file);
  if (file == nullptr || file->resources.find(handle.type, handle.id) == nullptr) {
    setError(resNotFound);
    return;
  }
  if (!file->writable) {
    setError(wrPermErr);
    return;
  }
  file->changed = true;
  setError(noErr);
}

void AddResource(std::vector<std::uint8_t> data, OSType type, std::int16_t id, const std::string& name) {
  ResourceState& s = state();
  const std::lock_guard<std::mutex> lock(s.mutex);
  OpenResourceFile* file = fileFor(s.current);
  if (file == nullptr) {
    setError(resFNotFound);
    return;
  }
  if (!file->writable) {
    setError(wrPermErr);
    return;
  }
  // A resource map stores a name's length in one byte, hence the limit of 255.
  if (name.size() > 255 || file->resources.find(type, id) != nullptr) {
    setError(addResFailed);
    return;
  }
  ResourceEntry entry;
  entry.type = type;
  entry.id = id;
  entry.name = name;
  entry.hasName = !name.empty();
  entry.data = std::move(data);
  file->resources.add(std::move(entry));
  file->changed = true;
  setError(noErr);
}

void RemoveResource(const ResourceHandle& handle) {
  const std::lock_guard<std::mutex> lock(state().mutex);
  OpenResourceFile* file = fileFor(handle.file);
  if (file == nullptr) {
    setError(resNotFound);
    return;
  }
  if (!file->writable) {
    setError(wrPermErr);
    return;
  }
  // An open file without this resource gives rmvResFailed, whereas a handle to a closed file gave
  // resNotFound above.
  if (!file->resources.remove(handle.type, handle.id)) {
    setError(rmvResFailed);
    return;
  }
  file->changed = true;
  setError(noErr);
}

// Nothing to free: a handle owns no memory and ResourceData returns copies.
void ReleaseResource(const ResourceHandle&) { setError(noErr); }

std::int16_t Count1Types() {
  ResourceState& s = state();
  const std::lock_guard<std::mutex> lock(s.mutex);
  OpenResourceFile* file = fileFor(s.current);
  if (file == nullptr) return setError(resFNotFound), 0;
  setError(noErr);
  // Capped so that a larger count cannot turn negative in 16 bits.
  return static_cast<std::int16_t>(std::min<std::size_t>(file->resources.types().size(), 0x7FFF));
}

// Indexes run from 1 to Count1Types, so index 1 reads types[0]. An index outside that range stores
// 0 and reports resNotFound.
void Get1IndType(OSType* type, std::int16_t index) {
  ResourceState& s = state();
  const std::lock_guard<std::mutex> lock(s.mutex);
  OpenResourceFile* file = fileFor(s.current);
  if (file == nullptr || type == nullptr) {
    setError(file == nullptr ? resFNotFound : paramErr);
    return;
  }
  const std::vector<std::uint32_t> types = file->resources.types();
  if (index < 1 || static_cast<std::size_t>(index) > types.size()) {
    *type = 0;
    setError(resNotFound);
    return;
  }
  *type = types[static_cast<std::size_t>(index - 1)];
  setError(noErr);
}

std::int16_t Unique1ID(OSType type) {
  ResourceState& s = state();
  const std::lock_guard<std::mutex> lock(s.mutex);
  OpenResourceFile* file = fileFor(s.current);
  if (file == nullptr) return setError(resFNotFound), 0;
  setError(noErr);
  // Ids below 128 are kept for the system.
  for (std::int32_t id = 128; id <= 0x7FFF; ++id)
    if (file->resources.find(type, static_cast<std::int16_t>(id)) == nullptr) return static_cast<std::int16_t>(id);
  setError(addResFailed);
  return 0;
}
