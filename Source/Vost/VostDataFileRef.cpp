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

#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/Archive/VostFolderMove.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMasterMovie.h"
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

bool VostIsOwnedPathInFolder(const std::string& folder, const std::string& path) {
  if (folder.empty() || path.empty()) return false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const std::string resolvedFolder = VostResolvedPath(folder);
  const std::string parent = VostResolvedPath(std::filesystem::path(path).parent_path().string());
  return !resolvedFolder.empty() && parent == resolvedFolder;
}

// The file is removed, then the placeholder is made under a name nobody can have planted
// a link at in between (O_EXCL with O_NOFOLLOW).
bool VostReplaceOwnedFileByPlaceholder(const std::string& folder, const std::string& path) {
  if (!VostIsOwnedPathInFolder(folder, path)) return false;
  if (std::remove(path.c_str()) != 0) return false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = ::write(fd, path.data(), path.size()) == static_cast<ssize_t>(path.size());
  return ::close(fd) == 0 && written;
}

std::string VostFreeSetAsideName(const std::string& folder, const std::string& name) {
  const std::string aside = folder + "/" + kVostSetAsideFolder;
  struct stat st {};
  if (::lstat(aside.c_str(), &st) != 0) {
    if (::mkdir(aside.c_str(), 0755) != 0 && errno != EEXIST) return {};
  } else if (!S_ISDIR(st.st_mode)) {
    return {};
  }
  const std::filesystem::path file(name);
  const std::string stem = file.stem().string(), extension = file.extension().string();
  for (int n = 1; n < 1000; ++n) {
    const std::string candidate = n == 1 ? name : stem + " " + std::to_string(n) + extension;
    // A name that is taken (by anything at all) is never reused: what lies there stays.
    if (::lstat((aside + "/" + candidate).c_str(), &st) == 0) continue;
    return std::string(kVostSetAsideFolder) + "/" + candidate;
  }
  return {};
}

namespace {

// Whether the regular files `a` and `b` (no links) hold the same bytes; read in large blocks.
bool VostSameBytes(const std::string& a, const std::string& b) {
  const int first = ::open(a.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  const int second = ::open(b.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat one {}, two {};
  bool same = first >= 0 && second >= 0 && ::fstat(first, &one) == 0 && ::fstat(second, &two) == 0 &&
              S_ISREG(one.st_mode) && S_ISREG(two.st_mode) && one.st_size == two.st_size;
  std::vector<char> left(1 << 20), right(1 << 20);
  for (off_t at = 0; same && at < one.st_size;) {
    const ssize_t n = ::pread(first, left.data(), left.size(), at);
    same = n > 0 && ::pread(second, right.data(), size_t(n), at) == n && std::memcmp(left.data(), right.data(), size_t(n)) == 0;
    at += n > 0 ? n : 0;
  }
  if (first >= 0) ::close(first);
  if (second >= 0) ::close(second);
  return same;
}

}  // namespace

std::string VostSameFileSetAsideBefore(const std::string& folder, const std::string& relative) {
  const std::string prefix = std::string(kVostSetAsideFolder) + "/";
  if (folder.empty() || relative.rfind(prefix, 0) != 0) return {};
  const std::filesystem::path file(relative.substr(prefix.size()));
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
    const std::string candidate = prefix + (n == 1 ? stem : stem + " " + std::to_string(n)) + extension;
    if (VostSameBytes(folder + "/" + candidate, folder + "/" + relative)) return candidate;
  }
  return {};
}

std::string VostSetFileAside(const std::string& folder, const std::string& path) {
  if (!VostIsOwnedPathInFolder(folder, path)) return {};
  const std::string relative = VostFreeSetAsideName(folder, std::filesystem::path(path).filename().string());
  if (relative.empty()) return {};
  const std::string target = folder + "/" + relative;
  // A hard link never replaces a name that something took in between.
  if (::link(path.c_str(), target.c_str()) == 0) {
    if (::unlink(path.c_str()) != 0) {
      ::unlink(target.c_str());
      return {};
    }
    return relative;
  }
  if (errno == EEXIST) return {};
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0 || std::rename(path.c_str(), target.c_str()) != 0) return {};
  return relative;
}

