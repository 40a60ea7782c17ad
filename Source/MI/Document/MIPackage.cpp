#include "Source/MI/Document/MIPackage.h"

#include <sys/stat.h>

#include <filesystem>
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

bool IsOwnTemporary(const std::string& name) {
  if (IsTemporaryOf(name, std::string(kMIPackageArchive) + ".", 6, false))
    return true;
  for (const char* own : {kMIPackageMaster, kMIPackageWorkingMaster, kMIPackageSettings})
    if (IsTemporaryOf(name, std::string(".") + own + ".", 6, false))
      return true;
  return IsTemporaryOf(name, std::string(".") + kMIPackageWorkingMaster + ".writing-", 16, true);
}

// For "Master.corrupted" and "Master N.corrupted": the name of the archive set aside with it.
std::string ArchiveOfCorruptedMaster(const std::string& name) {
  const std::string head = "Master";
  const std::string tail = ".corrupted";
  if (!EndsWith(name, tail) || name.compare(0, head.size(), head) != 0)
    return {};
  const std::string middle = name.substr(head.size(), name.size() - head.size() - tail.size());
  // The numbers a recovery gives: none, then " 2", " 3" and on.
  if (!middle.empty()) {
    if (middle.size() < 2 || middle.size() > 11 || middle[0] != ' ' || middle[1] == '0' || middle == " 1")
      return {};
    for (size_t i = 1; i < middle.size(); ++i)
      if (middle[i] < '0' || middle[i] > '9')
        return {};
  }
  return "project" + middle + tail;
}

}  // namespace

const std::vector<std::string>& MIPackageFileNames() {
  static const std::vector<std::string> names = {
      kMIPackageArchive, kMIPackageArchiveBackup, kMIPackageArchiveCorrupted, kMIPackageMaster,
      kMIPackageMasterBackup, kMIPackageMasterCorrupted, kMIPackageWorkingMaster, kMIPackageSettings,
      kMIPackageBackground};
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
  bool promoted = (!ops.stat(archive).exists || log.move(archive, archiveCorrupted));
  // Without "Master~.mov" the master in place already belongs to the backup archive.
  if (promoted && ops.stat(masterBackup).exists)
    promoted = (!ops.stat(master).exists || log.move(master, masterCorrupted)) && log.move(masterBackup, master);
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

std::vector<std::string> MIPackageRemoveStaleLeftovers(MIFileOps& ops, const std::string& folder,
                                                       const timespec& now) {
  std::vector<std::string> removed;
  for (const std::string& name : ops.list(folder)) {
    const std::string path = folder + "/" + name;
    const MIFileInfo info = ops.stat(path);
    if (!info.exists || info.isFolder || info.isSymlink || !S_ISREG(info.mode))
      continue;
    bool stale = false;
    if (IsOwnTemporary(name)) {
      stale = now.tv_sec - info.modificationTime.tv_sec >= kMIPackageLeftoverAgeSeconds;
    } else if (const std::string archive = ArchiveOfCorruptedMaster(name); !archive.empty()) {
      stale = !ops.stat(In(folder, archive.c_str())).exists;
    }
    if (stale && ops.remove(path))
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
