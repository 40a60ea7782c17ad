/*
 * Reads and changes the resource fork of a file through the Resource Manager. The factories end in
 * initForPermission, which creates the file if writing is asked for, opens the fork and gives the
 * reference number to an object that closes it when destroyed. The Resource Manager works on one
 * process-wide current file and reports through ResError(), so each operation makes its fork
 * current for a short scope and checks the error after each step that matters. Most
 * single-resource operations share operateOnResourceUsingFunction and differ in their callback.
 * Changes are written by save(), while the two whole-fork methods go to the file directly.
 */
#include "PlatformUtilities/ZxResourceFork.h"

#include "Platform/Files/LaunchServices.h"
#include "Platform/Files/MacRomanText.h"
#include "Platform/Files/ResourceManager.h"
#include "PlatformUtilities/ZxCarbonUtilities.h"
#include "PlatformUtilities/ZxLog.h"

#include <sys/stat.h>

#include <filesystem>

namespace {

constexpr std::size_t kMaxNameCharacters = 1024;
// The File Manager calls below take 32-bit byte counts, so a larger fork cannot be moved in one
// call.
constexpr std::uint64_t kMaxWholeForkSize = 0xFFFFFFFFull;

using ZxResourceCallback = bool (*)(const ResourceHandle& handle, OSType type, const std::string* name,
                                    std::int16_t resourceId, void* context);

// Makes the fork current for one call and makes the previous file current again on every
// path out.
class CurrentResourceFile {
 public:
  // The previous file is noted before UseResFile changes it; the other order would lose what the
  // destructor has to restore.
  explicit CurrentResourceFile(ResFileRefNum refNum) : fPrevious(CurResFile()) {
    UseResFile(refNum);
    // When the switch failed, callers must stop, or they would work on whichever file was current
    // before.
    fOk = ResError() == noErr;
  }
  ~CurrentResourceFile() { UseResFile(fPrevious); }
  CurrentResourceFile(const CurrentResourceFile&) = delete;
  CurrentResourceFile& operator=(const CurrentResourceFile&) = delete;
  bool ok() const { return fOk; }

 private:
  ResFileRefNum fPrevious;
  bool fOk = false;
};

// A resource name is Mac Roman text of at most 255 bytes, the most its length byte counts.
bool toPascalName(const std::string& name, std::string* encoded) {
  return MacRomanFromUTF8(name, encoded) && encoded->size() <= 255;
}

// Counts UTF-16 units without converting. Continuation bytes (0x80 to 0xBF) add nothing, and a
// lead byte from 0xF0 up stands for a character that needs a surrogate pair. "a" counts 1, a
// two-byte "é" 1 and a four-byte emoji 2.
std::size_t utf16Length(const std::string& utf8) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if ((c & 0xC0) == 0x80) continue;
    units += (c >= 0xF0) ? 2 : 1;
  }
  return units;
}

// Finds one resource, by name if one is given and otherwise by id, and passes it to the callback.
// A resource that is not there can arrive as a null handle, and the callback decides whether that
// is a failure. The context pointer is untyped: each caller must pass the exact type its callback
// casts to.
bool operateOnResourceUsingFunction(ResFileRefNum fileReference, OSType type, const std::string* name,
                                    std::int16_t resourceId, ZxResourceCallback callback, void* context) {
  const CurrentResourceFile current(fileReference);
  if (!current.ok()) return false;
  ResourceHandle handle;
  if (name != nullptr) {
    std::string encoded;
    if (!toPascalName(*name, &encoded)) return false;
    // The "1" calls search the current file alone, so a resource of the same type in another open
    // file is not picked up.
    handle = Get1NamedResource(type, encoded);
  } else {
    handle = Get1Resource(type, resourceId);
  }
  if (ResError() != noErr) return false;
  const bool answer = callback(handle, type, name, resourceId, context);
  // Released after the callback has returned, so callbacks must copy what they need and not keep
  // the handle.
  if (handle) ReleaseResource(handle);
  return answer;
}

std::optional<std::vector<std::uint8_t>> dataFromResourceHandle(const ResourceHandle& handle) {
  if (!handle) return std::nullopt;
  std::vector<std::uint8_t> data = ResourceData(handle);
  if (ResError() != noErr) return std::nullopt;
  return data;
}

