#include "Source/Vost/VostDataFileRef.h"
#include "Source/Vost/VostOriginsJournalRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "Platform/Files/PackageFolder.h"
#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/Archive/VostFolderMove.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Zz/ZzException.h"
#include "Zz/Zz_PathHelpers.h"

namespace {

constexpr long kMaxArchivedPathBytes = 4096;

bool WritePath(VostArchiveHandler* handler, const std::string& stored, bool present) {
  if (!present) return handler->WriteUInt32(0);
  const std::string path = handler->WrittenPath(stored);
  const unsigned long length = path.size() + 1;
  return handler->WriteUInt32(length) && handler->WriteRawData(path.c_str(), length);
}

}  // namespace

std::string VostResolvedPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) return {};
  return buffer;
}

namespace {

const std::string kSetAsidePrefix = std::string(kVostSetAsideFolder) + "/";

// The name of `name` inside the set-aside folder, when `name` lies directly in it.
std::string SetAsideLeaf(const std::string& name) {
  if (name.rfind(kSetAsidePrefix, 0) != 0) return {};
  const std::string leaf = name.substr(kSetAsidePrefix.size());
  return leaf.empty() || leaf.find('/') != std::string::npos ? std::string() : leaf;
}

// The set-aside folder of the project folder, made when missing and `create` is set; null
// when anything but a folder of the package stands at its name.
std::shared_ptr<const PlatformPackageFolder> SetAsideFolder(const PlatformPackageFolder* package, bool create) {
  return package == nullptr ? nullptr : package->Subfolder(kVostSetAsideFolder, create);
}

}  // namespace

bool VostIsOwnedFileInFolder(const PlatformPackageFolder* package, const std::string& name) {
  if (package == nullptr || (name.find('/') != std::string::npos && SetAsideLeaf(name).empty())) return false;
  return package->IsRegularFile(name);
}

bool VostRemoveOwnedFile(const PlatformPackageFolder* package, const std::string& name) {
  return VostIsOwnedFileInFolder(package, name) && package->Remove(name);
}

void VostThrowIfCopyTargetTaken(const PlatformPackageFolder* package, const std::string& name,
                                const std::string& source) {
  struct stat info {};
  if (package == nullptr || name.empty() || !package->Stat(name, &info)) return;
  const std::string what = S_ISLNK(info.st_mode)   ? PlatformPackageRefusalText(ELOOP)
                           : !S_ISREG(info.st_mode) ? PlatformPackageRefusalText(ENXIO)
                                                    : std::string("is another file");
  throw ZzGenericException::WithOwnedText("\"" + std::filesystem::path(source).filename().string() +
                                              "\" was not copied into the package: \"" + name + "\" in it " + what +
                                              ", and nothing was written.",
                                          __FILE__, __LINE__);
}

// The file is removed, then the placeholder is made under a name nobody can have planted
// a link at in between (made new, never followed).
bool VostReplaceOwnedFileByPlaceholder(const PlatformPackageFolder* package, const std::string& name) {
  if (package == nullptr || name.find('/') != std::string::npos || !package->IsRegularFile(name)) return false;
  const std::string path = package->CurrentPath() + "/" + name;
  if (!package->Remove(name)) return false;
  const PlatformFileDescriptor placeholder = package->CreateNew(name, 0600);
  return placeholder && ::write(placeholder.Get(), path.data(), path.size()) == static_cast<ssize_t>(path.size());
}

std::string VostFreeSetAsideName(const PlatformPackageFolder* package, const std::string& name) {
  const auto aside = SetAsideFolder(package, true);
  if (aside == nullptr || !PlatformPackageFolder::IsPackageName(name) || name.find('/') != std::string::npos) return {};
  const std::filesystem::path file(name);
  const std::string stem = file.stem().string(), extension = file.extension().string();
  struct stat st {};
  for (int n = 1; n < 1000; ++n) {
    const std::string candidate = n == 1 ? name : stem + " " + std::to_string(n) + extension;
    // A name that is taken (by anything at all) is never reused: what lies there stays.
    if (aside->Stat(candidate, &st)) continue;
    return kSetAsidePrefix + candidate;
  }
  return {};
}

