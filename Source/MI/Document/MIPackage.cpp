#include "Source/MI/Document/MIPackage.h"

#include "Source/MI/Document/MIPackageLock.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <system_error>
#include <utility>

namespace {

std::string In(const std::string& folder, const char* name) { return folder + "/" + name; }

// True when s ends in tail and has something before it.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The renames of a recovery, undone in reverse order when it cannot be completed.
class RenameLog {
public:
  explicit RenameLog(MIFileOps& ops) : fOps(ops) {}
  bool move(const std::string& from, const std::string& to) {
    if (!fOps.rename(from, to)) {
      fFailure = "\"" + Name(from) + "\" could not be renamed \"" + Name(to) + "\"";
      return false;
    }
    fDone.emplace_back(from, to);
    return true;
  }
  // The rename that failed, for the user.
  const std::string& failure() const { return fFailure; }
  // Stops at the first rename that cannot be undone: what is left is still a state a
  // later open recognises.
  bool undo() {
    while (!fDone.empty()) {
      const auto [from, to] = fDone.back();
      if (!fOps.rename(to, from))
        return false;
      fDone.pop_back();
    }
    return true;
  }

private:
  static std::string Name(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

  MIFileOps& fOps;
  std::vector<std::pair<std::string, std::string>> fDone;
  std::string fFailure;
};

// "project.corrupted" and "Master.corrupted", or the first numbered pair that is free, so
// that an earlier recovery's pair is never replaced.
std::pair<std::string, std::string> FreeCorruptedNames(MIFileOps& ops, const std::string& folder) {
  for (int n = 1;; ++n) {
    const std::string suffix = n == 1 ? ".corrupted" : " " + std::to_string(n) + ".corrupted";
    std::pair<std::string, std::string> names{folder + "/project" + suffix, folder + "/Master" + suffix};
    if (!ops.stat(names.first).exists && !ops.stat(names.second).exists)
      return names;
  }
}

// True when `name` is `head` followed by `count` characters that mkstemp or a unique
// temporary name puts there: letters and digits, or lower-case hex digits only.
bool IsTemporaryOf(const std::string& name, const std::string& head, size_t count, bool hexOnly) {
  if (name.size() != head.size() + count || name.compare(0, head.size(), head) != 0)
    return false;
  for (size_t i = head.size(); i < name.size(); ++i) {
    const char c = name[i];
    const bool digit = c >= '0' && c <= '9';
    const bool hex = digit || (c >= 'a' && c <= 'f');
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (hexOnly ? !hex : !(digit || letter))
      return false;
  }
  return true;
}

// The package's own files that are written under a temporary name and then renamed.
constexpr const char* kWrittenFiles[] = {kMIPackageArchive, kMIPackageMaster, kMIPackageWorkingMaster,
                                         kMIPackageSettings};

// A sound copied into the package (Make Project Self-Contained, Freeze Selection) before it
// takes the place of its link: ".voice.wav", the tag, six letters or digits. The link stays
// until the rename, so what a stop left is only a copy.
bool IsSoundCopyTemporary(const std::string& name) {
  const size_t tag = name.rfind(kMECopyTemporaryTag);
  return name.size() > 1 && name[0] == '.' && tag != std::string::npos && tag > 1 &&
         IsTemporaryOf(name, name.substr(0, tag) + kMECopyTemporaryTag, 6, false);
}

// A temporary of the package's writes: hidden, with a word no person puts in a name.
bool IsOwnTemporary(const std::string& name) {
  for (const char* own : kWrittenFiles)
    if (IsTemporaryOf(name, std::string(".") + own + kMIPackageTemporaryTag, 6, false))
      return true;
  // The mixed sound a camera export renders beside the stream it plays (dvStream.dv), left
  // behind only when the application was stopped during that export.
  if (IsTemporaryOf(name, ".dvStream.dv.sound-", 6, false))
    return true;
  if (IsSoundCopyTemporary(name))
    return true;
  // The same copy stopped while its data was written: the file copy's own temporary beside it
  // (".", the name above, ".copy" and six letters or digits).
  const std::string copyTail = ".copy";
  if (name.size() > 2 + copyTail.size() + 6 && name[0] == '.' &&
      name.compare(name.size() - 6 - copyTail.size(), copyTail.size(), copyTail) == 0 &&
      IsTemporaryOf(name, name.substr(0, name.size() - 6), 6, false) &&
      IsSoundCopyTemporary(name.substr(1, name.size() - 7 - copyTail.size())))
    return true;
  return IsTemporaryOf(name, std::string(".") + kMIPackageWorkingMaster + ".writing-", 16, true);
}

// The names earlier versions' copies and settings writes gave the same temporaries
// (".Master.mov.XXXXXX"...), hidden like this version's. The archive writer of those
// versions used "project.zov.XXXXXX", which is not one of them: see MIPackage.h.
bool IsEarlierTemporary(const std::string& name) {
  for (const char* own : kWrittenFiles)
    if (IsTemporaryOf(name, std::string(".") + own + ".", 6, false))
      return true;
  return false;
}

// A free name in the package for what a recovery sets aside as a save's own temporary.
std::string FreeTemporaryName(MIFileOps& ops, const std::string& folder, const char* own) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device device;
  std::mt19937 random(device());
  std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
  for (;;) {
    std::string name = std::string(".") + own + kMIPackageTemporaryTag;
    for (int i = 0; i < 6; ++i)
      name += kLetters[pick(random)];
    if (!ops.stat(In(folder, name.c_str())).exists)
      return In(folder, name.c_str());
  }
}

}  // namespace

