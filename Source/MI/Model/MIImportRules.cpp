/*
 * Sorts paths into importable, refused or shown, using the file system's kind, the extension and
 * the type code. Two folder walks share the same entry classification: the one for a hovering drag
 * ends at the first hit or when its budget runs out, while the one for a drop collects and sorts
 * what it finds. Both take a folder with a document extension as one item and do not descend into
 * it. The refusal functions build the alert texts, testing the open package before the movies. The
 * panel filter judges the name first and reads file data last.
 */
#include "Source/MI/Model/MIImportRules.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "Platform/FourCharCode.h"
#include "Source/MI/Document/MIPackage.h"
#include "Source/MI/Model/MIFileTypeLists.h"
#include "Source/Vost/VostDataFileRef.h"
#include "Zz/ZzFileHelpers.h"
#include "Zz/ZzString.h"

namespace {

enum class EntryKind { kMissing, kFile, kFolder, kLinkToFolder };

// lstat describes a link itself, so a second stat is needed to learn where it leads. A dangling
// link counts as missing and a link to a file as a file. followLinks matters only for links to
// folders: listed paths pass true and are entered, while entries met during a walk pass false, so
// a link cycle is not followed.
EntryKind KindOf(const std::string& path, bool followLinks) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0)
    return EntryKind::kMissing;
  if (S_ISLNK(info.st_mode)) {
    struct stat target {};
    if (stat(path.c_str(), &target) != 0)
      return EntryKind::kMissing;
    if (S_ISDIR(target.st_mode))
      return followLinks ? EntryKind::kFolder : EntryKind::kLinkToFolder;
    return EntryKind::kFile;
  }
  return S_ISDIR(info.st_mode) ? EntryKind::kFolder : EntryKind::kFile;
}

// The kind of a directory entry, from the entry's own type where the file system gives it.
EntryKind KindOfEntry(const std::string& path, const dirent* entry) {
  switch (entry->d_type) {
    case DT_REG:
      return EntryKind::kFile;
    case DT_DIR:
      return EntryKind::kFolder;
    // Links land here, and so do entries whose type the file system does not report (DT_UNKNOWN);
    // these cost an extra lstat.
    default:
      return KindOf(path, false);
  }
}

std::string Join(const std::string& folder, const char* name) {
  if (!folder.empty() && folder.back() == '/')
    return folder + name;
  return folder + "/" + name;
}

// A folder being read, closed however the reading ends (a cancel throws out of it).
struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using Folder = std::unique_ptr<DIR, DirCloser>;

bool IsDotOrDotDot(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

// Trailing slashes go first, so "/a/b.mov/" gives "b.mov". The size test stops at a lone "/",
// whose last component is empty.
std::string LastComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/')
    path.remove_suffix(1);
  const size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// A leading dot marks a hidden name, not an extension: ".zok" gives "", "a.tar.gz" gives "gz" and
// "name." gives "".
std::string ExactExtension(std::string_view path) {
  const std::string name = LastComponent(path);
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0)
    return {};
  return name.substr(dot + 1);
}

// The lambda takes unsigned char because tolower is undefined for negative values, which a plain
// char of a non-ASCII name can hold.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

// The prefix must end at a component border: for the package "/a/b", the path "/a/b/c" has a slash
// at index 4 and matches, while "/a/bc" has a 'c' there and does not.
bool MIPathIsOrLiesIn(const std::string& path, const std::string& package) {
  if (package.empty())
    return false;
  const std::string inner = MICanonicalPath(path);
  const std::string outer = MICanonicalPath(package);
  return inner == outer ||
         (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 && inner[outer.size()] == '/');
}

