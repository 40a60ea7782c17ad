/*
 * Converts file names between POSIX paths, URLs, FSRefs, FSSpecs, HFS-style paths and Pascal
 * strings, and reads and writes Finder information. The URL functions check for a file URL and
 * then hand its path to the path functions, which call the File Manager. Finder information goes
 * through an FSSpec obtained the same way, and each setter reads the whole FileInfo, changes its
 * own fields and writes it back. There is no shared state, so calls can come in any order.
 */
#include "PlatformUtilities/ZxCarbonUtilities.h"

#include "Platform/Files/AliasManager.h"
#include "Platform/Files/MacRomanText.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Counts the terminating zero, so the longest path that passes has 1023 bytes.
constexpr std::size_t kPathBufferSize = 1024;

// Keeps empty parts: "/a/b" split at "/" gives "", "a" and "b". Even an empty text gives one empty
// part, so callers may use front() without a check.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// A ":" in a POSIX name is a "/" in an HFS name and the other way round.
std::string swapSeparators(std::string name, char from, char to) {
  for (char& c : name)
    if (c == from) c = to;
  return name;
}

// Follows symbolic links, so a link to a folder is a folder; an item that cannot be examined is
// not.
bool isFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool readFinderInfo(const ZxURL& url, FileInfo* info) {
  FSSpec spec;
  return ZxCarbonUtilities::getFSSpec(url, &spec) && FSpGetFInfo(&spec, info) == noErr;
}

bool writeFinderInfo(const ZxURL& url, const FileInfo& info) {
  FSSpec spec;
  return ZxCarbonUtilities::getFSSpec(url, &spec) && FSpSetFInfo(&spec, &info) == noErr;
}

// Drops the fraction and clamps to the 16-bit range: 12.9 gives 12, -3.7 gives -3 and 40000 gives
// 32767. Casting an out-of-range double directly would be undefined behavior.
std::int16_t truncatedCoordinate(double value) {
  const double t = std::trunc(value);
  // Written as a negated comparison so that NaN, which fails every ordered comparison, ends here
  // too and never reaches the cast.
  if (!(t >= INT16_MIN)) return INT16_MIN;
  if (t > INT16_MAX) return INT16_MAX;
  return static_cast<std::int16_t>(t);
}

}  // namespace

// --- paths ----------------------------------------------------------------------------

std::optional<std::string> ZxCarbonUtilitiesPaths::stringWithFSRef(const FSRef* ref) {
  std::string path;
  if (FSRefMakePath(ref, &path) != noErr || path.size() + 1 > kPathBufferSize) return std::nullopt;
  return path;
}

bool ZxCarbonUtilitiesPaths::getFSRef(const std::string& path, FSRef* ref) {
  return ref != nullptr && FSPathMakeRef(path.c_str(), ref, nullptr) == noErr;
}

bool ZxCarbonUtilitiesPaths::getFSSpec(const std::string& path, FSSpec* spec) {
  FSRef ref;
  // The FSRef comes first because the File Manager makes the FSSpec from it; the item must
  // therefore exist.
  if (!getFSRef(path, &ref) || spec == nullptr) return false;
  return FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, spec, nullptr) == noErr;
}

std::string ZxCarbonUtilitiesPaths::fileSystemPathHFSStyle(const std::string& path) {
  // The folder test decides whether the result ends in a colon, so the answer depends on the disk
  // as well as on the text.
  const ZxURL url = ZxURL::fileURLWithPath(path, isFolder(path));
  return ZxCarbonUtilities::fileSystemPathHFSStyle(url);
}

// Turns "Root:Users:a/b" into "/Users/a:b". The first part must be the volume name, and both
// "Root" and "Root:" give "/".
std::optional<std::string> ZxCarbonUtilitiesPaths::pathFromFileSystemPathHFSStyle(const std::string& hfsPath) {
  std::vector<std::string> parts = split(hfsPath, ':');
  if (parts.front() != kZxRootVolumeName) return std::nullopt;
  // One trailing colon just marks a folder, so its empty part is dropped. Further empty parts, as
  // in "Root::x", are refused below.
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  std::string path;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    // "." and ".." are ordinary names between colons but would be steps through the tree in a
    // POSIX path, so they cannot be carried over.
    if (parts[i].empty() || parts[i] == "." || parts[i] == "..") return std::nullopt;
    path += "/" + swapSeparators(parts[i], '/', ':');
  }
  return path.empty() ? std::string("/") : path;
}

std::string ZxCarbonUtilitiesPaths::resolveAliasFile(const std::string& path) {
  FSRef ref;
  if (!getFSRef(path, &ref)) return path;
  bool isFolderTarget = false;
  bool wasAliased = false;
  // On success ref has been replaced by the target; an error or an ordinary file gives back the
  // path unchanged.
  if (FSResolveAliasFile(&ref, true, &isFolderTarget, &wasAliased) != noErr || !wasAliased) return path;
  return stringWithFSRef(&ref).value_or(path);
}

std::string ZxCarbonUtilitiesPaths::stringWithPascalString(const std::uint8_t* pascal) {
  if (pascal == nullptr) return std::string();
  // The length byte comes first and there is no terminating zero, so the length has to be passed
  // explicitly.
  return UTF8FromMacRoman(std::string(reinterpret_cast<const char*>(pascal + 1), pascal[0]));
}

