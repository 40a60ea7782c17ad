#include "Source/Vost/_ME/MEAudioChunkFileManager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>

#include "Platform/Files/FileManager.h"
#include "Platform/Files/PackageFolder.h"
#include "Platform/NewFile.h"
#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/Archive/VostFolderMove.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/VostDataFileRef.h"
#include "Source/Vost/_ME/MEApplicationServices.h"
#include "Source/Vost/_ME/MECompoundAudioFile.h"
#include "Source/Vost/_ME/MEMTGAAudioFile.h"
#include "Source/Vost/_ME/MEMTGAWave.h"
#include "Source/Vost/_ME/MESFPAudioFile.h"
#include "Zz/MIProgressBarDlgManager.h"
#include "Zz/ZzException.h"
#include "Zz/ZzFileHelpers.h"
#include "Zz/Zz_PathHelpers.h"
#include "Zz/ZzString.h"

namespace {

bool ReadFlag(VostArchiveHandler* handler) { return handler->ReadSInt32() != 0; }

// The sound file behind an external entry: its path, or the target of its link file.
std::string SFPPathOf(const MEChunkFileInfo& info) {
  if (info.fInternal || !info.HasPath()) return {};
  std::error_code error;
  if (!info.fPathIsAlias || !std::filesystem::is_symlink(info.fPath, error)) return info.fPath;
  return VostResolvedPath(info.fPath);
}

// Whether the file `path` leads to (links followed) lies outside `folder`: a file that cannot
// be resolved counts as outside.
bool LeadsOutsideFolder(const std::string& path, const std::string& folder) {
  const std::string file = VostResolvedPath(path);
  const std::string inside = VostResolvedPath(folder);
  if (file.empty() || inside.empty()) return true;
  return !(file.size() > inside.size() && file.compare(0, inside.size(), inside) == 0 &&
           (inside == "/" || file[inside.size()] == '/'));
}

// The name in the project folder of `path` when it is a link lying in the folder itself: a
// link made there for a sound elsewhere, not the sound it leads to. Empty otherwise.
std::string LinkInFolder(const TVostDoc& doc, const std::string& path) {
  const std::string name = doc.PackageNameOf(path);
  struct stat st {};
  return !name.empty() && name.find('/') == std::string::npos && doc.Package()->Stat(name, &st) &&
                 S_ISLNK(st.st_mode)
             ? name
             : std::string();
}

}  // namespace

// ---- entries ----

bool MEChunkFileInfo::WriteToArchive(VostArchiveHandler* handler) const {
  // A copy that leaves out the file of an entry gets a blank entry in its place: internal,
  // without a path, never deletable (the index stays taken, and whatever a later session puts
  // at its name is not the clean-up's). A copy leaves out only files no object it holds uses;
  // undo records, which it does not hold, may still count uses of them here.
  if (HasPath() && handler->IsWrittenLeftOut(fPath))
    return handler->WriteSInt32(1) && handler->WriteSInt32(0) && handler->WriteSInt32(0) && handler->WriteSInt32(0);
  if (!handler->WriteSInt32(fInternal ? 1 : 0) || !handler->WriteSInt32(fPathIsAlias ? 1 : 0))
    return false;
  if (!HasPath()) return handler->WriteSInt32(0) && handler->WriteSInt32(fDeletable ? 1 : 0);
  const std::string path = handler->WrittenPath(fPath);
  const long length = static_cast<long>(path.size() + 1);
  return handler->WriteSInt32(length) && handler->WriteRawData(path.c_str(), length) &&
         handler->WriteSInt32(fDeletable ? 1 : 0);
}

void MEChunkFileInfo::ReadFromArchive(VostArchiveHandler* handler) {
  fInternal = ReadFlag(handler);
  fPathIsAlias = handler->GetFileVer() >= 0x10035 ? ReadFlag(handler) : false;
  const long length = handler->ReadSInt32();
  if (length < 0 || length > MEAudioChunkFileManager::kMaxPathBytes)
    handler->FailRead("a chunk file path of " + std::to_string(length) + " bytes");
  if (length > 0) {
    handler->CheckCountFitsRemaining(length, 1);
    std::string bytes(static_cast<size_t>(length), '\0');
    handler->ReadRawData(bytes.data(), static_cast<unsigned long>(length));
    fPath = handler->ReadPath(bytes.c_str());
  }
  fDeletable = ReadFlag(handler);
  // Only an internal file named after its index belongs to the package.
  if (!fInternal || HasPath()) fDeletable = false;
  if (!fInternal && !HasPath()) handler->FailRead("an external chunk file without a path");
}