namespace {

constexpr std::pair<VostFileOrigin, const char*> kOriginWords[] = {
    {VostFileOrigin::kRecording, "recording"},
    {VostFileOrigin::kCapture, "capture"},
    {VostFileOrigin::kImport, "import"},
    {VostFileOrigin::kRender, "render"},
};

bool AppendWhole(const std::string& path, const std::string& text, bool create) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
  if (fd < 0) return false;
  struct stat st {};
  bool written = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                 ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && written;
}

// Prunes the journal of `folder` when it reached a power of two from
// kOriginsJournalPruneBytes up: the entries of files that are gone go, and a journal of many
// files that are all there is read again only once it doubled.
void PruneFileOriginsWhenGrown(const std::string& folder);

}  // namespace

void VostNoteFileOrigin(const std::string& folder, const std::string& path, VostFileOrigin origin) {
  if (folder.empty() || path.empty() || origin == VostFileOrigin::kUnknown) return;
  const std::string name = std::filesystem::path(path).filename().string();
  if (name.empty() || name.find('\n') != std::string::npos) return;
  PruneFileOriginsWhenGrown(folder);
  for (const auto& [kind, word] : kOriginWords)
    if (kind == origin) AppendWhole(folder + "/" + kVostOriginsJournal, std::string(word) + " " + name + "\n", true);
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

// Reads the journal of `folder` a block at a time, whatever its size (its last
// kOriginsJournalReadBytes); lines longer than an entry can be are passed over. False when the journal is there but could not be read to
// its end (what was read is in `origins`).
bool ReadFileOriginsInto(const std::string& folder, std::map<std::string, VostFileOrigin>& origins) {
  const std::string path = folder + "/" + kVostOriginsJournal;
  const int fd = folder.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return folder.empty() || errno == ENOENT;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !SeekToOriginsJournalTail(fd, st.st_size)) {
    ::close(fd);
    return false;
  }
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
    const ssize_t n = read ? read(fd, block.data(), block.size()) : ::read(fd, block.data(), block.size());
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
  ::close(fd);
  return whole;
}

}  // namespace

VostOriginsReadFunction VostSetOriginsReadFunction(VostOriginsReadFunction read) {
  VostOriginsReadFunction before = std::move(OriginsReadFunction());
  OriginsReadFunction() = std::move(read);
  return before;
}

std::map<std::string, VostFileOrigin> VostReadFileOrigins(const std::string& folder) {
  std::map<std::string, VostFileOrigin> origins;
  ReadFileOriginsInto(folder, origins);
  return origins;
}