namespace {

// Whether the regular files `a` and `b` of the folder (no links) hold the same bytes; read
// in large blocks.
bool VostSameBytes(const PlatformPackageFolder& package, const std::string& a, const std::string& b) {
  const PlatformFileDescriptor first = package.OpenForReading(a), second = package.OpenForReading(b);
  struct stat one {}, two {};
  bool same = first && second && ::fstat(first.Get(), &one) == 0 && ::fstat(second.Get(), &two) == 0 &&
              one.st_size == two.st_size;
  std::vector<char> left(1 << 20), right(1 << 20);
  for (off_t at = 0; same && at < one.st_size;) {
    const ssize_t n = ::pread(first.Get(), left.data(), left.size(), at);
    same = n > 0 && ::pread(second.Get(), right.data(), size_t(n), at) == n &&
           std::memcmp(left.data(), right.data(), size_t(n)) == 0;
    at += n > 0 ? n : 0;
  }
  return same;
}

}  // namespace

std::string VostSameFileSetAsideBefore(const PlatformPackageFolder* package, const std::string& relative) {
  const std::string leaf = SetAsideLeaf(relative);
  if (package == nullptr || leaf.empty()) return {};
  const std::filesystem::path file(leaf);
  std::string stem = file.stem().string();
  const std::string extension = file.extension().string();
  // "<stem> N": the names before are "<stem>" and "<stem> 2" to "<stem> N-1".
  int number = 1;
  const size_t space = stem.rfind(' ');
  if (space != std::string::npos && space + 1 < stem.size() &&
      std::all_of(stem.begin() + long(space) + 1, stem.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
      stem.size() - space - 1 <= 3) {
    number = std::stoi(stem.substr(space + 1));
    stem.resize(space);
  }
  for (int n = 1; n < number; ++n) {
    const std::string candidate = kSetAsidePrefix + (n == 1 ? stem : stem + " " + std::to_string(n)) + extension;
    if (VostSameBytes(*package, candidate, relative)) return candidate;
  }
  return {};
}

std::string VostSetFileAside(const PlatformPackageFolder* package, const std::string& name) {
  if (package == nullptr || name.find('/') != std::string::npos || !package->IsRegularFile(name)) return {};
  const std::string relative = VostFreeSetAsideName(package, name);
  if (relative.empty()) return {};
  // A second name never replaces a name that something took in between.
  if (package->Link(name, relative)) {
    if (!package->Remove(name)) {
      package->Remove(relative);
      return {};
    }
    return relative;
  }
  if (errno == EEXIST) return {};
  return package->Rename(name, relative, false) ? relative : std::string();
}

namespace {

constexpr std::pair<VostFileOrigin, const char*> kOriginWords[] = {
    {VostFileOrigin::kRecording, "recording"},
    {VostFileOrigin::kCapture, "capture"},
    {VostFileOrigin::kImport, "import"},
    {VostFileOrigin::kRender, "render"},
};

// Prunes the journal when it reached a power of two from kOriginsJournalPruneBytes up: the
// entries of files that are gone go, and a journal of many files that are all there is read
// again only once it doubled.
void PruneFileOriginsWhenGrown(const PlatformPackageFolder& package);

}  // namespace

void VostNoteFileOrigin(const PlatformPackageFolder* package, const std::string& name, VostFileOrigin origin) {
  if (package == nullptr || origin == VostFileOrigin::kUnknown || name.empty() ||
      name.find_first_of("/\n") != std::string::npos)
    return;
  PruneFileOriginsWhenGrown(*package);
  for (const auto& [kind, word] : kOriginWords)
    if (kind == origin) package->AppendWhole(kVostOriginsJournal, std::string(word) + " " + name + "\n");
}

void VostNoteDocumentFileOrigin(const TVostDoc* doc, const std::string& path, VostFileOrigin origin) {
  if (doc != nullptr) doc->NoteFileOrigin(path, origin);
}

namespace {

// The longest line a journal entry makes: a word and a file name.
constexpr size_t kMaxOriginLineBytes = 16 + NAME_MAX + 2;

VostOriginsReadFunction& OriginsReadFunction() {
  static VostOriginsReadFunction read;
  return read;
}

// The most of a journal that is read: its last bytes, where the newest entries lie. A journal
// only grows that large unpruned by way of a program that never pruned, or a package made to
// hold one; each note prunes it when it doubles past kOriginsJournalPruneBytes.
constexpr off_t kOriginsJournalReadBytes = 16 << 20;
constexpr off_t kOriginsJournalPruneBytes = 1 << 20;

// Moves `fd` to the first whole line of the journal's last kOriginsJournalReadBytes (to its
// start when it is no longer). False when the file cannot be read there.
bool SeekToOriginsJournalTail(int fd, off_t size) {
  if (size <= kOriginsJournalReadBytes) return true;
  // From one byte before the tail: when that byte ends a line, the tail starts a whole one.
  if (::lseek(fd, size - kOriginsJournalReadBytes - 1, SEEK_SET) < 0) return false;
  char c = 0;
  for (;;) {
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0;
    if (c == '\n') return true;
  }
}

// Reads the journal a block at a time, whatever its size (its last kOriginsJournalReadBytes);
// lines longer than an entry can be are passed over. False when the journal is there but
// could not be read to its end (what was read is in `origins`).
bool ReadFileOriginsInto(const PlatformPackageFolder* package, std::map<std::string, VostFileOrigin>& origins) {
  if (package == nullptr) return true;
  const PlatformFileDescriptor fd = package->OpenForReading(kVostOriginsJournal);
  if (!fd) return errno == ENOENT;
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0 || !SeekToOriginsJournalTail(fd.Get(), st.st_size)) return false;
  const auto take = [&origins](const std::string& line) {
    const size_t space = line.find(' ');
    if (space == std::string::npos || space + 1 >= line.size()) return;
    const std::string word = line.substr(0, space), name = line.substr(space + 1);
    if (name.find_first_of(std::string("/\0", 2)) != std::string::npos || name == "." || name == "..") return;
    for (const auto& [kind, known] : kOriginWords)
      if (word == known) origins[name] = kind;
  };
  std::vector<char> block(64 * 1024);
  std::string line;
  bool overlong = false, whole = true;
  for (;;) {
    const VostOriginsReadFunction& read = OriginsReadFunction();
    const ssize_t n = read ? read(fd.Get(), block.data(), block.size()) : ::read(fd.Get(), block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) whole = false;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      const char c = block[size_t(i)];
      if (c == '\n') {
        if (!overlong) take(line);
        line.clear();
        overlong = false;
      } else if (!overlong) {
        line += c;
        if (line.size() > kMaxOriginLineBytes) {
          overlong = true;
          line.clear();
        }
      }
    }
  }
  // A last line without its end is one a crash cut short: it is ignored.
  return whole;
}

}  // namespace