// ---- table ----

MEAudioChunkFileManager::MEAudioChunkFileManager(TVostDoc* doc) : fDoc(doc) {}

MEAudioChunkFileManager::~MEAudioChunkFileManager() = default;

MEChunkFileInfo* MEAudioChunkFileManager::Entry(MEAudioChunkFileIndex index) const {
  std::shared_lock lock(fTableLock);
  if (index < 0 || static_cast<size_t>(index) >= fEntries.size()) return nullptr;
  return fEntries[static_cast<size_t>(index)].get();
}

MEAudioChunkFileIndex MEAudioChunkFileManager::Append(std::unique_ptr<MEChunkFileInfo> info) {
  std::unique_lock lock(fTableLock);
  fEntries.push_back(std::move(info));
  return static_cast<MEAudioChunkFileIndex>(fEntries.size() - 1);
}

MEAudioChunkFileIndex MEAudioChunkFileManager::AllocateNewZeroRefMTGAChunkIndex() {
  // The new file goes into the folder the document holds, wherever it is now. Once that
  // folder is gone, the entry has no file: whatever took the folder's old place is another
  // folder, never written into.
  if (fDoc != nullptr && !fDoc->FollowProjectFolder()) {
    auto unplaced = std::make_unique<MEChunkFileInfo>();
    unplaced->fUnplaced = true;
    unplaced->fDeletable = false;
    // Not counted as allocated: nothing at its number is this process's to remove.
    return Append(std::move(unplaced));
  }
  const PlatformPackageFolder* package = fDoc != nullptr ? fDoc->Package() : nullptr;
  for (;;) {
    const MEAudioChunkFileIndex index = Append(std::make_unique<MEChunkFileInfo>());
    struct stat st {};
    // An entry of any kind takes the number; creating the file new guards the rest.
    const std::string name = package == nullptr ? std::string() : fDoc->PackageNameOf(GetMTGAPath(index));
    if (name.empty() || !package->Stat(name, &st)) {
      // Entries are added on one thread: the table only grows, so the index is the last.
      fAllocatedEnd.store(long(index) + 1, std::memory_order_relaxed);
      Entry(index)->fMadeHere = true;
      return index;
    }
    // Not this process's file: the clean-up leaves it.
    Entry(index)->fDeletable = false;
  }
}

MEAudioChunk MEAudioChunkFileManager::AllocateNewZeroRefMTGAChunk() {
  MEAudioChunk chunk(fDoc);
  chunk.SetFileIndex(AllocateNewZeroRefMTGAChunkIndex());
  return chunk;
}

void MEAudioChunkFileManager::SetChunkFileExternalSFP(MEAudioChunkFileIndex index, const char* path) {
  MEChunkFileInfo* info = Entry(index);
  if (info == nullptr || path == nullptr) return;
  info->fInternal = false;
  info->fPath = path;
  info->fPathIsAlias = true;
  info->fDeletable = false;
}

void MEAudioChunkFileManager::DiscardUnusedEntry(MEAudioChunkFileIndex index) {
  std::unique_lock lock(fTableLock);
  if (index < 0 || static_cast<size_t>(index) >= fEntries.size()) return;
  if (fEntries[static_cast<size_t>(index)]->fRefCount.load(std::memory_order_acquire) != 0) return;
  // Its number stays without a file: were it given again, it would count as this process's.
  if (fEntries[static_cast<size_t>(index)]->fUnplaced) return;
  if (static_cast<size_t>(index) + 1 == fEntries.size()) {
    fEntries.pop_back();
    return;
  }
  // The number stays taken, and stays this process's.
  const bool madeHere = fEntries[static_cast<size_t>(index)]->fMadeHere;
  fEntries[static_cast<size_t>(index)] = std::make_unique<MEChunkFileInfo>();
  fEntries[static_cast<size_t>(index)]->fMadeHere = madeHere;
}

void MEAudioChunkFileManager::RetainFile(MEAudioChunkFileIndex index) {
  if (index < 0) return;
  MEChunkFileInfo* info = Entry(index);
  if (info == nullptr) std::abort();
  info->fRefCount.fetch_add(1, std::memory_order_relaxed);
}

void MEAudioChunkFileManager::ReleaseFile(MEAudioChunkFileIndex index) {
  if (index < 0) return;
  MEChunkFileInfo* info = Entry(index);
  if (info == nullptr) std::abort();
  info->fRefCount.fetch_sub(1, std::memory_order_acq_rel);
}

