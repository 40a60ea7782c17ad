#include "Source/MI/Document/MIPackage.h"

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
    if (!fOps.rename(from, to))
      return false;
    fDone.emplace_back(from, to);
    return true;
  }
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
  MIFileOps& fOps;
  std::vector<std::pair<std::string, std::string>> fDone;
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
  if (promoted && ops.stat(master).exists)
    promoted = ops.copy(master, In(folder, kMIPackageWorkingMaster));
  if (promoted && steps.readArchive())
    return MIPackageOpenResult::kOpenedFromBackup;
  if (promoted)
    steps.tellBackupUnreadable();
  if (log.undo() && ops.stat(master).exists)
    ops.copy(master, In(folder, kMIPackageWorkingMaster));
  return MIPackageOpenResult::kFailed;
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