VostOriginsReadFunction VostSetOriginsReadFunction(VostOriginsReadFunction read) {
  VostOriginsReadFunction before = std::move(OriginsReadFunction());
  OriginsReadFunction() = std::move(read);
  return before;
}

std::map<std::string, VostFileOrigin> VostReadFileOrigins(const PlatformPackageFolder* package) {
  std::map<std::string, VostFileOrigin> origins;
  ReadFileOriginsInto(package, origins);
  return origins;
}

void VostPruneFileOrigins(const PlatformPackageFolder* package) {
  if (package == nullptr || !package->IsRegularFile(kVostOriginsJournal)) return;
  std::map<std::string, VostFileOrigin> origins;
  // A journal that cannot be read whole is left as it is: its entries are never dropped unread.
  if (!ReadFileOriginsInto(package, origins)) return;
  std::string kept;
  struct stat st {};
  for (const auto& [name, origin] : origins)
    // A file set aside keeps its entry, for a later open that converts it.
    if (package->Stat(name, &st) || package->Stat(kSetAsidePrefix + name, &st))
      for (const auto& [kind, word] : kOriginWords)
        if (kind == origin) kept += std::string(word) + " " + name + "\n";
  // Written beside and renamed over, so that a crash leaves the old journal or the new one.
  package->WriteWhole(kVostOriginsJournal, kept);
}