const MEChunkFileInfo* MEAudioChunkFileManager::GetChunkFileInfo(MEAudioChunkFileIndex index) const {
  return Entry(index);
}

long MEAudioChunkFileManager::GetNbChunkFileInfos() const {
  std::shared_lock lock(fTableLock);
  return static_cast<long>(fEntries.size());
}

int32_t MEAudioChunkFileManager::GetRefCount(MEAudioChunkFileIndex index) const {
  const MEChunkFileInfo* info = Entry(index);
  return info == nullptr ? 0 : info->fRefCount.load(std::memory_order_acquire);
}

bool MEAudioChunkFileManager::IsChunkFileMTGA(MEAudioChunkFileIndex index) const {
  const MEChunkFileInfo* info = Entry(index);
  return info != nullptr && info->fInternal;
}

std::string MEAudioChunkFileManager::GetMTGAPath(const TVostDoc* doc, MEAudioChunkFileIndex index) {
  return MEMTGAAudioFile::GetChunkFilePath(doc == nullptr ? "" : doc->GetProjectFolderPath(), index);
}

std::string MEAudioChunkFileManager::GetMTGAPath(MEAudioChunkFileIndex index) const {
  return GetMTGAPath(fDoc, index);
}

bool MEAudioChunkFileManager::GetMTGAPath(char* buffer, unsigned long size, MEAudioChunkFileIndex index) const {
  const std::string path = GetMTGAPath(index);
  if (buffer == nullptr || path.size() >= size) return false;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return true;
}

std::string MEAudioChunkFileManager::GetPath(MEAudioChunkFileIndex index) const {
  {
    // Copied under the table lock: a package renamed while open moves the paths meanwhile.
    std::shared_lock lock(fTableLock);
    if (index < 0 || static_cast<size_t>(index) >= fEntries.size()) return {};
    const MEChunkFileInfo& info = *fEntries[static_cast<size_t>(index)];
    if (info.HasPath()) return info.fPath;
    if (info.fUnplaced) return {};
  }
  return GetMTGAPath(index);
}

bool MEAudioChunkFileManager::GetPath(char* buffer, unsigned long size, MEAudioChunkFileIndex index) const {
  const std::string path = GetPath(index);
  if (buffer == nullptr || path.empty() || path.size() >= size) return false;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return true;
}

std::string MEAudioChunkFileManager::GetSFPPath(MEAudioChunkFileIndex index) const {
  MEChunkFileInfo copy;
  {
    std::shared_lock lock(fTableLock);
    if (index < 0 || static_cast<size_t>(index) >= fEntries.size()) return {};
    const MEChunkFileInfo& info = *fEntries[static_cast<size_t>(index)];
    copy.fInternal = info.fInternal;
    copy.fPath = info.fPath;
    copy.fPathIsAlias = info.fPathIsAlias;
  }
  return SFPPathOf(copy);
}

// Only an internal, index-named file whose resolved folder is the resolved project folder.
bool MEAudioChunkFileManager::RemoveOwnedFile(MEAudioChunkFileIndex index) const {
  if (fDoc == nullptr) return false;
  return fDoc->RemoveOwnFile(GetMTGAPath(index));
}

bool MEAudioChunkFileManager::IsUnusedOwnedEntry(MEAudioChunkFileIndex index) const {
  const MEChunkFileInfo* info = Entry(index);
  return info != nullptr && info->fRefCount.load(std::memory_order_acquire) == 0 && info->fInternal &&
         !info->HasPath() && info->fDeletable;
}

long MEAudioChunkFileManager::DeleteUnusedFiles(const std::vector<MEAudioChunkFileIndex>& indexes) {
  long removed = 0;
  for (const MEAudioChunkFileIndex index : indexes) {
    if (IsUnusedOwnedEntry(index) && RemoveOwnedFile(index)) ++removed;
  }
  return removed;
}

long MEAudioChunkFileManager::DeleteUnusedFiles() {
  long removed = 0;
  const long count = GetNbChunkFileInfos();
  for (long i = 0; i < count; ++i) {
    const auto index = static_cast<MEAudioChunkFileIndex>(i);
    if (IsUnusedOwnedEntry(index) && RemoveOwnedFile(index)) ++removed;
  }
  for (long i = count; i < fAllocatedEnd.load(std::memory_order_relaxed); ++i)
    if (RemoveOwnedFile(static_cast<MEAudioChunkFileIndex>(i))) ++removed;
  return removed;
}