MIUnwantedFiles MIRefuseOpenPackage(const std::vector<std::string>& paths, const std::string& openPackage,
                                    const std::string& displayName) {
  MIUnwantedFiles answer;
  // The folder where an open keeps what a session left unsaved holds the user's recordings,
  // not the package's own files: what lies in it (once links are resolved) is imported like
  // any file, as long as the folder itself is a real folder of the package.
  const std::string recovered = openPackage.empty() ? std::string() : openPackage + "/" + kVostSetAsideFolder;
  struct stat folder {};
  const bool recoveredIsFolder = !recovered.empty() && lstat(recovered.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode);
  for (const std::string& path : paths) {
    // Only what lies below the recovered folder skips the package test; the folder itself falls
    // through to it and is refused like the rest of the package.
    if (recoveredIsFolder && MIPathIsOrLiesIn(path, recovered) &&
        MICanonicalPath(path) != MICanonicalPath(recovered))
      continue;
    if (!MIPathIsOrLiesIn(path, openPackage))
      continue;
    answer.refused = true;
    if (MICanonicalPath(path) == MICanonicalPath(openPackage)) {
      answer.title = "Unable to open file \"" + displayName + "\".";
      answer.message = "The document is already open.";
    } else {
      answer.title = "Unable to open file \"" + LastComponent(path) + "\".";
      answer.message = "The file lies inside the document \"" + displayName + "\", which cannot import its own files.";
    }
    break;
  }
  return answer;
}

uint32_t MIFileTypeCodeOfPath(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return 0;
  unsigned long creator = 0;
  unsigned long type = 0;
  if (ZzGetCreatorTypeFromPath(ZzString(path.c_str()), &creator, &type) != 0)
    return 0;
  return static_cast<uint32_t>(type);
}

// With anyCase false the spelling must match as written, so "a.ZOK" passes and "a.zok" does not.
bool MIHasDocumentExtension(std::string_view path, bool anyCase) {
  const std::string extension = ExactExtension(path);
  if (anyCase)
    return Lower(extension) == "diviriz" || Lower(extension) == "zok";
  return extension == "diviriz" || extension == "ZOK";
}

std::string MILowerCaseExtension(std::string_view path) { return Lower(ExactExtension(path)); }

// ---- importable files

struct MIImportableFiles::Budget {
  // One budget serves a whole canAnyFileBeImported call, so the count and the clock run on across
  // all listed folders and their subfolders.
  size_t entries = 0;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  bool exhausted = false;

  // Counts one entry and tells whether the walk may go on. With maxEntries at 1000, the 1001st
  // entry exhausts the budget. Time is tested only when the count is a multiple of 64, so a walk
  // of fewer entries never runs out of time. Once exhausted, a budget stays so.
  bool spend(const MIImportWalkLimits& limits) {
    ++entries;
    if (limits.maxEntries != 0 && entries > limits.maxEntries)
      exhausted = true;
    // The clock is read now and then: reading it costs more than an entry.
    else if (limits.maxTime.count() > 0 && (entries & 63) == 0 &&
             std::chrono::steady_clock::now() - start > limits.maxTime)
      exhausted = true;
    return !exhausted;
  }
};

MIImportableFiles::MIImportableFiles(MIFileTypeLists& lists, TypeCodeReader typeCode)
    : fLists(lists), fTypeCode(std::move(typeCode)) {}

// The extension is tried first, so a type code is read only for files whose extension is not
// listed. An empty reader counts as code 0.
bool MIImportableFiles::isImportableFile(const std::string& path) const {
  if (fLists.isImportableExtension(path))
    return true;
  const uint32_t code = fTypeCode ? fTypeCode(path) : 0;
  if (code == 0)
    return false;
  // Shifting takes the highest byte first whatever the machine's byte order: 0x41424344 becomes
  // "ABCD".
  const char chars[4] = {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
                         static_cast<char>(code)};
  const std::string quoted = MIFileTypeLists::QuotedType(std::string_view(chars, 4));
  const std::vector<std::string>& types = fLists.fileTypes();
  return !quoted.empty() && std::find(types.begin(), types.end(), quoted) != types.end();
}

// Searches depth first. False means that nothing was found, that a folder could not be opened,
// that the depth limit was reached or that the budget ran out; the caller must look at
// budget.exhausted to recognise the last case.
bool MIImportableFiles::walkFinds(const std::string& folder, int depth, const MIImportWalkLimits& limits,
                                  Budget& budget) const {
  if (depth > limits.maxDepth)
    return false;
  const Folder dir(opendir(folder.c_str()));
  if (!dir)
    return false;
  bool found = false;
  while (!found && !budget.exhausted) {
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr)
      break;
    if (IsDotOrDotDot(entry->d_name))
      continue;
    if (!budget.spend(limits))
      break;
    const std::string path = Join(folder, entry->d_name);
    switch (KindOfEntry(path, entry)) {
      case EntryKind::kFile:
        found = isImportableFile(path);
        break;
      case EntryKind::kFolder:
        found = MIHasDocumentExtension(path, true) || walkFinds(path, depth + 1, limits, budget);
        break;
      case EntryKind::kLinkToFolder:
      case EntryKind::kMissing:
        break;
    }
  }
  return found;
}