namespace {

void PruneFileOriginsWhenGrown(const PlatformPackageFolder& package) {
  struct stat st {};
  if (!package.Stat(kVostOriginsJournal, &st) || !S_ISREG(st.st_mode) || st.st_size < kOriginsJournalPruneBytes) return;
  // Pruned when the next entry crosses a power of two (at most one entry of the largest size).
  const off_t next = st.st_size + off_t(kMaxOriginLineBytes);
  if (std::bit_floor(static_cast<uint64_t>(next)) > static_cast<uint64_t>(st.st_size)) VostPruneFileOrigins(&package);
}

}  // namespace

void VostNoteSetAsideFile(const PlatformPackageFolder* package, const VostRecoveredFile& file) {
  const std::string name = SetAsideLeaf(file.path);
  if (name.empty() || name.find('\n') != std::string::npos) return;
  const auto aside = SetAsideFolder(package, false);
  if (aside == nullptr) return;
  std::string word = "other";
  for (const auto& [kind, known] : kOriginWords)
    if (kind == file.origin) word = known;
  aside->AppendWhole(kVostUntoldList, word + (file.playable ? " playable " : " kept ") + name + "\n");
}

std::vector<VostRecoveredFile> VostParseUntoldList(std::string_view content) {
  std::vector<VostRecoveredFile> untold;
  size_t at = 0;
  for (size_t end; (end = content.find('\n', at)) != std::string_view::npos; at = end + 1) {
    const std::string line(content.substr(at, end - at));
    const size_t first = line.find(' '), second = first == std::string::npos ? first : line.find(' ', first + 1);
    if (second == std::string::npos || second + 1 >= line.size()) continue;
    const std::string word = line.substr(0, first), form = line.substr(first + 1, second - first - 1);
    const std::string name = line.substr(second + 1);
    if (!PlatformPackageFolder::IsPackageName(name) || name.find('/') != std::string::npos || name == kVostUntoldList)
      continue;
    VostRecoveredFile file;
    file.path = kSetAsidePrefix + name;
    for (const auto& [kind, known] : kOriginWords)
      if (word == known) file.origin = kind;
    file.playable = form == "playable";
    file.note = "set aside by an earlier open that ended before it could say so";
    if (std::none_of(untold.begin(), untold.end(), [&file](const VostRecoveredFile& other) { return other.path == file.path; }))
      untold.push_back(file);
  }
  return untold;
}

std::vector<VostRecoveredFile> VostUntoldSetAsideFiles(const PlatformPackageFolder* package) {
  const auto aside = SetAsideFolder(package, false);
  std::string content;
  // A list of a few lines; one larger than any such list is not read.
  if (aside == nullptr || !aside->ReadWhole(kVostUntoldList, &content, 1 << 20)) return {};
  std::vector<VostRecoveredFile> untold = VostParseUntoldList(content);
  std::erase_if(untold, [&aside](const VostRecoveredFile& file) { return !aside->IsRegularFile(SetAsideLeaf(file.path)); });
  return untold;
}

void VostForgetUntoldSetAsideFiles(const PlatformPackageFolder* package) {
  const auto aside = SetAsideFolder(package, false);
  if (aside != nullptr && aside->IsRegularFile(kVostUntoldList)) aside->Remove(kVostUntoldList);
}