long MEAudioChunkFileManager::ForgetUnusedEntriesFrom(MEAudioChunkFileIndex first) {
  if (fDoc == nullptr) return 0;
  long removed = 0;
  // From the last entry down: an unused last entry leaves the table, so that its number is
  // given again.
  for (long i = GetNbChunkFileInfos() - 1; i >= std::max<long>(first, 0); --i) {
    const auto index = static_cast<MEAudioChunkFileIndex>(i);
    const MEChunkFileInfo* info = Entry(index);
    if (info == nullptr || !info->fMadeHere || info->fUnplaced ||
        info->fRefCount.load(std::memory_order_acquire) != 0)
      continue;
    if (IsUnusedOwnedEntry(index)) {
      if (RemoveOwnedFile(index)) ++removed;
      DiscardUnusedEntry(index);
      continue;
    }
    // Only a link that lies in the project folder: the sound it leads to is the user's, and
    // an entry whose link is elsewhere was not made by an import.
    if (!info->fInternal && info->fPathIsAlias) {
      const std::string link = LinkInFolder(*fDoc, info->fPath);
      if (!link.empty() && fDoc->Package()->Remove(link)) {
        ++removed;
        DiscardUnusedEntry(index);
      }
    }
  }
  return removed;
}

std::vector<MEAudioChunkFileIndex> MEAudioChunkFileManager::IndexesNotSaved() const {
  std::vector<MEAudioChunkFileIndex> indexes;
  const long count = GetNbChunkFileInfos();
  const long end = fAllocatedEnd.load(std::memory_order_relaxed);
  for (long i = fSavedCount.load(std::memory_order_relaxed); i < end; ++i) {
    const auto index = static_cast<MEAudioChunkFileIndex>(i);
    const MEChunkFileInfo* info = i < count ? Entry(index) : nullptr;
    // Beyond the table, below the allocated end: an entry this process made and discarded.
    if (info == nullptr || (info->fMadeHere && info->fInternal && !info->HasPath())) indexes.push_back(index);
  }
  return indexes;
}

long MEAudioChunkFileManager::DeleteFilesNotSaved() {
  long removed = 0;
  for (const MEAudioChunkFileIndex index : IndexesNotSaved())
    if (RemoveOwnedFile(index)) ++removed;
  return removed;
}

std::vector<std::string> MEAudioChunkFileManager::FilesNotSaved() const {
  std::vector<std::string> paths;
  if (fDoc == nullptr) return paths;
  for (const MEAudioChunkFileIndex index : IndexesNotSaved()) {
    const std::string path = GetMTGAPath(index);
    if (IsOwnFileOfFolder(path)) paths.push_back(path);
  }
  return paths;
}

bool MEAudioChunkFileManager::IsOwnFileOfFolder(const std::string& path) const {
  return fDoc->IsOwnFile(path);
}

std::vector<std::string> MEAudioChunkFileManager::OwnFiles() const {
  std::vector<std::string> paths;
  if (fDoc == nullptr) return paths;
  const long end = std::max(GetNbChunkFileInfos(), fAllocatedEnd.load(std::memory_order_relaxed));
  for (long i = 0; i < end; ++i) {
    const auto index = static_cast<MEAudioChunkFileIndex>(i);
    const MEChunkFileInfo* info = Entry(index);
    if (info != nullptr && (!info->fInternal || info->HasPath() || !info->fDeletable)) continue;
    const std::string path = GetMTGAPath(index);
    if (IsOwnFileOfFolder(path)) paths.push_back(path);
  }
  return paths;
}

