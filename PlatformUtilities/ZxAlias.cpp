/*
 * Makes, resolves and stores alias records, and writes them out as alias files. Paths are checked
 * and become file URLs, URLs become FSRefs through ZxCarbonUtilities, and FSRefs become the record
 * bytes in fAliasHandle. Records read from a fork, a symbolic link or a coder enter through
 * aliasWithData instead. Resolving with url() works on the stored record itself and overwrites
 * fChanged, so even a plain lookup alters the object. Writing an alias file resolves the target
 * too, because the file's type, creator and icon depend on what the target is now.
 */
#include "PlatformUtilities/ZxAlias.h"

#include "Platform/Files/AliasManager.h"
#include "Platform/Files/LaunchServices.h"
#include "Platform/FourCharCode.h"
#include "PlatformUtilities/ZxCarbonUtilities.h"
#include "PlatformUtilities/ZxResourceFork.h"

#include <sys/stat.h>

namespace {

constexpr OSType kCreatorMACS = MakeFourCharCode("MACS");
constexpr OSType kTypeFolder = MakeFourCharCode("fdrp");
constexpr OSType kTypeAppPackage = MakeFourCharCode("fapa");
constexpr OSType kTypeApplication = MakeFourCharCode("adrp");
constexpr OSType kTypePackage = MakeFourCharCode("fpka");
constexpr OSType kTypeVolume = MakeFourCharCode("hdsk");
constexpr std::uint16_t kAliasFlags = kIsAlias | kHasCustomIcon;

// stat follows links, so a symbolic link counts by what it points to, and a dangling one does not
// exist here.
bool itemExists(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

// lstat looks at the link itself; stat would report on the link's target and never show a link.
bool isSymbolicLink(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The base is optional: a missing URL, or one that gives no FSRef, yields empty, and callers go on
// without a base instead of failing.
std::optional<FSRef> usableBase(const std::optional<ZxURL>& fromURL) {
  FSRef base;
  if (!fromURL || !ZxCarbonUtilities::getFSRef(*fromURL, &base)) return std::nullopt;
  return base;
}

// Decides whether the alias file gets its own copy of the target's icon. That is so for plain
// files (type 0), for applications of both kinds, and for anything that has a custom icon; an
// ordinary folder or volume without one gets none.
bool customIconRule(OSType chosenType, std::uint16_t targetFlags) {
  return chosenType == 0 || (targetFlags & kHasCustomIcon) != 0 || chosenType == kTypeAppPackage ||
         chosenType == kTypeApplication;
}

}  // namespace

OSType aliasOSTypeFor(const ZxURL& target) {
  std::uint32_t flags = 0;
  // An item that cannot be looked up is treated as a folder.
  if (!target.isFileURL() || LSCopyItemInfoForPath(target.path(), kLSRequestBasicFlagsOnly, &flags) != noErr)
    return kTypeFolder;
  const bool application = (flags & kLSItemInfoIsApplication) != 0;
  const bool package = (flags & kLSItemInfoIsPackage) != 0;
  // The order of the tests matters because an item can carry several flags. Application with
  // package gives 'fapa', application alone 'adrp'; a plain file that is also flagged as a package
  // stops at 0 and never reaches 'fpka'.
  if (application && package) return kTypeAppPackage;
  if (application) return kTypeApplication;
  if (flags & kLSItemInfoIsPlainFile) return 0;
  if (package) return kTypePackage;
  if (flags & kLSItemInfoIsVolume) return kTypeVolume;
  return kTypeFolder;
}

std::unique_ptr<ZxAlias> ZxAlias::aliasWithURL(const ZxURL& url) { return aliasWithURL(url, std::nullopt); }

std::unique_ptr<ZxAlias> ZxAlias::aliasWithURL(const ZxURL& url, const std::optional<ZxURL>& fromURL) {
  std::unique_ptr<ZxAlias> alias(new ZxAlias());
  if (!alias->createAliasRecordFor(url, fromURL)) return nullptr;
  // A fresh record matches its target, so changed() starts out false.
  alias->fChanged = false;
  return alias;
}

std::unique_ptr<ZxAlias> ZxAlias::aliasWithPath(const std::string& path) { return aliasWithPath(path, std::nullopt); }

std::unique_ptr<ZxAlias> ZxAlias::aliasWithPath(const std::string& path, const std::optional<std::string>& fromPath) {
  // The target must exist, but a fromPath that does not exist is dropped and the alias is made
  // without a base.
  if (!itemExists(path)) return nullptr;
  if (fromPath && itemExists(*fromPath))
    return aliasWithURL(ZxURL::fileURLWithPath(path), ZxURL::fileURLWithPath(*fromPath));
  return aliasWithURL(ZxURL::fileURLWithPath(path), std::nullopt);
}

std::unique_ptr<ZxAlias> ZxAlias::aliasWithData(const std::optional<std::vector<std::uint8_t>>& data) {
  // Empty input means there was no record to read, and the factories that pass their result
  // straight in rely on this to answer null. The bytes themselves are not checked here; a bad
  // record shows up when url() tries to resolve it.
  if (!data) return nullptr;
  std::unique_ptr<ZxAlias> alias(new ZxAlias());
  alias->fAliasHandle = *data;
  alias->fHasRecord = true;
  alias->fChanged = false;
  return alias;
}

std::unique_ptr<ZxAlias> ZxAlias::initWithCoder(ZxDataCoder& coder) { return aliasWithData(coder.decodeDataObject()); }

void ZxAlias::encodeWithCoder(ZxDataCoder& coder) const {
  // An alias always holds a record, so there is always one object to write.
  coder.encodeDataObject(fAliasHandle);
}

std::unique_ptr<ZxAlias> ZxAlias::aliasWithContentsOfFile(const std::string& path) {
  // Links are handled before the fork is opened, since opening by path would follow the link and
  // look for an 'alis' resource in its target.
  if (isSymbolicLink(path)) {
    AliasHandle record;
    if (FSNewAliasFromSymbolicLink(path, &record) != noErr) return nullptr;
    return aliasWithData(record);
  }
  std::unique_ptr<ZxResourceFork> fork = ZxResourceFork::resourceForkForReadingAtPath(path);
  if (!fork) return nullptr;
  return aliasWithData(fork->dataForType(kAliasResourceType, kAliasResourceId));
}

std::unique_ptr<ZxAlias> ZxAlias::aliasWithContentsOfURL(const ZxURL& url) {
  if (!url.isFileURL()) return nullptr;
  if (isSymbolicLink(url.path())) return aliasWithContentsOfFile(url.path());
  std::unique_ptr<ZxResourceFork> fork = ZxResourceFork::resourceForkForReadingAtURL(url);
  if (!fork) return nullptr;
  return aliasWithData(fork->dataForType(kAliasResourceType, kAliasResourceId));
}

std::optional<ZxURL> ZxAlias::url() {
  FSRef target;
  bool wasChanged = false;
  // The record is passed by address, so resolving can bring it up to date in place; this is why
  // url() and path() are not const.
  const OSErr err = FSResolveAlias(nullptr, &fAliasHandle, &target, &wasChanged);
  // Stored before the error check, so a failed resolve replaces the earlier value as well.
  fChanged = wasChanged;
  if (err != noErr) return std::nullopt;
  return ZxCarbonUtilities::URLWithFSRef(&target);
}

std::optional<std::string> ZxAlias::path() {
  const std::optional<ZxURL> resolved = url();
  if (!resolved) return std::nullopt;
  return resolved->path();
}

std::optional<std::vector<std::uint8_t>> ZxAlias::data() const {
  if (!fHasRecord) return std::nullopt;
  return fAliasHandle;
}

bool ZxAlias::setURL(const ZxURL& url) { return setURL(url, std::nullopt); }

bool ZxAlias::setURL(const ZxURL& url, const std::optional<ZxURL>& fromURL) {
  FSRef target;
  if (!ZxCarbonUtilities::getFSRef(url, &target)) return false;
  const std::optional<FSRef> base = usableBase(fromURL);
  bool wasChanged = false;
  // Updates the existing record in place. On failure the method returns before fChanged is
  // touched.
  if (FSUpdateAlias(base ? &*base : nullptr, &target, &fAliasHandle, &wasChanged) != noErr) return false;
  fChanged = wasChanged;
  fHasRecord = true;
  return true;
}

bool ZxAlias::setPath(const std::string& path) { return setPath(path, std::nullopt); }

bool ZxAlias::setPath(const std::string& path, const std::optional<std::string>& fromPath) {
  if (!itemExists(path)) return false;
  if (fromPath && itemExists(*fromPath)) return setURL(ZxURL::fileURLWithPath(path), ZxURL::fileURLWithPath(*fromPath));
  return setURL(ZxURL::fileURLWithPath(path), std::nullopt);
}

bool ZxAlias::createAliasRecordFor(const ZxURL& url, const std::optional<ZxURL>& fromURL) {
  FSRef target;
  if (!ZxCarbonUtilities::getFSRef(url, &target)) return false;
  const std::optional<FSRef> base = usableBase(fromURL);
  AliasHandle record;
  // With a base the record is made relative to it; without one the minimal form is made. It is
  // built in a local, so a failure leaves fAliasHandle as it was.
  const OSErr err = base ? FSNewAlias(&*base, &target, &record) : FSNewAliasMinimal(&target, &record);
  if (err != noErr) return false;
  fAliasHandle = std::move(record);
  fHasRecord = true;
  return true;
}

bool ZxAlias::writeToFile(const std::string& path) { return writeToURL(ZxURL::fileURLWithPath(path)); }

// Opening the fork for writing creates the file if needed. The record and icon are then added to
// the open fork, and Finder information is set once save() has succeeded. Its result is not passed
// on, so true speaks for the fork alone.
bool ZxAlias::writeToURL(const ZxURL& url) {
  std::unique_ptr<ZxResourceFork> fork = ZxResourceFork::resourceForkForWritingAtURL(url);
  if (!fork) return false;
  // A copy taken before url() runs below, so the file gets the record as it stood before this
  // resolve.
  const std::optional<std::vector<std::uint8_t>> record = data();
  if (!record || !fork->addData(*record, kAliasResourceType, kAliasResourceId, std::string(kAliasResourceName)))
    return false;

  // These stay 0 when the target cannot be resolved or its Finder information cannot be read.
  std::uint16_t targetFlags = 0;
  OSType targetType = 0;
  OSType targetCreator = 0;
  const std::optional<ZxURL> target = this->url();
  if (target) ZxCarbonUtilities::finderInfoFlags(*target, &targetFlags, &targetType, &targetCreator);
  const OSType chosenType = target ? aliasOSTypeFor(*target) : kTypeFolder;
  // A plain file gives chosenType 0, so the alias takes over the file's own type and creator, for
  // example 'TEXT' with its editor's code. An application gives 'adrp' with creator 'MACS'.
  const OSType type = chosenType != 0 ? chosenType : targetType;
  const OSType creator = chosenType != 0 ? kCreatorMACS : targetCreator;

  if (customIconRule(chosenType, targetFlags)) {
    const std::optional<std::vector<std::uint8_t>> icon =
        target ? ZxResourceFork::iconFamilyDataForURL(*target) : std::nullopt;
    if (!icon || !fork->addData(*icon, kIconResourceType, kIconResourceId, std::string())) return fork->save();
    if (!fork->save()) return false;
    ZxCarbonUtilities::setFinderInfoFlags(url, kAliasFlags, kAliasFlags, type, creator);
    return true;
  }
  if (!fork->save()) return false;
  // The mask covers both flags while the value holds just kIsAlias, so a custom-icon flag left
  // from an earlier file at this place is cleared.
  ZxCarbonUtilities::setFinderInfoFlags(url, kIsAlias, kAliasFlags, type, creator);
  return true;
}