long VostRemoveKilledTemporaries(const PlatformPackageFolder* folder, const std::string& tag,
                                 const std::function<bool(const std::string&)>& isOwnName) {
  if (folder == nullptr) return 0;
  long removed = 0;
  const std::string middle = "." + tag + "-";
  for (const std::string& name : folder->List()) {
    const size_t size = name.size();
    if (size < 1 + middle.size() + 16 + 1 || name[0] != '.') continue;
    const std::string digits = name.substr(size - 16);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }))
      continue;
    if (name.compare(size - 16 - middle.size(), middle.size(), middle) != 0) continue;
    const std::string target = name.substr(1, size - 16 - middle.size() - 1);
    if (!target.empty() && isOwnName(target) && folder->IsRegularFile(name) && folder->Remove(name)) ++removed;
  }
  return removed;
}

std::vector<std::pair<uint64_t, std::string>> VostNumberedFilesIn(const PlatformPackageFolder* package,
                                                                  std::string_view head, std::string_view tail, int base) {
  std::vector<std::pair<uint64_t, std::string>> found;
  if (package == nullptr) return found;
  for (const std::string& name : package->List()) {
    if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
      continue;
    const std::string digits = name.substr(head.size(), name.size() - head.size() - tail.size());
    const auto isDigit = [base](char c) {
      return base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : c >= '0' && c <= '9';
    };
    if (digits.size() > 16 || !std::all_of(digits.begin(), digits.end(), isDigit)) continue;
    found.emplace_back(std::stoull(digits, nullptr, base), name);
  }
  std::sort(found.begin(), found.end());
  return found;
}

bool VostIsPlaceholderFile(const PlatformPackageFolder* package, const std::string& name) {
  std::string content;
  if (package == nullptr || !package->ReadWhole(name, &content, PATH_MAX)) return false;
  const std::string tail = "/" + std::filesystem::path(name).filename().string();
  return content.size() > tail.size() && content.compare(content.size() - tail.size(), tail.size(), tail) == 0;
}

VostDataFileRef::VostDataFileRef(unsigned long index, TVostDoc* doc, const char* sourcePath)
    : fFileIndex(static_cast<uint32_t>(index)), fDoc(doc) {
  if (sourcePath != nullptr) SetSourceFilePath(sourcePath);
}

VostDataFileRef::VostDataFileRef(VostArchiveHandler* handler) : VostArchivable(handler) {
  fFileIndex = static_cast<uint32_t>(handler->ReadUInt32());
  ReadPath(handler, fHighResPath, fHasHighResPath);
  VostArchivable* highRes = handler->ReadCPPObject();
  fHighResRef = dynamic_cast<VostDataFileRef*>(highRes);
  if (highRes != nullptr && (fHighResRef == nullptr || fHighResRef == this))
    handler->FailRead("the high-resolution source of a media reference is not a media reference");
  VostArchivable* doc = handler->ReadCPPObject();
  fDoc = dynamic_cast<TVostDoc*>(doc);
  if (doc != nullptr && fDoc == nullptr) handler->FailRead("the document of a media reference is not a document");
  if (fHighResRef != nullptr) fHighResRef->AddRef();
  const unsigned long version = handler->GetFileVer();
  if (version < kVostDataFileRefSourceVersion) return;
  fOwned = handler->ReadBool();
  ReadPath(handler, fSourcePath, fHasSourcePath);
  fExternal = version >= kVostDataFileRefExternalVersion ? handler->ReadBool() : fHasSourcePath;
  // A file outside the project is never the project's to delete.
  if (fExternal) fOwned = false;
}

VostDataFileRef::~VostDataFileRef() {
  if (fHighResRef != nullptr) fHighResRef->Release();
}

void VostDataFileRef::ForgetArchivedObjects() {
  fHighResRef = nullptr;
  fDoc = nullptr;
}