void VostPruneFileOrigins(const std::string& folder) {
  const std::string path = folder + "/" + kVostOriginsJournal;
  struct stat st {};
  if (folder.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  std::map<std::string, VostFileOrigin> origins;
  // A journal that cannot be read whole is left as it is: its entries are never dropped unread.
  if (!ReadFileOriginsInto(folder, origins)) return;
  std::string kept;
  for (const auto& [name, origin] : origins)
    // A file set aside keeps its entry, for a later open that converts it.
    if (::lstat((folder + "/" + name).c_str(), &st) == 0 ||
        ::lstat((folder + "/" + kVostSetAsideFolder + "/" + name).c_str(), &st) == 0)
      for (const auto& [kind, word] : kOriginWords)
        if (kind == origin) kept += std::string(word) + " " + name + "\n";
  // Written beside and renamed over, so that a crash leaves the old journal or the new one.
  const std::string temporary = path + ".new";
  ::unlink(temporary.c_str());
  if (!AppendWhole(temporary, kept, true) || std::rename(temporary.c_str(), path.c_str()) != 0)
    ::unlink(temporary.c_str());
}

namespace {

void PruneFileOriginsWhenGrown(const std::string& folder) {
  struct stat st {};
  if (::lstat((folder + "/" + kVostOriginsJournal).c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size < kOriginsJournalPruneBytes)
    return;
  // Pruned when the next entry crosses a power of two (at most one entry of the largest size).
  const off_t next = st.st_size + off_t(kMaxOriginLineBytes);
  if (std::bit_floor(static_cast<uint64_t>(next)) > static_cast<uint64_t>(st.st_size))
    VostPruneFileOrigins(folder);
}

}  // namespace

void VostNoteSetAsideFile(const std::string& folder, const VostRecoveredFile& file) {
  const std::string prefix = std::string(kVostSetAsideFolder) + "/";
  if (folder.empty() || file.path.rfind(prefix, 0) != 0) return;
  const std::string name = file.path.substr(prefix.size());
  if (name.empty() || name.find('/') != std::string::npos || name.find('\n') != std::string::npos) return;
  std::string word = "other";
  for (const auto& [kind, known] : kOriginWords)
    if (kind == file.origin) word = known;
  AppendWhole(folder + "/" + prefix + kVostUntoldList,
              word + (file.playable ? " playable " : " kept ") + name + "\n", true);
}

std::vector<VostRecoveredFile> VostUntoldSetAsideFiles(const std::string& folder) {
  std::vector<VostRecoveredFile> untold;
  const std::string aside = folder + "/" + kVostSetAsideFolder;
  const std::string path = aside + "/" + kVostUntoldList;
  struct stat st {};
  // A list of a few lines; one larger than any such list is not read.
  if (folder.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (1 << 20))
    return untold;
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return untold;
  std::string content(static_cast<size_t>(st.st_size), '\0');
  content.resize(std::fread(content.data(), 1, content.size(), in));
  std::fclose(in);
  size_t at = 0;
  for (size_t end; (end = content.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = content.substr(at, end - at);
    const size_t first = line.find(' '), second = first == std::string::npos ? first : line.find(' ', first + 1);
    if (second == std::string::npos || second + 1 >= line.size()) continue;
    const std::string word = line.substr(0, first), form = line.substr(first + 1, second - first - 1);
    const std::string name = line.substr(second + 1);
    if (name.find('/') != std::string::npos || name == kVostUntoldList ||
        ::lstat((aside + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      continue;
    VostRecoveredFile file;
    file.path = std::string(kVostSetAsideFolder) + "/" + name;
    for (const auto& [kind, known] : kOriginWords)
      if (word == known) file.origin = kind;
    file.playable = form == "playable";
    file.note = "set aside by an earlier open that ended before it could say so";
    if (std::none_of(untold.begin(), untold.end(), [&file](const VostRecoveredFile& other) { return other.path == file.path; }))
      untold.push_back(file);
  }
  return untold;
}

void VostForgetUntoldSetAsideFiles(const std::string& folder) {
  if (folder.empty()) return;
  const std::string path = folder + "/" + kVostSetAsideFolder + "/" + kVostUntoldList;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
}

long VostRemoveKilledTemporaries(const std::string& folder, const std::string& tag,
                                 const std::function<bool(const std::string&)>& isOwnName) {
  long removed = 0;
  const std::string middle = "." + tag + "-";
  std::error_code error;
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    const size_t size = name.size();
    if (size < 1 + middle.size() + 16 + 1 || name[0] != '.') continue;
    const std::string digits = name.substr(size - 16);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }))
      continue;
    if (name.compare(size - 16 - middle.size(), middle.size(), middle) != 0) continue;
    const std::string target = name.substr(1, size - 16 - middle.size() - 1);
    if (!target.empty() && isOwnName(target)) found.push_back(entry.path().string());
  }
  for (const std::string& path : found)
    if (VostIsOwnedPathInFolder(folder, path) && std::remove(path.c_str()) == 0) ++removed;
  return removed;
}

std::vector<std::pair<uint64_t, std::string>> VostNumberedFilesIn(const std::string& folder, std::string_view head,
                                                                  std::string_view tail, int base) {
  std::vector<std::pair<uint64_t, std::string>> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
      continue;
    const std::string digits = name.substr(head.size(), name.size() - head.size() - tail.size());
    const auto isDigit = [base](char c) {
      return base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : c >= '0' && c <= '9';
    };
    if (digits.size() > 16 || !std::all_of(digits.begin(), digits.end(), isDigit))
      continue;
    found.emplace_back(std::stoull(digits, nullptr, base), name);
  }
  std::sort(found.begin(), found.end());
  return found;
}

bool VostIsPlaceholderFile(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > PATH_MAX) return false;
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return false;
  std::string content(static_cast<size_t>(st.st_size), '\0');
  const size_t read = std::fread(content.data(), 1, content.size(), in);
  std::fclose(in);
  const std::string tail = "/" + std::filesystem::path(path).filename().string();
  return read == content.size() && content.size() > tail.size() &&
         content.compare(content.size() - tail.size(), tail.size(), tail) == 0;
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
      VostReplaceOwnedFileByPlaceholder(fDoc->GetProjectFolderPath(), path);
  }
  fHighResPath.clear();
  fHasHighResPath = false;
  fSourcePath.clear();
  fHasSourcePath = false;
  SetHighResSourceFile(static_cast<VostDataFileRef*>(nullptr));
}