// Context is a std::optional of a byte vector. An existing resource of zero length gives an empty
// vector and true; a missing one gives false.
bool getDataFunction(const ResourceHandle& handle, OSType, const std::string*, std::int16_t, void* context) {
  auto* out = static_cast<std::optional<std::vector<std::uint8_t>>*>(context);
  *out = dataFromResourceHandle(handle);
  return out->has_value();
}

bool removeResourceFunction(const ResourceHandle& handle, OSType, const std::string*, std::int16_t, void*) {
  // Nothing to remove counts as success, which lets addData use removal as its first step for new
  // and existing resources alike.
  if (!handle) return true;
  RemoveResource(handle);
  return ResError() == noErr;
}

// Context is a std::optional string, which receives the name converted from Mac Roman to UTF-8.
bool getNameFunction(const ResourceHandle& handle, OSType, const std::string*, std::int16_t, void* context) {
  if (!handle) return false;
  std::string name;
  GetResInfo(handle, nullptr, nullptr, &name);
  if (ResError() != noErr) return false;
  *static_cast<std::optional<std::string>*>(context) = UTF8FromMacRoman(name);
  return true;
}

bool getIdFunction(const ResourceHandle& handle, OSType, const std::string*, std::int16_t, void* context) {
  if (!handle) return false;
  GetResInfo(handle, static_cast<std::int16_t*>(context), nullptr, nullptr);
  return ResError() == noErr;
}

bool getAttributesFunction(const ResourceHandle& handle, OSType, const std::string*, std::int16_t, void* context) {
  if (!handle) return false;
  const std::int16_t attributes = GetResAttrs(handle);
  if (ResError() != noErr) return false;
  *static_cast<std::int16_t*>(context) = attributes;
  return true;
}

bool setAttributesFunction(const ResourceHandle& handle, OSType, const std::string*, std::int16_t, void* context) {
  if (!handle) return false;
  // The purgeable and changed bits are taken out of whatever the caller passed.
  const auto attributes = static_cast<std::int16_t>(*static_cast<std::int16_t*>(context) & ~(resPurgeable | resChanged));
  SetResAttrs(handle, attributes);
  if (ResError() != noErr) return false;
  // Marks the resource as changed, so that the next update of the file writes it out.
  ChangedResource(handle);
  return ResError() == noErr;
}

}  // namespace


std::unique_ptr<ZxResourceFork> ZxResourceFork::resourceForkForReadingAtURL(const ZxURL& url) {
  return initForPermission(kReadPermission, url);
}

std::unique_ptr<ZxResourceFork> ZxResourceFork::resourceForkForWritingAtURL(const ZxURL& url) {
  return initForPermission(kWritePermission, url);
}

// Refuses a path with nothing behind it before any Resource Manager call is made.
std::unique_ptr<ZxResourceFork> ZxResourceFork::resourceForkForReadingAtPath(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return nullptr;
  return initForPermission(kReadPermission, path);
}

std::unique_ptr<ZxResourceFork> ZxResourceFork::resourceForkForWritingAtPath(const std::string& path) {
  return initForPermission(kWritePermission, path);
}

std::unique_ptr<ZxResourceFork> ZxResourceFork::initForPermission(std::int8_t permission, const ZxURL& url) {
  if (!url.isFileURL()) return nullptr;
  return initForPermission(permission, url.path());
}

// Either bit of 0x06 in the permission asks for writing, and the file and its fork are then
// created first. Any other permission opens just what exists. The result is null on every failure.
std::unique_ptr<ZxResourceFork> ZxResourceFork::initForPermission(std::int8_t permission, const std::string& path) {
  if (path.empty()) return nullptr;
  if ((permission & 0x06) != 0) {
    const std::filesystem::path full(path);
    FSRef parent;
    std::string parentPath = full.parent_path().string();
    // A bare name such as "icons" has an empty parent path, which stands for the current folder.
    if (parentPath.empty()) parentPath = ".";
    if (!ZxCarbonUtilitiesPaths::getFSRef(parentPath, &parent)) return nullptr;
    const std::string name = full.filename().string();
    // A path that ends in a slash has no file name and is refused.
    if (name.empty() || utf16Length(name) > kMaxNameCharacters) return nullptr;
    FSCreateResFile(&parent, name, kFSCatInfoNone, nullptr, nullptr, nullptr);
    // dupFNErr means the file is already there, which is fine because the next step opens it.
    if (ResError() != noErr && ResError() != dupFNErr) return nullptr;
  }
  FSRef ref;
  // Taken after the creation step, because an FSRef can be made only for an item that exists.
  if (!ZxCarbonUtilitiesPaths::getFSRef(path, &ref)) return nullptr;
  const ResFileRefNum refNum = FSOpenResFile(&ref, permission);
  if (refNum <= 0) return nullptr;
  if (ResError() != noErr && ResError() != dupFNErr) {
    // No object owns the reference number yet, so it has to be closed here.
    CloseResFile(refNum);
    return nullptr;
  }
  // From here the object owns the reference number. It also keeps the FSRef, which the whole-fork
  // methods need to open the fork on their own.
  return std::unique_ptr<ZxResourceFork>(new ZxResourceFork(refNum, ref));
}