void VostDataFileRef::ReadPath(VostArchiveHandler* handler, std::string& path, bool& present) {
  const unsigned long length = handler->ReadUInt32();
  present = length > 0;
  if (length == 0) return;
  if (length > kMaxArchivedPathBytes) handler->FailRead("a media path of " + std::to_string(length) + " bytes");
  handler->CheckCountFitsRemaining(static_cast<long>(length), 1);
  std::vector<char> bytes(length);
  handler->ReadRawData(bytes.data(), length);
  bytes.back() = '\0';
  path = handler->ReadPath(bytes.data());
}

void VostDataFileRef::MovePathsToFolder(const std::string& from, const std::string& to) {
  if (fHasSourcePath) fSourcePath = VostPathInMovedFolder(fSourcePath, from, to);
  if (fHasHighResPath) fHighResPath = VostPathInMovedFolder(fHighResPath, from, to);
}

bool VostDataFileRef::WriteToArchive(VostArchiveHandler* handler) const {
  return VostArchivable::WriteToArchive(handler) && handler->WriteUInt32(fFileIndex) &&
         WritePath(handler, fHighResPath, fHasHighResPath) && handler->WriteCPPObject(fHighResRef) &&
         handler->WriteCPPObject(fDoc) && handler->WriteBool(fOwned) &&
         WritePath(handler, fSourcePath, fHasSourcePath) && handler->WriteBool(fExternal);
}

void VostDataFileRef::SetSourceFilePath(const char* path) {
  fHasSourcePath = path != nullptr;
  fSourcePath = path == nullptr ? "" : path;
}

void VostDataFileRef::SetReferenceToExternalFile() {
  fOwned = false;
  fExternal = true;
}

void VostDataFileRef::UpdateForSelfContainedProject() {
  fOwned = true;
  fExternal = false;
}

std::string VostDataFileRef::GetFilePath() const {
  if (fExternal) return fSourcePath;
  return GetFilePathInSelfContainedProject();
}

std::string VostDataFileRef::GetFilePathForBase(const TVostDoc* doc, const char* base, uint32_t index) {
  const std::string folder = doc == nullptr ? "" : doc->GetProjectFolderPath();
  std::vector<char> buffer(folder.size() + std::string(base).size() + 32);
  const int size = static_cast<int>(buffer.size());
  if (!ZzAppendFileNameToPath(buffer.data(), size, folder.c_str(), base) ||
      !ZzAddIndexToFileName(buffer.data(), size, static_cast<int>(index)))
    return {};
  return buffer.data();
}

std::string VostDataFileRef::GetFilePathInSelfContainedProject() const {
  return GetFilePathForBase(fDoc, GetFileNameBase(), fFileIndex);
}

void VostDataFileRef::SetHighResSourceFile(const char* path) {
  fHasHighResPath = path != nullptr;
  fHighResPath = path == nullptr ? "" : path;
}

void VostDataFileRef::SetHighResSourceFile(VostDataFileRef* ref) {
  if (ref != nullptr) ref->AddRef();
  if (fHighResRef != nullptr) fHighResRef->Release();
  fHighResRef = ref;
}

std::string VostDataFileRef::GetHighResSourceFile() const {
  if (fHighResRef != nullptr) return fHighResRef->GetFilePath();
  return fHighResPath;
}

void VostDataFileRef::PreDestructor() {
  if (fRefCount == 0 && fDoc != nullptr) {
    if (TVostMasterMovie* movie = fDoc->GetMasterMovie()) movie->RemoveReferenceTo(this);
    // Another reference may still point at the same file (a file of the project used in
    // place, however its path is spelt): the file stays for it.
    const std::string path = GetFilePathInSelfContainedProject();
    if (fOwned && !fExternal && !fDoc->IsFileReferenced(path, this))
      fDoc->ReplaceOwnFileByPlaceholder(path);
  }
  fHighResPath.clear();
  fHasHighResPath = false;
  fSourcePath.clear();
  fHasSourcePath = false;
  SetHighResSourceFile(static_cast<VostDataFileRef*>(nullptr));
}