bool MIImportableFiles::canFileBeImported(const std::string& path, const MIImportWalkLimits& limits) const {
  return canAnyFileBeImported({path}, limits);
}

bool MIImportableFiles::canAnyFileBeImported(const std::vector<std::string>& paths,
                                             const MIImportWalkLimits& limits) const {
  Budget budget;
  for (const std::string& path : paths) {
    switch (KindOf(path, true)) {
      case EntryKind::kMissing:
      // KindOf does not return this kind when it is asked to follow links, so a link to a folder
      // named in the list is walked like a folder.
      case EntryKind::kLinkToFolder:
        break;
      case EntryKind::kFile:
        if (isImportableFile(path))
          return true;
        break;
      case EntryKind::kFolder:
        if (MIHasDocumentExtension(path, true) || walkFinds(path, 1, limits, budget))
          return true;
        break;
    }
    // Out of entries or time: the drop decides.
    if (budget.exhausted)
      return true;
  }
  return false;
}

// Reads the whole folder before descending, so its handle is already closed during the recursion
// and a deep tree does not hold one descriptor per level. A folder that cannot be opened adds
// nothing. kept and visited are shared by the whole recursion.
void MIImportableFiles::expand(const std::string& folder, int depth, int maxDepth, std::vector<std::string>& kept,
                               size_t& visited, const std::function<void(size_t)>& tick) const {
  if (depth > maxDepth)
    return;
  std::vector<std::pair<std::string, EntryKind>> entries;
  if (const Folder dir{opendir(folder.c_str())}) {
    while (const dirent* entry = readdir(dir.get())) {
      if (IsDotOrDotDot(entry->d_name))
        continue;
      const std::string path = Join(folder, entry->d_name);
      entries.emplace_back(path, KindOfEntry(path, entry));
      // Fires at 256, 512 and so on, counted over all folders. If tick throws, the Folder handle
      // still closes the directory.
      if ((++visited & 255) == 0 && tick)
        tick(visited);
    }
  }
  // readdir promises no order, so sorting makes the result repeatable. Names compare by bytes,
  // which puts "Z.wav" before "a.wav"; a subfolder's contents appear where its name sorts.
  std::sort(entries.begin(), entries.end());
  for (const auto& [path, kind] : entries) {
    if (kind == EntryKind::kFolder) {
      if (MIHasDocumentExtension(path, true))
        kept.push_back(path);
      else
        expand(path, depth + 1, maxDepth, kept, visited, tick);
    } else if (kind == EntryKind::kFile && isImportableFile(path)) {
      kept.push_back(path);
    }
  }
}

// visited counts entries found inside folders, not the listed paths, so a list of plain files
// never calls tick. Duplicates stay: a file listed both alone and through its folder is returned
// twice.
std::vector<std::string> MIImportableFiles::discardUnsupportedFiles(const std::vector<std::string>& paths,
                                                                    const std::function<void(size_t)>& tick,
                                                                    int maxDepth) const {
  std::vector<std::string> kept;
  size_t visited = 0;
  for (const std::string& path : paths) {
    switch (KindOf(path, true)) {
      case EntryKind::kMissing:
      case EntryKind::kLinkToFolder:
        break;
      case EntryKind::kFolder:
        if (MIHasDocumentExtension(path, true))
          kept.push_back(path);
        else
          expand(path, 1, maxDepth, kept, visited, tick);
        break;
      case EntryKind::kFile:
        if (isImportableFile(path))
          kept.push_back(path);
        break;
    }
  }
  return kept;
}

// ---- the import road

MIImportSplit MISplitImportPaths(const std::vector<std::string>& paths) {
  MIImportSplit split;
  for (const std::string& path : paths) {
    // An exact spelling decides without touching the disk, so "a.ZOK" is a document even when it
    // does not exist. "a.Zok" is one only if it is a folder, and otherwise goes to the files.
    const bool document = MIHasDocumentExtension(path, false) ||
                          (MIHasDocumentExtension(path, true) && KindOf(path, true) == EntryKind::kFolder);
    (document ? split.documents : split.files).push_back(path);
  }
  return split;
}