ZxResourceFork::~ZxResourceFork() {
  if (fFileReference > 0) CloseResFile(fFileReference);
}

bool ZxResourceFork::addData(const std::vector<std::uint8_t>& data, OSType type, std::int16_t resourceId,
                             const std::optional<std::string>& name) {
  // An existing resource with this type and id goes first, so adding replaces it and does not
  // leave two under one id.
  if (!removeType(type, resourceId)) return false;
  // removeType has already put the previous file back, so the fork must be made current again.
  const CurrentResourceFile current(fFileReference);
  if (!current.ok()) return false;
  std::string encoded;
  // Without a name, encoded stays empty and the resource is added with an empty name.
  if (name && !toPascalName(*name, &encoded)) return false;
  AddResource(data, type, resourceId, encoded);
  return ResError() == noErr;
}

bool ZxResourceFork::addData(const std::vector<std::uint8_t>& data, OSType type, const std::optional<std::string>& name) {
  if (!name) ZxLog("A resource is added without a name; a free id is taken.");
  std::int16_t resourceId = 0;
  {
    // The free id is looked up in this fork, so it must be current. The scope ends before addData,
    // which does its own switching.
    const CurrentResourceFile current(fFileReference);
    if (!current.ok()) return false;
    // The id is unique within its type, so the removal step in addData finds nothing to replace.
    resourceId = Unique1ID(type);
    if (ResError() != noErr) return false;
  }
  return addData(data, type, resourceId, name);
}

std::optional<std::vector<std::uint8_t>> ZxResourceFork::dataForType(OSType type, std::int16_t resourceId) const {
  std::optional<std::vector<std::uint8_t>> data;
  if (!operateOnResourceUsingFunction(fFileReference, type, nullptr, resourceId, getDataFunction, &data)) return std::nullopt;
  return data;
}

std::optional<std::vector<std::uint8_t>> ZxResourceFork::dataForType(OSType type, const std::string& name) const {
  std::optional<std::vector<std::uint8_t>> data;
  // The id 0 is a filler; with a name given it is not looked at.
  if (!operateOnResourceUsingFunction(fFileReference, type, &name, 0, getDataFunction, &data)) return std::nullopt;
  return data;
}

std::optional<std::vector<OSType>> ZxResourceFork::everyResourceType() const {
  const CurrentResourceFile current(fFileReference);
  if (!current.ok()) return std::nullopt;
  const std::int16_t count = Count1Types();
  if (ResError() != noErr) {
    ZxLog("The resource types of the fork cannot be counted");
    return std::nullopt;
  }
  std::vector<OSType> types;
  types.reserve(static_cast<std::size_t>(count));
  // Indexes start at 1. With a count of 32767 the upper test can never fail, so index > 0 ends the
  // loop when the 16-bit index wraps to a negative value.
  for (std::int16_t index = 1; index > 0 && index <= count; ++index) {
    OSType type = 0;
    Get1IndType(&type, index);
    if (ResError() != noErr) {
      ZxLog("The resource type at index " + std::to_string(index) + " cannot be read");
      // A type that cannot be read is logged and left out, so the result can be shorter than the
      // count.
      continue;
    }
    types.push_back(type);
  }
  return types;
}

bool ZxResourceFork::removeType(OSType type, std::int16_t resourceId) {
  return operateOnResourceUsingFunction(fFileReference, type, nullptr, resourceId, removeResourceFunction, nullptr);
}

std::optional<std::string> ZxResourceFork::nameOfResourceType(OSType type, std::int16_t resourceId) const {
  std::optional<std::string> name;
  if (!operateOnResourceUsingFunction(fFileReference, type, nullptr, resourceId, getNameFunction, &name)) return std::nullopt;
  return name;
}