const std::vector<std::string>& MIPackageFileNames() {
  static const std::vector<std::string> names = {
      kMIPackageArchive, kMIPackageArchiveBackup, kMIPackageArchiveCorrupted, kMIPackageMaster,
      kMIPackageMasterBackup, kMIPackageMasterCorrupted, kMIPackageWorkingMaster, kMIPackageSettings,
      kMIPackageBackground, kMIPackageLockFile};
  return names;
}

bool MIIsPackagePath(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/')
    p.pop_back();
  // A name that is only the extension (".ZOK") is a hidden folder, not a package.
  const std::string name = p.substr(p.find_last_of('/') + 1);
  return EndsWith(name, std::string(".") + kMIPackageExtension) ||
         EndsWith(name, std::string(".") + kMIPackageOtherExtension);
}

std::string MICanonicalPath(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error)
    return path;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
  std::string result = (error ? absolute.lexically_normal() : canonical).string();
  while (result.size() > 1 && result.back() == '/')
    result.pop_back();
  return result;
}

bool MIPathOverlapsPackage(const std::string& path, const std::string& package) {
  const std::string a = MICanonicalPath(path);
  const std::string b = MICanonicalPath(package);
  auto inside = [](const std::string& inner, const std::string& outer) {
    return outer == "/" || (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
                            inner[outer.size()] == '/');
  };
  return a == b || inside(a, b) || inside(b, a);
}

bool MIPackagePutBackupBack(MIFileOps& ops, const std::string& folder) {
  const std::string archiveBackup = In(folder, kMIPackageArchiveBackup);
  const std::string masterBackup = In(folder, kMIPackageMasterBackup);
  if (ops.stat(In(folder, kMIPackageArchive)).exists || !ops.stat(archiveBackup).exists)
    return true;
  // The backup archive's master is "Master~.mov" when there is one (a "Master.mov" beside it
  // is a new copy that belongs to no archive), else the "Master.mov" in place. The archive
  // goes back last, so that a stop between the two renames is still this state.
  if (ops.stat(masterBackup).exists && !ops.rename(masterBackup, In(folder, kMIPackageMaster)))
    return false;
  if (!ops.rename(archiveBackup, In(folder, kMIPackageArchive)))
    return false;
  // The pair is back whether or not this reaches the disk now; the save's own flush follows.
  ops.fsync(folder);
  return true;
}