namespace {

// A WAVE file of the set-aside folder that already holds the whole of the recording `source`
// (a conversion whose recording a kill kept from being removed): "<stem>.wav", then
// "<stem> N.wav", as far as such names are taken. Relative to the project folder; empty when
// none.
std::string MEWholeConversionSetAside(const PlatformPackageFolder& aside, const std::string& source,
                                      const std::string& stem) {
  for (int n = 1; n < 1000; ++n) {
    const std::string leaf = (n == 1 ? stem : stem + " " + std::to_string(n)) + ".wav";
    struct stat st {};
    if (!aside.Stat(leaf, &st)) return {};
    if (S_ISREG(st.st_mode) && MEMTGAWaveMatches(source, aside.PathBeneath(leaf)))
      return std::string(kVostSetAsideFolder) + "/" + leaf;
  }
  return {};
}

// Converts the recording `source` (a path into the folder it lies in, see
// PlatformPackageFolder::PathBeneath) into a WAVE file of the set-aside folder named after
// `stem`, in the shared progress window with the file's name `name`; a WAVE file that already
// holds the whole recording is taken instead of making a second one.
MEMTGAWaveResult MEConvertRecordingAside(const PlatformPackageFolder& package, const std::string& source,
                                         const std::string& name, std::string& wave) {
  const auto aside = package.Subfolder(kVostSetAsideFolder, true);
  if (aside == nullptr) return MEMTGAWaveResult{};
  const std::string stem = std::filesystem::path(name).stem().string();
  wave = MEWholeConversionSetAside(*aside, source, stem);
  if (!wave.empty()) {
    MEMTGAWaveResult reused;
    reused.ok = true;
    reused.frames = MEMTGAFramesPresent(source);
    return reused;
  }
  wave = VostFreeSetAsideName(&package, stem + ".wav");
  if (wave.empty()) return MEMTGAWaveResult{};
  MIProgressBarDlgManager progress(("Converting \"" + name + "\" to a WAVE file").c_str(), true);
  progress.SetNbSubTasks(1);
  progress.EnterSubTask();
  const std::string destination = aside->PathBeneath(wave.substr(std::strlen(kVostSetAsideFolder) + 1));
  const MEMTGAWaveResult written = MEWriteMTGAAsWave(source, destination, [&progress](double fraction) {
    // The window only shows how far the conversion is; a session it loses ends nothing here.
    try {
      progress.Update(static_cast<float>(fraction));
    } catch (ZzException* stopped) {
      delete stopped;
      progress.Hide();
    }
  });
  progress.Delete();
  return written;
}

}  // namespace

std::vector<VostRecoveredFile> MEAudioChunkFileManager::SetAsideUnsavedFiles(const std::set<std::string>& leave) {
  std::vector<VostRecoveredFile> kept;
  const PlatformPackageFolder* package = fDoc != nullptr ? fDoc->Package() : nullptr;
  if (package == nullptr) return kept;
  std::vector<MEAudioChunkFileIndex> found;
  for (const auto& [index, name] : VostNumberedFilesIn(package, "mtgaudiochunk0x", ".mtga", 16))
    // Only the name the table itself would give the number.
    if (index <= INT32_MAX && fDoc->PackageNameOf(GetMTGAPath(static_cast<MEAudioChunkFileIndex>(index))) == name)
      found.push_back(static_cast<MEAudioChunkFileIndex>(index));
  const std::map<std::string, VostFileOrigin> origins = VostReadFileOrigins(package);
  // Each file is named in the list of those the user is yet to be told of as soon as it is
  // in its place, before what it was made from goes.
  const auto keep = [&kept, package](const VostRecoveredFile& file) {
    VostNoteSetAsideFile(package, file);
    kept.push_back(file);
  };
  const long count = GetNbChunkFileInfos();
  for (const MEAudioChunkFileIndex index : found) {
    if (index < count && !IsUnusedOwnedEntry(index)) continue;
    const std::string name = fDoc->PackageNameOf(GetMTGAPath(index));
    if (leave.count(name) != 0 || !package->IsRegularFile(name)) continue;
    const std::string source = package->PathBeneath(name);
    const auto origin = origins.find(name);
    VostRecoveredFile file;
    file.origin = origin == origins.end() ? VostFileOrigin::kUnknown : origin->second;
    const int64_t frames = MEMTGAFramesPresent(source);
    // A file this program made that holds no frame at all holds nothing to keep. A sound the
    // journal calls a render is kept as any other: the journal alone proves nothing about it.
    if (frames == 0 && RemoveOwnedFile(index)) continue;
    // The sound as a WAVE file; the internal file goes only once that is complete and has
    // been read back whole. It was made by this program: a sound header, at the name the
    // table gives the number, in the project folder itself.
    if (frames > 0) {
      std::string wave;
      const MEMTGAWaveResult written = MEConvertRecordingAside(*package, source, name, wave);
      if (written.ok) {
        file.path = wave;
        keep(file);
        if (!RemoveOwnedFile(index)) VostSetFileAside(package, name);
        continue;
      }
      file.note = written.failure.empty() ? "no WAVE file could be made" : written.failure;
    }
    file.playable = false;
    file.path = VostSetFileAside(package, name);
    if (!file.path.empty())
      keep(file);
    else if (index < count)
      Entry(index)->fDeletable = false;
  }
  // A recording an earlier open had to keep in this program's form (the disk was full) is
  // converted now; it is named again only once it is a WAVE file. Only in a set-aside folder
  // of the package's own: a link at its name leads to another package's recordings.
  const auto aside = package->Subfolder(kVostSetAsideFolder);
  std::vector<std::string> waiting;
  for (const std::string& name : aside == nullptr ? std::vector<std::string>() : aside->List())
    if (name.rfind("mtgaudiochunk0x", 0) == 0 && std::filesystem::path(name).extension() == ".mtga")
      waiting.push_back(name);
  std::sort(waiting.begin(), waiting.end());
  for (const std::string& name : waiting) {
    const std::string source = aside->PathBeneath(name);
    if (!aside->IsRegularFile(name) || MEMTGAFramesPresent(source) <= 0) continue;
    const auto origin = origins.find(name);
    VostRecoveredFile file;
    file.origin = origin == origins.end() ? VostFileOrigin::kUnknown : origin->second;
    std::string wave;
    if (!MEConvertRecordingAside(*package, source, name, wave).ok) continue;
    file.path = wave;
    file.note = "converted at this open from \"" + name + "\", which an earlier open kept as it was found";
    keep(file);
    aside->Remove(name);
  }
  return kept;
}