MIUnwantedFiles MIFindUnwantedFiles(const std::vector<std::string>& paths, const std::string& openPackage,
                                    const std::string& displayName,
                                    const std::function<long(const std::string&)>& countClippableTracks,
                                    const MIImportableFiles::TypeCodeReader& typeCode) {
  if (MIUnwantedFiles own = MIRefuseOpenPackage(paths, openPackage, displayName); own.refused)
    return own;
  std::string names;
  size_t refused = 0;
  for (const std::string& path : paths) {
    const std::string extension = MILowerCaseExtension(path);
    const uint32_t code = typeCode ? typeCode(path) : 0;
    const bool movie = extension == "mov" || extension == "mpg" || extension == "mpeg" ||
                       code == MakeFourCharCode("moov") || code == MakeFourCharCode("mpeg") ||
                       code == MakeFourCharCode("mpg ");
    if (!movie)
      continue;
    // Without a counter the count is 0, so every movie in the choice is refused.
    const long tracks = countClippableTracks ? countClippableTracks(path) : 0;
    if (tracks > 0)
      continue;
    if (refused++ != 0)
      names += ", ";
    names += "\"" + LastComponent(path) + "\"";
  }
  MIUnwantedFiles answer;
  if (refused == 0)
    return answer;
  answer.refused = true;
  answer.title = (refused == 1 ? "Unable to open file " : "Unable to open files ") + names + ".";
  answer.message = "Unsupported file format.";
  return answer;
}

namespace {

// kGone is kept apart from kOther because the panel still shows an entry that cannot be examined,
// but hides one that must not be read.
enum class PanelEntry { kGone, kRegular, kOther };

// What a package entry is, following a symbolic link (the links a referenced import leaves in a
// package point at regular files).
PanelEntry PanelEntryKind(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0)
    return PanelEntry::kGone;
  // Folders pass as kRegular, except one with the extension "mov" in any case: it becomes kOther
  // and is hidden, so it never reaches the read of the first bytes.
  if (S_ISREG(info.st_mode))
    return PanelEntry::kRegular;
  // Folders are walked by the import, never read here.
  return S_ISDIR(info.st_mode) && MILowerCaseExtension(path) != "mov" ? PanelEntry::kRegular : PanelEntry::kOther;
}

// The first bytes of a regular file, read without ever waiting: the file is opened without
// blocking and without following a link in its last component (the link was resolved before),
// and read only when the opened descriptor is still a regular file. Empty when it is not one.
std::string HeadOfRegularFile(const std::string& path, size_t count) {
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::canonical(path, error);
  if (error)
    return {};
  // O_NONBLOCK keeps the open of a pipe without a writer from waiting, and O_NOFOLLOW makes the
  // open fail if the resolved name has since become a link. O_NOCTTY prevents a terminal from
  // becoming the controlling one, and O_CLOEXEC keeps the descriptor out of programs started
  // meanwhile.
  const int fd = ::open(resolved.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return {};
  std::string head;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    head.resize(count);
    const ssize_t got = ::pread(fd, head.data(), count, 0);
    // Keeps only the bytes really read: a short file gives a shorter string, and an error gives an
    // empty one.
    head.resize(got > 0 ? static_cast<size_t>(got) : 0);
  }
  ::close(fd);
  return head;
}

}  // namespace

bool MIImportPanelShouldShowFile(const std::string& fullPath) {
  const std::string name = LastComponent(fullPath);
  const std::vector<std::string>& own = MIPackageFileNames();
  if (std::find(own.begin(), own.end(), name) != own.end())
    return false;
  const std::string extension = ExactExtension(name);
  if (extension == "mtga")
    return false;
  // A pipe, a device or a socket is nothing to import, and reading one could wait forever.
  switch (PanelEntryKind(fullPath)) {
    case PanelEntry::kOther:
      return false;
    case PanelEntry::kGone:
      return true;
    case PanelEntry::kRegular:
      break;
  }
  if (extension != "mov")
    return true;
  static constexpr std::string_view kUnused = "UNUSED";
  // A movie that cannot be opened or is shorter than the marker gives a different head, so it is
  // shown.
  return HeadOfRegularFile(fullPath, kUnused.size()) != kUnused;
}