MIPackageSaveResult MIPackageSave(MIFileOps& ops, const std::string& folder, const MIPackageSaveSteps& steps,
                                  bool keepBackups, std::string* failure) {
  const std::string archive = In(folder, kMIPackageArchive);
  const std::string archiveBackup = In(folder, kMIPackageArchiveBackup);
  const std::string master = In(folder, kMIPackageMaster);
  const std::string masterBackup = In(folder, kMIPackageMasterBackup);
  const std::string working = In(folder, kMIPackageWorkingMaster);
  auto failed = [&](const char* what, MIPackageSaveResult result) {
    if (failure != nullptr)
      *failure = what;
    return result;
  };

  if (steps.updateWorkingMovie && !steps.updateWorkingMovie())
    return failed("the working movie could not be written", MIPackageSaveResult::kFailedUnchanged);
  // An earlier save that failed or stopped before its archive was back in place: the
  // backup pair is the package's only document, and it goes back first.
  if (!ops.stat(archive).exists && ops.stat(archiveBackup).exists &&
      !MIPackagePutBackupBack(ops, folder))
    return failed("the previous version could not be put back from its backup files",
                  MIPackageSaveResult::kFailedBackupsLeft);
  const bool hadArchive = ops.stat(archive).exists;
  const bool hadMaster = ops.stat(master).exists;
  // Backups beside a complete pair belong to no state of this save.
  if (!ops.remove(archiveBackup) || !ops.remove(masterBackup))
    return failed("an old backup could not be removed", MIPackageSaveResult::kFailedUnchanged);
  if (hadArchive && !ops.rename(archive, archiveBackup))
    return failed("the archive could not be backed up", MIPackageSaveResult::kFailedUnchanged);

  // What this save has done so far, undone newest first through the same states, so that
  // a stop half way still leaves a state the next open or save reads correctly. Only the
  // steps actually made are undone.
  bool masterAside = false;
  bool masterCopied = false;
  auto rollBack = [&](const char* what) {
    bool ok = ops.remove(archive);
    if (ok && masterAside)
      ok = ops.rename(masterBackup, master);
    else if (ok && masterCopied)
      ok = ops.remove(master);
    if (ok && hadArchive)
      ok = ops.rename(archiveBackup, archive);
    return failed(what, ok ? MIPackageSaveResult::kFailedRolledBack : MIPackageSaveResult::kFailedBackupsLeft);
  };

  if (hadMaster && !ops.rename(master, masterBackup))
    return rollBack("the master movie could not be backed up");
  masterAside = hadMaster;
  if (!ops.copy(working, master))
    return rollBack("the working movie could not be copied to the master movie");
  masterCopied = true;
  if (!steps.writeArchive(archive))
    return rollBack("the archive could not be written");
  if (!ops.fsync(folder))
    return rollBack("the package could not be flushed to disk");
  if (!keepBackups) {
    // The new pair is complete: a backup that cannot be removed now is removed by the
    // next save.
    ops.remove(archiveBackup);
    ops.remove(masterBackup);
  }
  return MIPackageSaveResult::kSaved;
}

MIPackageAccess MIPackageCheckAccess(MIFileOps& ops, const std::string& folder) {
  const std::string archive = In(folder, kMIPackageArchive);
  const bool archiveExists = ops.stat(archive).exists;
  if (ops.isWritable(folder) && (!archiveExists || ops.isWritable(archive)))
    return MIPackageAccess::kWritable;
  return ops.isOnReadOnlyVolume(folder) ? MIPackageAccess::kReadOnlyVolume : MIPackageAccess::kNotWritable;
}