void MEAudioChunkFileManager::MovePathsToFolder(const std::string& from, const std::string& to) {
  std::unique_lock lock(fTableLock);
  for (const auto& info : fEntries)
    if (info->HasPath()) info->fPath = VostPathInMovedFolder(info->fPath, from, to);
}

void MEAudioChunkFileManager::SetOldStyleRefsUpToExc(unsigned long n) {
  if (GetNbChunkFileInfos() != 0) return;
  // These entries are the document's existing files.
  for (unsigned long i = 0; i < n; ++i) Append(std::make_unique<MEChunkFileInfo>());
}

void MEAudioChunkFileManager::DeclareOldStyleFiles(unsigned long n) {
  if (GetNbChunkFileInfos() == 0) fDeclaredOldStyleFiles = n;
}

bool MEAudioChunkFileManager::TakeDeclaredEntriesUpTo(MEAudioChunkFileIndex index) {
  if (index < 0) return false;
  if (index < GetNbChunkFileInfos()) return true;
  if (static_cast<unsigned long>(index) >= fDeclaredOldStyleFiles) return false;
  while (GetNbChunkFileInfos() <= index) Append(std::make_unique<MEChunkFileInfo>());
  return true;
}

void MEAudioChunkFileManager::CompleteOldStyleTable() {
  if (fDeclaredOldStyleFiles > 0)
    TakeDeclaredEntriesUpTo(static_cast<MEAudioChunkFileIndex>(fDeclaredOldStyleFiles - 1));
  fDeclaredOldStyleFiles = 0;
}

bool MEAudioChunkFileManager::WriteToArchive(VostArchiveHandler* handler) const {
  std::shared_lock lock(fTableLock);
  if (!handler->WriteSInt32(static_cast<long>(fEntries.size()))) return false;
  for (const auto& info : fEntries) {
    if (!info->WriteToArchive(handler)) return false;
  }
  return true;
}

void MEAudioChunkFileManager::ReadFromArchive(VostArchiveHandler* handler) {
  const long count = handler->ReadSInt32();
  if (count <= 0) return;
  // An entry takes at least four tagged values.
  handler->CheckCountFitsRemaining(count, 32);
  std::vector<std::unique_ptr<MEChunkFileInfo>> read;
  for (long i = 0; i < count; ++i) {
    read.push_back(std::make_unique<MEChunkFileInfo>());
    read.back()->ReadFromArchive(handler);
  }
  if (handler->HasReadFailed()) return;
  // The package makes its links in itself: a link an archive names by an absolute path in
  // another folder was stored before the package's files were stored relative, and that
  // folder is where the package then was. Paths below it name the package's own files;
  // any other path into another package is the user's reference to that package's file.
  const std::string folder = handler->GetFolderPath();
  for (const auto& info : read)
    if (!info->fInternal && info->fPathIsAlias)
      handler->AddOldPackageFolder(VostOldPackageFolderOfLink(info->fPath, folder));
  for (auto& info : read) {
    if (info->HasPath() && !handler->GetOldPackageFolders().empty()) info->fPath = handler->ReadPath(info->fPath);
    // The package's own link to a file of its own, made by an absolute path, leads into the
    // package's old place once the package has moved, or into the original from a copy.
    if (!info->fInternal && info->fPathIsAlias)
      VostRelinkInsidePackage(info->fPath, folder, handler->GetOldPackageFolders());
    if (!info->fInternal && !MEIsRegularFile(SFPPathOf(*info))) info->fMissingAtRead = true;
    Append(std::move(info));
  }
}

