#include "Source/Vost/VostDataFileRef.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "Source/Vost/Archive/VostArchiveHandler.h"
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

std::string VostSetFileAside(const std::string& folder, const std::string& path) {
  if (!VostIsOwnedPathInFolder(folder, path)) return {};
  const std::filesystem::path file(path);
  const std::string aside = folder + "/" + kVostSetAsideFolder;
  struct stat st {};
  if (::lstat(aside.c_str(), &st) != 0) {
    if (::mkdir(aside.c_str(), 0755) != 0 && errno != EEXIST) return {};
  } else if (!S_ISDIR(st.st_mode)) {
    return {};
  }
  const std::string stem = file.stem().string(), extension = file.extension().string();
  for (int n = 1; n < 1000; ++n) {
    const std::string name = n == 1 ? file.filename().string() : stem + " " + std::to_string(n) + extension;
    const std::string target = aside + "/" + name;
    if (::lstat(target.c_str(), &st) == 0) continue;
    if (std::rename(path.c_str(), target.c_str()) != 0) return {};
    return std::string(kVostSetAsideFolder) + "/" + name;
  }
  return {};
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
  path.assign(bytes.data());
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