bool MIPackagePrepareWorkingMaster(MIFileOps& ops, const std::string& folder) {
  const MIFileInfo before = ops.stat(folder);
  const std::string master = In(folder, kMIPackageMaster);
  const std::string masterBackup = In(folder, kMIPackageMasterBackup);
  bool ok = true;
  // A save that stopped with the master set aside: the backup is the master of the
  // archive that will be read.
  if (!ops.stat(master).exists && ops.stat(masterBackup).exists)
    ok = ops.rename(masterBackup, master);
  if (ok && ops.stat(master).exists)
    ok = ops.copy(master, In(folder, kMIPackageWorkingMaster));
  if (before.exists)
    ops.setTimes(folder, before.accessTime, before.modificationTime);
  return ok;
}

MIPackageOpenResult MIPackageOpen(MIFileOps& ops, const std::string& folder, const MIPackageOpenSteps& steps) {
  if (steps.readArchive())
    return MIPackageOpenResult::kOpened;
  const std::string archive = In(folder, kMIPackageArchive);
  const std::string archiveBackup = In(folder, kMIPackageArchiveBackup);
  const std::string master = In(folder, kMIPackageMaster);
  const std::string masterBackup = In(folder, kMIPackageMasterBackup);
  if (!ops.stat(archiveBackup).exists)
    return MIPackageOpenResult::kFailed;
  if (!steps.askReadFromBackup())
    return MIPackageOpenResult::kCancelled;

  const auto [archiveCorrupted, masterCorrupted] = FreeCorruptedNames(ops, folder);
  RenameLog log(ops);
  const bool hadArchive = ops.stat(archive).exists;
  bool promoted = (!hadArchive || log.move(archive, archiveCorrupted));
  // Without "Master~.mov" the master in place already belongs to the backup archive. Beside
  // an archive that is set aside, it goes with it as the corrupted pair; without one, it is
  // the new master of a save that never wrote its archive, which no document reads: it is
  // set aside as that save's temporary, which a later save removes.
  const std::string masterAside =
      hadArchive ? masterCorrupted : FreeTemporaryName(ops, folder, kMIPackageMaster);
  if (promoted && ops.stat(masterBackup).exists)
    promoted = (!ops.stat(master).exists || log.move(master, masterAside)) && log.move(masterBackup, master);
  promoted = promoted && log.move(archiveBackup, archive);
  std::string failure = log.failure();
  if (promoted && ops.stat(master).exists && !ops.copy(master, In(folder, kMIPackageWorkingMaster))) {
    promoted = false;
    failure = std::string("the working movie could not be made from \"") + kMIPackageMaster + "\"";
  }
  if (promoted && steps.readArchive())
    return MIPackageOpenResult::kOpenedFromBackup;
  if (promoted)
    steps.tellBackupUnreadable();
  const bool putBack = log.undo();
  if (putBack && ops.stat(master).exists)
    ops.copy(master, In(folder, kMIPackageWorkingMaster));
  // The user said OK and would otherwise see nothing open and hear nothing of why.
  if (!promoted && steps.tellRecoveryFailed)
    steps.tellRecoveryFailed(failure, putBack);
  return MIPackageOpenResult::kFailed;
}