std::vector<MEAudioChunkFileIndex> MEAudioChunkFileManager::ExternalFilesInUseOutside(const std::string& folder) const {
  std::vector<MEAudioChunkFileIndex> outside;
  const long count = GetNbChunkFileInfos();
  for (long i = 0; i < count; ++i) {
    const auto index = static_cast<MEAudioChunkFileIndex>(i);
    const MEChunkFileInfo* info = Entry(index);
    if (info->fInternal || !info->HasPath() || info->fRefCount.load(std::memory_order_acquire) == 0) continue;
    if (LeadsOutsideFolder(GetSFPPath(index), folder)) outside.push_back(index);
  }
  return outside;
}

namespace {

// A free name beside `target` in the package for its copy to be written under
// (kMECopyTemporaryTag); empty when none is found.
std::string FreeCopyTemporaryName(const PlatformPackageFolder& package, const std::string& target) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device device;
  std::mt19937 random(device());
  std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "." + target + kMECopyTemporaryTag;
    for (int i = 0; i < 6; ++i) name += kLetters[pick(random)];
    struct stat st {};
    if (!package.Stat(name, &st)) return name;
  }
  return {};
}

// A name in the package for a copy of `source`: its own name, made free when taken.
std::string FreeCopyName(const PlatformPackageFolder& package, const std::string& source) {
  std::string name = std::filesystem::path(source).filename().string();
  std::vector<char> buffer(name.size() + 64);
  std::copy(name.begin(), name.end(), buffer.begin());
  const int size = static_cast<int>(buffer.size());
  struct stat st {};
  while (package.Stat(buffer.data(), &st))
    if (!ZzGenerateAlternativePath(buffer.data(), size)) return {};
  name = buffer.data();
  return PlatformPackageFolder::IsPackageName(name) && name.find('/') == std::string::npos ? name : std::string();
}

}  // namespace

bool MEAudioChunkFileManager::ReadsAsSound(MEAudioChunkFileIndex index) const {
  const MEChunkFileInfo* info = Entry(index);
  if (info == nullptr) return false;
  const std::string path = info->fInternal ? GetMTGAPath(index) : GetSFPPath(index);
  if (!MEIsRegularFile(path)) return false;
  if (info->fInternal) {
    MEMTGAAudioFile file;
    return file.OpenReadMTGA(path.c_str()).IsOK();
  }
  MESFPAudioFile file;
  return file.OpenRead(path.c_str()).IsOK();
}

bool MEAudioChunkFileManager::CopyExternalFilesInto(const std::string& folder, MIProgressBarDlgManager* progress,
                                                    std::vector<std::string>* notSound) {
  const PlatformPackageFolder* package = fDoc != nullptr ? fDoc->Package() : nullptr;
  if (package == nullptr) return false;
  for (const MEAudioChunkFileIndex index : ExternalFilesInUseOutside(folder)) {
    MEChunkFileInfo* info = Entry(index);
    const std::string source = GetSFPPath(index);
    // Only the sound the document plays enters the folder: a link that leads to anything
    // else (a private file put in its place) stays a link.
    if (!ReadsAsSound(index)) {
      if (notSound != nullptr) notSound->push_back(info->fPath);
      if (progress != nullptr) {
        progress->EnterSubTask();
        progress->LeaveSubTask();
      }
      continue;
    }
    // The entry's own link in the folder becomes the file; any other path gets a new file.
    // Both are written beneath the folder the document holds, never by a path: the copy is
    // made new under a free name beside its place, then renamed there (over the entry's own
    // link, or onto a name that nothing has: what stands there by then is refused).
    const std::string link = info->fPathIsAlias ? LinkInFolder(*fDoc, info->fPath) : std::string();
    const std::string target = link.empty() ? FreeCopyName(*package, source) : link;
    const std::string whole = target.empty() ? std::string() : FreeCopyTemporaryName(*package, target);
    if (whole.empty()) return false;
    PlatformFileDescriptor out = package->CreateNew(whole);
    if (!out) return false;
    if (progress != nullptr) progress->EnterSubTask();
    bool copied = false;
    try {
      copied = ZzCopyFileData(source.c_str(), out.Get(), progress) && ::fsync(out.Get()) == 0 && ::close(out.Release()) == 0;
    } catch (...) {
      package->Remove(whole);
      throw;
    }
    if (progress != nullptr) progress->LeaveSubTask();
    if (!copied || !package->Rename(whole, target, !link.empty())) {
      package->Remove(whole);
      if (copied) VostThrowIfCopyTargetTaken(package, target, source);
      return false;
    }
    // The sidecar (resource fork and Finder information: a Sound Designer II file's rate and
    // format) goes with the sound it belongs to.
    if (const std::string sidecar = ZzSidecarToCopy(source.c_str()); !sidecar.empty())
      if (!ZzCopyFileInto(sidecar.c_str(), *package->CreateReplacement(FSSidecarPathForPath(target), "copying"),
                          nullptr))
        return false;
    std::unique_lock lock(fTableLock);
    if (link.empty()) info->fPath = (std::filesystem::path(folder) / target).string();
    info->fPathIsAlias = false;
  }
  return true;
}