bool ZxCarbonUtilitiesPaths::pascalString(const std::string& text, std::uint8_t* buffer, std::size_t length) {
  std::string encoded;
  if (buffer == nullptr || length == 0 || !MacRomanFromUTF8(text, &encoded)) return false;
  // The length byte counts to 255 and also takes a place itself: a 32-byte buffer holds at most 31
  // bytes of text. Both limits apply to the Mac Roman bytes, not to the UTF-8 input.
  if (encoded.size() > 255 || encoded.size() + 1 > length) return false;
  buffer[0] = static_cast<std::uint8_t>(encoded.size());
  std::memcpy(buffer + 1, encoded.data(), encoded.size());
  return true;
}

std::string ZxCarbonUtilitiesPaths::trimWhitespace(const std::string& text) {
  static const char* const kWhitespace = " \t\n\r\v\f";
  const std::size_t first = text.find_first_not_of(kWhitespace);
  if (first == std::string::npos) return std::string();
  const std::size_t last = text.find_last_not_of(kWhitespace);
  return text.substr(first, last - first + 1);
}

// --- URLs -----------------------------------------------------------------------------

std::optional<ZxURL> ZxCarbonUtilities::URLWithFSRef(const FSRef* ref) {
  std::string path;
  if (FSRefMakePath(ref, &path) != noErr) return std::nullopt;
  return ZxURL::fileURLWithPath(path, isFolder(path));
}

ZxURL ZxCarbonUtilities::URLWithFileSystemPathHFSStyle(const std::string& hfsPath) {
  const std::optional<std::string> path = ZxCarbonUtilitiesPaths::pathFromFileSystemPathHFSStyle(hfsPath);
  // Read from the original text, because the converted path no longer has the trailing colon.
  const bool folder = !hfsPath.empty() && hfsPath.back() == ':';
  return ZxURL::fileURLWithPath(path.value_or("/"), folder);
}

bool ZxCarbonUtilities::getFSRef(const ZxURL& url, FSRef* ref) {
  return url.isFileURL() && ZxCarbonUtilitiesPaths::getFSRef(url.path(), ref);
}

bool ZxCarbonUtilities::getFSSpec(const ZxURL& url, FSSpec* spec) {
  return url.isFileURL() && ZxCarbonUtilitiesPaths::getFSSpec(url.path(), spec);
}

ZxURL ZxCarbonUtilities::URLByDeletingLastPathComponent(const ZxURL& url) {
  return url.URLByDeletingLastPathComponent();
}

std::string ZxCarbonUtilities::fileSystemPathHFSStyle(const ZxURL& url) {
  std::string hfs = kZxRootVolumeName;
  const std::string path = url.path();
  // Empty parts from the leading slash or doubled slashes are skipped. A folder "/Users/a:b"
  // becomes "Root:Users:a/b:", and "/" becomes "Root:".
  for (const std::string& part : split(path, '/'))
    if (!part.empty()) hfs += ":" + swapSeparators(part, ':', '/');
  if (url.hasDirectoryPath() || path == "/") hfs += ":";
  return hfs;
}

std::optional<ZxURL> ZxCarbonUtilities::resolveAliasFile(const ZxURL& url) {
  FSRef ref;
  if (!getFSRef(url, &ref)) return std::nullopt;
  bool isFolderTarget = false;
  bool wasAliased = false;
  // An ordinary file gives empty here, where the path version gives back its input.
  if (FSResolveAliasFile(&ref, true, &isFolderTarget, &wasAliased) != noErr || !wasAliased) return std::nullopt;
  return URLWithFSRef(&ref);
}

// Any output pointer may be null. When the read fails the outputs are untouched, so callers should
// set defaults first.
bool ZxCarbonUtilities::finderInfoFlags(const ZxURL& url, std::uint16_t* flags, OSType* type, OSType* creator) {
  FileInfo info;
  if (!readFinderInfo(url, &info)) return false;
  if (flags != nullptr) *flags = info.finderFlags;
  if (type != nullptr) *type = info.fileType;
  if (creator != nullptr) *creator = info.fileCreator;
  return true;
}

ZxPoint ZxCarbonUtilities::finderLocation(const ZxURL& url) {
  FileInfo info;
  // Failure gives (0, 0), which cannot be told apart from an item located there.
  if (!readFinderInfo(url, &info)) return ZxPoint();
  return ZxPoint{static_cast<double>(info.location.h), static_cast<double>(info.location.v)};
}

bool ZxCarbonUtilities::setFinderInfoFlags(const ZxURL& url, std::uint16_t flags, std::uint16_t mask, OSType type,
                                           OSType creator) {
  FileInfo info;
  if (!readFinderInfo(url, &info)) return false;
  info.fileType = type;
  info.fileCreator = creator;
  // Bits in the mask come from flags, the rest from the file. With old flags 0x0401, mask 0x8400
  // and flags 0x8000 the result is 0x8001. Type and creator have no mask and are replaced.
  info.finderFlags = static_cast<std::uint16_t>((info.finderFlags & ~mask) | (flags & mask));
  return writeFinderInfo(url, info);
}

bool ZxCarbonUtilities::setFinderLocation(const ZxURL& url, ZxPoint point) {
  FileInfo info;
  if (!readFinderInfo(url, &info)) return false;
  info.location.h = truncatedCoordinate(point.x);
  info.location.v = truncatedCoordinate(point.y);
  return writeFinderInfo(url, info);
}

bool ZxCarbonUtilitiesInfoFlags::hasCustomIcon(const ZxURL& url) {
  std::uint16_t flags = 0;
  return ZxCarbonUtilities::finderInfoFlags(url, &flags, nullptr, nullptr) && (flags & kHasCustomIcon) != 0;
}