namespace {

// "XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX" in upper-case hex digits, as MIUniqueString makes it.
bool IsBuildIdentifier(const std::string& id) {
  if (id.size() != 36)
    return false;
  for (size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-')
        return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return id[14] == '4';
}

std::string PackageParentFolder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string PackageLastComponent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The extension a package's name ends with, with its dot ("" for another name).
std::string PackageTailOf(const std::string& name) {
  for (const char* extension : {kMIPackageExtension, kMIPackageOtherExtension})
    if (const std::string tail = std::string(".") + extension; EndsWith(name, tail) && name.size() > tail.size())
      return tail;
  return {};
}

// What the marker of a build holds.
std::string BuildMarkerText(const std::string& identifier) {
  return "Strovane-AV package build " + identifier + "\n";
}

// The longest name a folder entry may have.
constexpr size_t kMaxEntryNameBytes = 255;

// A name a build marker may carry for the package it was made for: one folder entry.
bool IsMarkedFinalName(const std::string& name) {
  return !name.empty() && name.size() <= kMaxEntryNameBytes && name != "." && name != ".." &&
         name.find('/') == std::string::npos && name.find('\0') == std::string::npos &&
         name.find('\n') == std::string::npos;
}

// `name` cut to at most `bytes` bytes, never inside a UTF-8 sequence, keeping `tail`.
std::string ShortenedName(const std::string& name, size_t bytes, const std::string& tail) {
  if (name.size() <= bytes)
    return name;
  std::string head = EndsWith(name, tail) ? name.substr(0, name.size() - tail.size()) : name;
  size_t keep = bytes > tail.size() ? bytes - tail.size() : 0;
  while (keep > 0 && (static_cast<unsigned char>(head[keep]) & 0xC0) == 0x80)
    --keep;
  return head.substr(0, keep) + tail;
}

// The identifier in the marker of `folder`: false unless the marker is a regular file (not a
// link) holding exactly what a builder writes.
bool ReadBuildMarker(const std::string& folder, std::string* identifier, std::string* finalName = nullptr) {
  const std::string path = folder + "/" + kMIPackageBuildMarker;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return false;
  const size_t size = BuildMarkerText(std::string(36, '0')).size();
  // The identifier's line, then perhaps the name of the package the build was made for.
  const size_t most = size + kMaxEntryNameBytes + 1;
  struct stat info {};
  std::string text(most + 1, '\0');
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<size_t>(info.st_size) >= size &&
            static_cast<size_t>(info.st_size) <= most &&
            ::read(fd, text.data(), text.size()) == static_cast<ssize_t>(info.st_size);
  ::close(fd);
  if (!ok)
    return false;
  text.resize(static_cast<size_t>(info.st_size));
  const std::string id = text.substr(size - 37, 36);
  if (!IsBuildIdentifier(id) || text.compare(0, size, BuildMarkerText(id)) != 0)
    return false;
  std::string name;
  if (text.size() > size) {
    name = text.substr(size);
    if (name.back() != '\n')
      return false;
    name.pop_back();
    if (!IsMarkedFinalName(name))
      return false;
  }
  *identifier = id;
  if (finalName != nullptr)
    *finalName = name;
  return true;
}

// Removes a folder the marker of a build stands in, the marker last: a removal stopped half
// way leaves a folder that the clean-up still knows as the build's.
bool RemoveMarkedTree(MIFileOps& ops, const std::string& path) {
  bool ok = true;
  for (const std::string& name : ops.list(path))
    if (name != kMIPackageBuildMarker)
      ok = MIRemoveTree(ops, path + "/" + name) && ok;
  return ok && ops.remove(path + "/" + kMIPackageBuildMarker) && ops.remove(path);
}

// The name of the package the folder `name` was moved aside from: the one its marker gives
// (`marked`) when the aside name was made from it, cut, else the one `name` carries.
std::string AsideFinalName(const std::string& name, const std::string& identifier, const std::string& carried,
                           const std::string& marked) {
  if (!marked.empty() &&
      (MIPackageAsideName(marked, identifier, true) == name || MIPackageAsideName(marked, identifier, false) == name))
    return marked;
  return carried;
}

}  // namespace

MIPackageLeftoverKind MIClassifyPackageLeftoverName(const std::string& name) {
  if (IsOwnTemporary(name))
    return MIPackageLeftoverKind::kOwnTemporary;
  return IsEarlierTemporary(name) ? MIPackageLeftoverKind::kEarlierTemporary : MIPackageLeftoverKind::kNone;
}

std::vector<std::string> MIPackageRemoveStaleLeftovers(MIFileOps& ops, const std::string& folder,
                                                       const timespec& now, const std::string& packageName) {
  std::vector<std::string> removed;
  std::string ownName = packageName.empty() ? folder : packageName;
  while (ownName.size() > 1 && ownName.back() == '/')
    ownName.pop_back();
  ownName = ownName.substr(ownName.find_last_of('/') + 1);
  std::string finalName;
  std::string identifier;
  const bool beingBuilt = MIClassifyPackageBuildName(ownName, &finalName, &identifier) != MIPackageBuildKind::kNone;
  for (const std::string& name : ops.list(folder)) {
    const std::string path = folder + "/" + name;
    const MIPackageLeftoverKind kind = MIClassifyPackageLeftoverName(name);
    if (kind == MIPackageLeftoverKind::kNone) {
      // A replace puts its marker into the package it moves aside and the package it builds,
      // and takes it out when the package has its name again; a stop in between leaves it.
      std::string markerOf;
      if (name == kMIPackageBuildMarker && !beingBuilt && ReadBuildMarker(folder, &markerOf) && ops.remove(path))
        removed.push_back(name);
      continue;
    }
    const MIFileInfo info = ops.stat(path);
    if (!info.exists || info.isFolder || info.isSymlink || !S_ISREG(info.mode))
      continue;
    const bool stale = now.tv_sec - info.modificationTime.tv_sec >= kMIPackageLeftoverAgeSeconds;
    const bool killedEarlierWrite = info.size == 0 && (info.mode & 07777) == 0600;
    if (stale && (kind == MIPackageLeftoverKind::kOwnTemporary || killedEarlierWrite) && ops.remove(path))
      removed.push_back(name);
  }
  return removed;
}

bool MIRemoveTree(MIFileOps& ops, const std::string& path) {
  const MIFileInfo info = ops.stat(path);
  if (!info.exists)
    return true;
  if (info.isFolder && !info.isSymlink) {
    bool ok = true;
    for (const std::string& name : ops.list(path))
      ok = MIRemoveTree(ops, path + "/" + name) && ok;
    if (!ok)
      return false;
  }
  return ops.remove(path);
}


MIPackageBuildKind MIClassifyPackageBuildName(const std::string& name, std::string* finalName,
                                              std::string* identifier) {
  if (name.size() < 1 + 1 + 36 + 4 || name[0] != '.')
    return MIPackageBuildKind::kNone;
  const std::string tail = name.substr(name.size() - 4);
  const std::string body = name.substr(1, name.size() - 5);
  const std::string id = body.substr(body.size() - 36);
  if (!IsBuildIdentifier(id) || body[body.size() - 37] != '-')
    return MIPackageBuildKind::kNone;
  const std::string head = body.substr(0, body.size() - 37);
  if (head.empty() || head.find('/') != std::string::npos || head.find('\0') != std::string::npos)
    return MIPackageBuildKind::kNone;
  const std::string packageTail = std::string(".") + kMIPackageExtension;
  MIPackageBuildKind kind = MIPackageBuildKind::kNone;
  std::string made;
  if (tail == ".tmp" || tail == ".old") {
    // A Save To: the head is the destination's name.
    if (!MIIsPackagePath(head))
      return MIPackageBuildKind::kNone;
    made = head;
    kind = tail == ".tmp" ? MIPackageBuildKind::kBuild : MIPackageBuildKind::kAside;
  } else if (tail == packageTail || tail == "-old") {
    // A new document: the head is the name without its extension.
    made = head + packageTail;
    kind = tail == packageTail ? MIPackageBuildKind::kBuild : MIPackageBuildKind::kAside;
  } else {
    return MIPackageBuildKind::kNone;
  }
  *finalName = made;
  *identifier = id;
  return kind;
}

// The names below add the identifier and a few bytes to the package's name; a name too long
// for that is cut (its extension kept), and the build's marker then carries the whole name.
std::string MIPackageBuildName(const std::string& finalName, const std::string& identifier, bool saveTo) {
  const std::string packageTail = std::string(".") + kMIPackageExtension;
  const size_t added = 1 + 1 + identifier.size() + 4;
  const size_t room = kMaxEntryNameBytes > added ? kMaxEntryNameBytes - added : 0;
  if (saveTo)
    return "." + ShortenedName(finalName, room, PackageTailOf(finalName)) +
           "-" + identifier + ".tmp";
  std::string head = finalName;
  if (EndsWith(head, packageTail))
    head.resize(head.size() - packageTail.size());
  return "." + ShortenedName(head, room, "") + "-" + identifier + packageTail;
}

std::string MIPackageAsideName(const std::string& finalName, const std::string& identifier, bool saveTo) {
  const std::string packageTail = std::string(".") + kMIPackageExtension;
  const size_t added = 1 + 1 + identifier.size() + 4;
  const size_t room = kMaxEntryNameBytes > added ? kMaxEntryNameBytes - added : 0;
  if (saveTo)
    return "." + ShortenedName(finalName, room, PackageTailOf(finalName)) +
           "-" + identifier + ".old";
  std::string head = finalName;
  if (EndsWith(head, packageTail))
    head.resize(head.size() - packageTail.size());
  return "." + ShortenedName(head, room, "") + "-" + identifier + "-old";
}

bool MIWritePackageBuildMarker(const std::string& folder, const std::string& identifier,
                               const std::string& finalName) {
  if (!finalName.empty() && !IsMarkedFinalName(finalName))
    return false;
  const std::string path = folder + "/" + kMIPackageBuildMarker;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0)
    return false;
  struct stat info {};
  const std::string text = BuildMarkerText(identifier) + (finalName.empty() ? "" : finalName + "\n");
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
            ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  return ok;
}