void MEAudioChunkFileManager::LocateMissingFilesInUse() {
  const long count = GetNbChunkFileInfos();
  for (long i = 0; i < count; ++i) {
    MEChunkFileInfo* info = Entry(static_cast<MEAudioChunkFileIndex>(i));
    if (!info->fMissingAtRead || info->fRefCount.load(std::memory_order_acquire) == 0) continue;
    info->fMissingAtRead = false;
    if (fDoc != nullptr) fDoc->SetAudioChunkFileManagerDidDirtifyDoc();
    LocateReplacement(*info);
  }
}

// The chosen file replaces the stored path and is the sound file itself, no link file.
// Whether it is long enough and has the channels the clips need is checked once the
// clips are read (CheckFilesInUse).
void MEAudioChunkFileManager::LocateReplacement(MEChunkFileInfo& info) const {
  MEApplicationServices* services = TVostMediaEngine::ApplicationServices();
  if (services == nullptr) return;
  // The file missing is the sound itself: where a link of the package leads, not the link.
  std::string missing = info.fPath;
  std::error_code error;
  if (info.fPathIsAlias && std::filesystem::is_symlink(info.fPath, error))
    if (const std::string target = MEApplicationServices::ResolveAlias(info.fPath.c_str()); !target.empty())
      missing = target;
  services->ShowWarning("Sorry, but the file\n" + missing + "\ncannot be opened. Please locate a suitable file.");
  const std::string title = std::filesystem::path(missing).filename().string();
  try {
    for (;;) {
      const std::string chosen = services->LocateMissingFile(title);
      if (chosen.empty()) return;
      if (MEIsRegularFile(chosen) && MESFPAudioFile::IsFileSuitableForRealTime(ZzString(chosen.c_str())).IsOK()) {
        info.fPath = chosen;
        info.fPathIsAlias = false;
        return;
      }
      services->ShowWarning(
          "Sorry, this file cannot be opened or is not a supported uncompressed audio file. Please choose another one.");
    }
  } catch (ZzExceptionCancel*) {
    services->ShowWarning(
        "Sorry, but this document can't be opened... Please try to re-open it and locate missing files.");
    throw;
  }
}

void MEAudioChunkFileManager::NoteExtentRead(MEAudioChunkFileIndex index, int64_t end) {
  MEChunkFileInfo* info = Entry(index);
  if (info != nullptr && end > info->fExtentRead) info->fExtentRead = end;
}

std::vector<std::string> MEAudioChunkFileManager::CheckFilesInUse() const {
  std::vector<std::string> problems;
  const long count = GetNbChunkFileInfos();
  for (long i = 0; i < count; ++i) {
    const auto index = static_cast<MEAudioChunkFileIndex>(i);
    const MEChunkFileInfo* info = Entry(index);
    if (info->fRefCount.load(std::memory_order_acquire) == 0) continue;
    std::string path = info->fInternal ? GetMTGAPath(index) : GetSFPPath(index);
    // A link that leads nowhere: the file it names is the one missing.
    if (path.empty() && !info->fInternal) path = MEApplicationServices::ResolveAlias(info->fPath.c_str());
    if (!MEIsRegularFile(path)) {
      problems.push_back("the audio file \"" + path + "\" is missing or is not a regular file");
      continue;
    }
    long long frames = 0;
    if (info->fInternal) {
      MEMTGAAudioFile file;
      if (file.OpenReadMTGA(path.c_str()).IsOK()) frames = file.GetNbFrames();
    } else {
      MESFPAudioFile file;
      if (file.OpenRead(path.c_str()).IsOK()) frames = file.GetNbFrames();
    }
    if (frames < info->fExtentRead)
      problems.push_back("the audio file \"" + path + "\" holds " + std::to_string(frames) +
                         " frames where the document uses " + std::to_string(info->fExtentRead));
  }
  return problems;
}