bool ZxResourceFork::getId(std::int16_t* resourceId, OSType type, const std::string& name) const {
  // Found into a local, so the caller's value stays as it was on failure. A null resourceId turns
  // the call into a test of whether the name exists.
  std::int16_t found = 0;
  if (!operateOnResourceUsingFunction(fFileReference, type, &name, 0, getIdFunction, &found)) return false;
  if (resourceId != nullptr) *resourceId = found;
  return true;
}

bool ZxResourceFork::getAttributeFlags(std::int16_t* attributes, OSType type, std::int16_t resourceId) const {
  std::int16_t found = 0;
  if (!operateOnResourceUsingFunction(fFileReference, type, nullptr, resourceId, getAttributesFunction, &found))
    return false;
  // As in getId, the output is written on success alone and may be null.
  if (attributes != nullptr) *attributes = found;
  return true;
}

bool ZxResourceFork::setAttributeFlags(std::int16_t attributes, OSType type, std::int16_t resourceId) {
  ZxLog("Setting resource attribute flags is not supported");
  return operateOnResourceUsingFunction(fFileReference, type, nullptr, resourceId, setAttributesFunction, &attributes);
}

// Reads the raw bytes of the fork through the File Manager, so resources added but not yet saved
// do not show up.
std::optional<std::vector<std::uint8_t>> ZxResourceFork::dataForEntireResourceFork() const {
  std::string forkName;
  FSGetResourceForkName(&forkName);
  FSIORefNum fork = 0;
  if (FSOpenFork(&fRef, forkName, fsRdPerm, &fork) != noErr) return std::nullopt;
  std::int64_t size = 0;
  std::optional<std::vector<std::uint8_t>> data;
  // A negative size becomes a huge number in the unsigned cast and is refused together with forks
  // that are too large.
  if (FSGetForkSize(fork, &size) == noErr && static_cast<std::uint64_t>(size) <= kMaxWholeForkSize) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::uint32_t read = 0;
    // A short read counts as failure: data stays empty unless every byte has arrived.
    if (FSReadFork(fork, fsFromStart, 0, static_cast<std::uint32_t>(size), bytes.data(), &read) == noErr &&
        read == static_cast<std::uint64_t>(size))
      data = std::move(bytes);
  }
  FSCloseFork(fork);
  return data;
}

// Replaces the whole fork with the given bytes, which must already form a complete resource fork;
// nothing here checks their layout. Empty input is refused.
bool ZxResourceFork::writeEntireResourceFork(const std::vector<std::uint8_t>& data) {
  if (data.empty() || data.size() > kMaxWholeForkSize) return false;
  std::string forkName;
  FSGetResourceForkName(&forkName);
  FSIORefNum fork = 0;
  if (FSOpenFork(&fRef, forkName, fsWrPerm, &fork) != noErr) return false;
  std::uint32_t written = 0;
  // The size is set before writing, so old content cannot remain behind shorter data: 200 bytes
  // over a fork of 500 leave 200.
  const bool ok = FSSetForkSize(fork, fsFromStart, static_cast<std::int64_t>(data.size())) == noErr &&
                  FSWriteFork(fork, fsFromStart, 0, static_cast<std::uint32_t>(data.size()), data.data(), &written) ==
                      noErr &&
                  written == data.size();
  // FSCloseFork stands first in the condition so that it runs even after a failed write; with ok
  // first it would be skipped and the fork left open.
  return FSCloseFork(fork) == noErr && ok;
}

// Writes the pending resource changes to the file while the fork stays open for more.
bool ZxResourceFork::save() { return UpdateResFile(fFileReference) == noErr; }

// Asks for the icon data of the item itself, which needs no open fork. Empty means that the item
// or its icon could not be found.
std::optional<std::vector<std::uint8_t>> ZxResourceFork::iconFamilyDataForURL(const ZxURL& url) {
  FSRef ref;
  if (!ZxCarbonUtilities::getFSRef(url, &ref)) return std::nullopt;
  std::vector<std::uint8_t> family;
  if (IconFamilyDataForPath(ref.path, &family) != noErr) return std::nullopt;
  return family;
}

std::optional<std::vector<std::uint8_t>> ZxResourceFork::iconFamilyDataForFile(const std::string& path) {
  return iconFamilyDataForURL(ZxURL::fileURLWithPath(path));
}