bool MIHasPackageBuildMarker(const std::string& folder, const std::string& identifier) {
  std::string found;
  return ReadBuildMarker(folder, &found) && found == identifier;
}

std::vector<std::string> MIRemoveAbandonedPackageBuilds(MIFileOps& ops, const std::string& folder) {
  std::vector<std::string> done;
  for (const std::string& name : ops.list(folder)) {
    std::string finalName;
    std::string identifier;
    const MIPackageBuildKind kind = MIClassifyPackageBuildName(name, &finalName, &identifier);
    if (kind == MIPackageBuildKind::kNone)
      continue;
    const std::string path = folder + "/" + name;
    const MIFileInfo info = ops.stat(path);
    if (!info.exists || !info.isFolder || info.isSymlink)
      continue;
    // A builder or replacer that still runs holds the folder's lock (a package moved aside
    // keeps its replacer's lock), and so does a document that has it open; the marker is
    // read under the lock, so that a builder is never caught between its folder and its
    // marker.
    const std::unique_ptr<MIPackageLock> lock = MIPackageLock::acquireUnshared(path);
    std::string markedId;
    std::string markedName;
    if (lock == nullptr || !ReadBuildMarker(path, &markedId, &markedName) || markedId != identifier)
      continue;
    // A name too long to stand whole in the aside name is the marker's.
    if (kind == MIPackageBuildKind::kAside)
      finalName = AsideFinalName(name, identifier, finalName, markedName);
    const std::string finalPath = folder + "/" + finalName;
    if (kind == MIPackageBuildKind::kAside && !ops.stat(finalPath).exists) {
      // The replacer stopped between its two renames: the package it was to replace goes
      // back under its name, and loses the marker only then.
      if (ops.rename(path, finalPath)) {
        ops.remove(finalPath + "/" + kMIPackageBuildMarker);
        done.push_back(name);
      }
      continue;
    }
    if (RemoveMarkedTree(ops, path))
      done.push_back(name);
  }
  return done;
}

bool MIPutBackPackageMovedAside(MIFileOps& ops, const std::string& destination) {
  if (ops.stat(destination).exists)
    return false;
  const size_t slash = destination.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : destination.substr(0, slash);
  const std::string wanted = slash == std::string::npos ? destination : destination.substr(slash + 1);
  for (const std::string& name : ops.list(folder)) {
    std::string finalName;
    std::string identifier;
    // A name too long to stand whole in the aside name was cut there: such a folder may be the
    // one wanted, as its marker then tells.
    if (MIClassifyPackageBuildName(name, &finalName, &identifier) != MIPackageBuildKind::kAside ||
        (finalName != wanted && MIPackageAsideName(wanted, identifier, true) != name &&
         MIPackageAsideName(wanted, identifier, false) != name))
      continue;
    const std::string path = (folder == "/" ? "" : folder) + "/" + name;
    const MIFileInfo info = ops.stat(path);
    if (!info.exists || !info.isFolder || info.isSymlink)
      continue;
    // As in MIRemoveAbandonedPackageBuilds: a replacer that still runs holds the lock.
    const std::unique_ptr<MIPackageLock> lock = MIPackageLock::acquireUnshared(path);
    std::string markedId;
    std::string markedName;
    if (lock == nullptr || !ReadBuildMarker(path, &markedId, &markedName) || markedId != identifier ||
        AsideFinalName(name, identifier, finalName, markedName) != wanted ||
        ops.stat(destination).exists)
      continue;
    if (ops.rename(path, destination)) {
      ops.remove(destination + "/" + kMIPackageBuildMarker);
      return true;
    }
  }
  return false;
}

MIPackageHoldResult MIHoldPackageToReplace(MIFileOps& ops, const std::string& destination,
                                           std::unique_ptr<MIPackageLock>* lock) {
  lock->reset();
  const MIFileInfo info = ops.stat(destination);
  if (!info.exists)
    return MIPackageHoldResult::kNothingThere;
  // A link is replaced as a link, and a file is nobody's package.
  if (!info.isFolder || info.isSymlink)
    return MIPackageHoldResult::kHeld;
  MIPackageLockResult result = MIPackageLockResult::kUnavailable;
  *lock = MIPackageLock::acquireUnshared(destination, &result);
  switch (result) {
    case MIPackageLockResult::kLocked:
      return MIPackageHoldResult::kHeld;
    case MIPackageLockResult::kHeldElsewhere:
      return MIPackageHoldResult::kOpen;
    case MIPackageLockResult::kUnavailable:
      break;
  }
  return MIPackageHoldResult::kCannotLock;
}

bool MIPutPackageInPlace(MIFileOps& ops, const std::string& built, const std::string& destination,
                         const std::string& aside, const std::string& identifier, std::string* failure) {
  auto failed = [failure](const std::string& why) {
    if (failure != nullptr)
      *failure = why;
    return false;
  };
  const MIFileInfo there = ops.stat(destination);
  const bool replacing = there.exists;
  if (replacing) {
    // Marked before it moves: a replace stopped from here on is known to the clean-up, which
    // puts the package back, or removes it once the new one stands in its place.
    const bool folder = there.isFolder && !there.isSymlink;
    if (folder && !MIWritePackageBuildMarker(destination, identifier, PackageLastComponent(destination)))
      return failed("\"" + destination + "\" could not be prepared to be replaced");
    if (ops.stat(aside).exists || !ops.rename(destination, aside)) {
      if (folder)
        ops.remove(destination + "/" + kMIPackageBuildMarker);
      return failed("\"" + destination + "\" could not be moved aside to be replaced");
    }
  }
  if (ops.stat(destination).exists || !ops.rename(built, destination)) {
    if (replacing && ops.rename(aside, destination))
      ops.remove(destination + "/" + kMIPackageBuildMarker);
    return failed("the package could not be named \"" + destination + "\"");
  }
  ops.remove(destination + "/" + kMIPackageBuildMarker);
  ops.fsync(PackageParentFolder(destination));
  if (replacing) {
    const MIFileInfo old = ops.stat(aside);
    if (old.isFolder && !old.isSymlink)
      RemoveMarkedTree(ops, aside);
    else
      ops.remove(aside);
  }
  return true;
}
