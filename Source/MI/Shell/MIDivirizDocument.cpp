#include "Source/MI/Shell/MIDivirizDocument.h"

#include "Source/MI/Model/MIRedrawDeferral.h"
#include "Source/MI/Shell/MIDivirizWindow.h"
#include "Source/MI/Timeline/MIMainViewController.h"
#include "Source/MI/Timeline/MITimelineWindow.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/MI/_Commands/MIUpdateVideoTransitionsCommand.h"

#include <QMainWindow>
#include <QCloseEvent>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cmath>
#include <exception>
#include <filesystem>
#include <functional>
#include <system_error>
#include <limits>
#include <map>
#include <utility>

#include "Platform/Files/PackageFolder.h"
#include "Source/MI/Document/MIFileOps.h"
#include "Source/MI/Document/MIPackage.h"
#include "Source/MI/Document/MIPackageLock.h"
#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Model/MINotificationCenter.h"
#include "Source/MI/Model/MINotificationNames.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/Model/MITemporaryDirectory.h"
#include "Source/MI/Model/MITransport.h"
#include "Source/MI/Shell/MIDocumentAlerts.h"
#include "Source/MI/Shell/MIRecoveredFilesNotice.h"
#include "Source/MI/_Commands/MICommand.h"
#include "Source/MI/_Commands/MIFreezeRender.h"
#include "Platform/Movie/QTMedia.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTMovieFile.h"
#include "Platform/Movie/QTTrack.h"
#include "Source/Vost/Archive/DivirizArchiveHandler.h"
#include "Source/Vost/Archive/VostFolderMove.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDataFileRef.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Source/Vost/_ME/MEDocPlayer.h"
#include "Source/Vost/_ME/MEWSObjAudioPlayer.h"
#include "Zz/MIProgressBarDlgManager.h"
#include "Zz/ZzException.h"
#include "Zz/ZzUserCommandLog.h"

namespace {

MIDocumentOptions gOptions;
MITransportController* gApplicationTransport = nullptr;
// The flag while no transport is installed.
bool gFollowPlaybar = true;

// The length and height of the top-level container of a new document.
constexpr VostTime kNewDocumentLength = 13'230'000;
constexpr MIVPos kNewDocumentHeight = 1000;

std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LastComponent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

// Runs an engine call that may throw; false (the failure shown) when it did. A user's
// Cancel is not a failure to show: it only sets `cancelled`.
template <class F>
bool Guarded(F&& f, bool* cancelled = nullptr) {
  try {
    return f();
  } catch (ZzException* e) {
    if (cancelled != nullptr && dynamic_cast<ZzExceptionCancel*>(e) != nullptr)
      *cancelled = true;
    else
      e->DefaultCatcher();
    delete e;
  } catch (const std::exception& e) {
    ZzWarningMessageBox(e.what());
  }
  return false;
}

// How deep Save To follows folders inside a package.
constexpr int kMaxCopiedFolderDepth = 16;

// The files a package's copy holds so far, by the identity of the file each was copied
// from, with the path of its copy.
using MICopiedPackageFiles = std::map<std::pair<dev_t, ino_t>, std::string>;

// Whether the document plays what the link `entry` (its path beneath the folder the document
// holds) leads to, as the media it names it as; `name` is its path in the package as the
// document names it. Only such a link has its data copied into a copy of the package.
using MIUsedLinkTest = std::function<bool(const std::string& entry, const std::string& name)>;

// The files of a package named as media they are not, each on a line of its own by its name in
// the package and, for a link, where it leads: for the messages that tell they stayed links.
std::string KeptLinksLines(const std::vector<std::string>& paths, const std::string& package) {
  std::string lines;
  for (const std::string& path : paths) {
    const std::string inPackage = VostPathInsideFolder(path, package);
    lines += "\n" + (inPackage.empty() ? path : inPackage);
    std::error_code error;
    if (std::filesystem::is_symlink(path, error))
      if (const std::filesystem::path target = std::filesystem::read_symlink(path, error); !error)
        lines += " (a link to " + target.string() + ")";
  }
  return lines;
}

// One entry `leaf` of a folder of the package (held by `folder`, the package's own or one of
// its folders, named `name` by the document) copied to `to` in a copy of it that must stand on
// its own: a file as it is, a link the document plays through by the file it leads to (the
// links of imports made by reference point out of the package) when that file is the media the
// document reads it as, a folder with its contents. A link to a file the copy holds already
// (one sound imported twice) becomes a relative link to that copy: the copy holds each file
// once. Any other link stays a link, whatever it leads to: a link the document does not play
// through (one a person or a sender of the package put there) never brings the file it leads
// to into the copy. Pipes, devices and sockets are left out. The package's entries are read
// through the folder the document holds, never by its name.
bool CopyPackageEntry(MIFileOps& ops, const PlatformPackageFolder& folder, const std::string& leaf,
                      const std::string& name, const std::string& to, int depth, MICopiedPackageFiles& copied,
                      const MIUsedLinkTest& usedLink) {
  const std::string from = folder.PathBeneath(leaf);
  const MIFileInfo info = ops.stat(from);
  if (from.empty() || !info.exists)
    return true;
  std::error_code error;
  if (info.isSymlink) {
    // What the link leads to, taken without opening it (a pipe is not waited on): the user's
    // own file, read as the document reads it, through the link.
    const PlatformFileDescriptor target(::open(from.c_str(), O_PATH | O_CLOEXEC));
    struct stat data {};
    const bool isFile = target && ::fstat(target.Get(), &data) == 0 && S_ISREG(data.st_mode);
    if (!isFile || !usedLink || !usedLink(from, name)) {
      const std::string text = folder.ReadLink(leaf);
      if (text.empty())
        return false;
      std::filesystem::create_symlink(text, to, error);
      return !error;
    }
    const std::pair<dev_t, ino_t> identity{data.st_dev, data.st_ino};
    if (const auto earlier = copied.find(identity); earlier != copied.end()) {
      const std::filesystem::path relative =
          std::filesystem::path(earlier->second).lexically_relative(std::filesystem::path(to).parent_path());
      std::filesystem::create_symlink(relative.empty() ? std::filesystem::path(earlier->second) : relative, to, error);
      return !error;
    }
    if (!ops.copy(PlatformDescriptorPath(target.Get()), to))
      return false;
    copied.emplace(identity, to);
    return true;
  }
  if (info.isFolder) {
    const std::shared_ptr<const PlatformPackageFolder> inner = folder.Subfolder(leaf);
    if (inner == nullptr || depth >= kMaxCopiedFolderDepth || !ops.mkdir(to, info.mode & 07777))
      return false;
    for (const std::string& entry : ops.list(inner->PathBeneath()))
      if (!CopyPackageEntry(ops, *inner, entry, name + "/" + entry, to + "/" + entry, depth + 1, copied, usedLink))
        return false;
    return true;
  }
  if (!S_ISREG(info.mode))
    return true;
  struct stat data {};
  if (!folder.Stat(leaf, &data) || !ops.copy(from, to))
    return false;
  copied.emplace(std::pair<dev_t, ino_t>{data.st_dev, data.st_ino}, to);
  return true;
}

// Whether a top-level entry of a package is one a copy of it leaves out: what the copy writes
// anew (archive, master, settings), what a save or a build keeps only while it runs (backups,
// temporaries, the lock file, a build's marker) and what a recovery set aside. Any other
// entry, hidden or not (a person's ".notes", the journal of the media's origins), is copied.
bool IsLeftOutOfPackageCopy(const std::string& name) {
  static const std::vector<std::string> notCopied = {
      ".DS_Store",        kMIPackageArchive,  kMIPackageArchiveBackup, kMIPackageMaster, kMIPackageMasterBackup,
      kMIPackageSettings, kMIPackageLockFile, kMIPackageBuildMarker};
  if (std::find(notCopied.begin(), notCopied.end(), name) != notCopied.end())
    return true;
  if (name.size() > 10 && name.compare(name.size() - 10, 10, ".corrupted") == 0)
    return true;
  return name[0] == '.' && MIClassifyPackageLeftoverName(name) != MIPackageLeftoverKind::kNone;
}

// The master movie of a package's copy: the working movie whose references to files of the
// original package (`from`, under any of its names) name the same files of the copy, the
// folder of `target`, and are so written relative to it. A movie that cannot be read is
// copied as it is.
bool WriteMovieOfCopy(std::unique_ptr<QTMovie> movie, const std::string& target, const std::vector<std::string>& from) {
  const std::string to = ParentOf(target);
  for (size_t i = 1; i <= movie->GetTrackCount(); ++i) {
    QTMedia* media = movie->GetIndTrack(i) != nullptr ? movie->GetIndTrack(i)->GetMedia() : nullptr;
    if (media == nullptr)
      continue;
    const std::vector<std::string> refs = media->GetDataRefs();
    for (const std::string& ref : refs)
      for (const std::string& folder : from)
        if (const std::string moved = VostPathInMovedFolder(ref, folder, to); moved != ref) {
          media->ReplaceDataRef(ref, moved);
          break;
        }
  }
  return QTMovieFile::Write(*movie, target) == kQTNoErr;
}

// The master of a copy made from the package's working movie, read through the folder the
// document holds (`package`, which the document names `named`: the movie's references to its
// own files are taken as files of that path).
bool WriteMasterOfCopy(MIFileOps& ops, const PlatformPackageFolder& package, const std::string& named,
                       const std::string& target, const std::vector<std::string>& from) {
  std::string bytes;
  std::unique_ptr<QTMovie> movie;
  if (!package.ReadWhole(kMIPackageWorkingMaster, &bytes, QTMovieFile::kMaxFileSize) ||
      QTMovieFile::Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), movie, named) != kQTNoErr ||
      movie == nullptr)
    return ops.copy(package.PathBeneath(kMIPackageWorkingMaster), target);
  return WriteMovieOfCopy(std::move(movie), target, from);
}

// The master of a copy made from the document's working movie as it stands in memory (its
// package gone): a copy of the movie, its references mapped as above.
bool WriteMasterOfCopy(const QTMovie& working, const std::string& target, const std::vector<std::string>& from) {
  const std::vector<uint8_t> flat = QTMovieFile::Flatten(working);
  std::unique_ptr<QTMovie> movie;
  if (QTMovieFile::Parse(flat.data(), flat.size(), movie) != kQTNoErr || movie == nullptr)
    return false;
  return WriteMovieOfCopy(std::move(movie), target, from);
}

// A package removed while open, copied from what the document holds of it: each file held
// from its descriptor, each link as the link it was, the folders between made anew. Only the
// entries (by their names in the package) that `copied` accepts.
bool CopyHeldPackageEntries(MIFileOps& ops, const MIHeldPackageFiles& held, const std::string& to,
                            const std::function<bool(const std::string&)>& copied) {
  for (const MIHeldPackageEntry& entry : held.entries()) {
    if (!copied(entry.name))
      continue;
    for (size_t slash = entry.name.find('/'); slash != std::string::npos; slash = entry.name.find('/', slash + 1)) {
      const std::string folder = to + "/" + entry.name.substr(0, slash);
      if (!ops.stat(folder).exists && !ops.mkdir(folder, 0777))
        return false;
    }
    const std::string target = to + "/" + entry.name;
    std::error_code error;
    if (entry.isLink)
      std::filesystem::create_symlink(entry.linkTarget, target, error);
    if (error || (!entry.isLink && !ops.copy(entry.readablePath, target)))
      return false;
  }
  return true;
}

// The files in use of a package removed while open (`folder`) that the document no longer
// holds, by their names in it.
std::vector<std::string> LostFilesOfGonePackage(const TVostDoc* doc, const std::string& folder,
                                                const MIHeldPackageFiles& held, const VostWrittenFileUses& uses) {
  std::vector<std::string> lost;
  if (doc == nullptr)
    return lost;
  std::vector<std::string> names;
  for (const MIHeldPackageEntry& entry : held.entries())
    names.push_back(entry.name);
  for (const std::string& path : doc->GetFilesNamed(true, &uses)) {
    if (path.size() <= folder.size() + 1 || path.compare(0, folder.size() + 1, folder + "/") != 0)
      continue;
    const std::string name = path.substr(folder.size() + 1);
    if (std::find(names.begin(), names.end(), name) == names.end() &&
        std::find(lost.begin(), lost.end(), name) == lost.end())
      lost.push_back(name);
  }
  return lost;
}

void RegisterArchiveClasses() {
  VostRegisterDocumentModelClasses();
  MIRegisterModelClasses();
}

}  // namespace

void MIDivirizDocument::setOptions(const MIDocumentOptions& options) { gOptions = options; }
const MIDocumentOptions& MIDivirizDocument::options() { return gOptions; }

void MIDivirizDocument::setApplicationTransport(MITransportController* transport) {
  gApplicationTransport = transport;
}

void MIDivirizDocument::setShouldFollowPlaybar(bool follow) {
  if (gApplicationTransport != nullptr)
    gApplicationTransport->setShouldFollowPlaybar(follow);
  else
    gFollowPlaybar = follow;
}

bool MIDivirizDocument::shouldFollowPlaybar() const {
  return gApplicationTransport != nullptr ? gApplicationTransport->shouldFollowPlaybar() : gFollowPlaybar;
}

MIDivirizDocument::MIDivirizDocument(std::string fileName, MIFileOps* ops)
    : fFileName(WithoutTrailingSlashes(std::move(fileName))),
      fOps(ops != nullptr ? ops : &MIPosixFileOps::Shared()),
      fRunner(nullptr, this) {
  RegisterArchiveClasses();
}

MIDivirizDocument::~MIDivirizDocument() {
  if (TVostDoc* doc = vostDocument())
    doc->SetProjectFolderFollower(nullptr);
  for (const uint64_t observer : {fHighQualityObserver, fSingleFieldObserver})
    if (observer != 0)
      MINotificationCenter::Default().removeObserver(observer);
  if (fListener != nullptr && vostDocument() != nullptr)
    vostDocument()->GetBroadcaster()->Unsubscribe(fListener.get());
  fListener.reset();
  // The window's controller owns the window and holds the model's objects: both go before
  // the model.
  if (fWindowBinding != nullptr && fWindowBinding->window() != nullptr)
    fWindowBinding->window()->setClosing(true);
  fWindowBinding.reset();
  // The detached objects let go of their workspace objects while the model still has them.
  clearObjectsSetOuttaHierarchyRecently();
  fRunner.setModel(nullptr);
  fModel.reset();
}

// ---- creation

std::unique_ptr<MIDivirizDocument> MIDivirizDocument::newDocument(const std::string& path, int videoFormat,
                                                                  std::string* failure, MIFileOps* ops) {
  auto fail = [failure](const std::string& why) {
    if (failure != nullptr)
      *failure = why;
    return nullptr;
  };
  MIFileOps& files = ops != nullptr ? *ops : MIPosixFileOps::Shared();
  const std::string finalPath = WithoutTrailingSlashes(path) + "." + kMIPackageExtension;
  const std::string folder = ParentOf(finalPath);
  const std::string identifier = MIUniqueString();
  const std::string tempPath = folder + "/" + MIPackageBuildName(LastComponent(finalPath), identifier, false);
  const std::string tempBase = tempPath.substr(0, tempPath.size() - 1 - std::strlen(kMIPackageExtension));
  LogUserCommandF("Creating new doc %s", finalPath.c_str());
  for (const std::string& name : MIRemoveAbandonedPackageBuilds(files, folder))
    LogUserCommandF("Cleared %s, left in %s by an unfinished copy", name.c_str(), folder.c_str());
  // A package already at the path is held from now until it is gone: no copy of Strovane-AV
  // opens it while its replacement is built, and one that has it open keeps it.
  std::unique_ptr<MIPackageLock> replacedLock;
  switch (MIHoldPackageToReplace(files, finalPath, &replacedLock)) {
    case MIPackageHoldResult::kNothingThere:
    case MIPackageHoldResult::kHeld:
      break;
    case MIPackageHoldResult::kOpen:
      return fail("\"" + finalPath + "\" is open and cannot be replaced");
    case MIPackageHoldResult::kCannotLock:
      return fail("\"" + finalPath + "\" could not be locked against other copies of Strovane-AV, so it was not replaced");
  }

  std::unique_ptr<MIDivirizDocument> document(new MIDivirizDocument(tempPath, &files));
  // The folder is locked and marked before anything goes into it: a clean-up tells a build
  // still going on (locked) from one whose builder was killed (marked, unlocked), and the
  // lock goes with the folder when it takes its name.
  if (!files.mkdir(tempPath, 0777))
    return fail("the package folder could not be made beside \"" + finalPath + "\"");
  MIPackageLockResult locking = MIPackageLockResult::kUnavailable;
  int lockError = 0;
  document->fPackageLock = MIPackageLock::acquire(tempPath, &locking, &lockError);
  if (locking != MIPackageLockResult::kLocked) {
    MIRemoveTree(files, tempPath);
    return fail("the new package could not be locked against other copies of Strovane-AV" +
                (lockError != 0 ? " (" + std::string(std::strerror(lockError)) + ")" : std::string()));
  }
  if (!MIWritePackageBuildMarker(tempPath, identifier)) {
    MIRemoveTree(files, tempPath);
    return fail("the package folder could not be made beside \"" + finalPath + "\"");
  }
  RegisterArchiveClasses();
  VostObjCPtr<MIDocumentModel> model =
      MIDocumentModel::initWithDocument(document.get(), tempBase, videoFormat, nullptr, true);
  if (!model) {
    MIRemoveTree(files, tempPath);
    return fail("the package folder could not be made beside \"" + finalPath + "\"");
  }
  TVostDoc* doc = model->vostDocument();
  doc->LockRead();
  TVostTLC* tlc = doc->GetTLC();
  doc->UnlockRead();
  auto root = VostObjCPtr<MIObject>::Adopt(new MIObject(tlc));
  model->setTopLevelContainer(root.get());
  root->setDivirizDoc(document.get());
  root->setHeight(kNewDocumentHeight);
  tlc->_SetLength(kNewDocumentLength);
  document->adoptModel(model.get());

  // The package's master and archive name its own files relative to it, so they hold once
  // the temporary folder takes the final name; the document follows it in setFileName.
  if (!document->savePackage(finalPath)) {
    MIRemoveTree(files, tempPath);
    return fail("the new document could not be saved");
  }
  // Only a complete package takes the name; one already there is moved aside first and
  // removed once the new one is in its place.
  const std::string aside = folder + "/" + MIPackageAsideName(LastComponent(finalPath), identifier, false);
  std::string placing;
  if (!MIPutPackageInPlace(files, tempPath, finalPath, aside, identifier, &placing)) {
    MIRemoveTree(files, tempPath);
    return fail(placing);
  }
  replacedLock.reset();
  if (!document->setFileName(finalPath))
    return fail("the path \"" + finalPath + "\" is too long");
  document->startListening();
  document->fRunner.resetChangeCount();
  document->playbackQualityHasChanged();
  document->holdPackageFiles();
  return document;
}

std::unique_ptr<MIDivirizDocument> MIDivirizDocument::openDocument(const std::string& packagePath, MIFileOps* ops,
                                                                   const std::set<std::string>& sessionFiles) {
  MIFileOps& files = ops != nullptr ? *ops : MIPosixFileOps::Shared();
  std::string folder = WithoutTrailingSlashes(packagePath);
  LogUserCommandF("Opening document %s", folder.c_str());
  MIFileInfo info = files.stat(folder);
  // A replace killed between its renames left the package under its aside name: asked for,
  // it goes back under its own.
  if (!info.exists && MIIsPackagePath(folder) && MIPutBackPackageMovedAside(files, folder)) {
    LogUserCommandF("Put back %s, moved aside by an unfinished replace", folder.c_str());
    info = files.stat(folder);
  }
  // A link to a package opens the package it leads to: the checks, the lock and every file
  // operation then see the folder itself.
  if (info.exists && info.isSymlink) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::canonical(folder, error);
    if (!error) {
      folder = target.string();
      info = files.stat(folder);
    }
  }
  if (!info.exists || !info.isFolder) {
    MIRunDocumentAlert("Unable to open document file.", "The file \"" + folder + "\" is not a document package.");
    return nullptr;
  }
  switch (MIPackageCheckAccess(files, folder)) {
    case MIPackageAccess::kWritable:
      break;
    case MIPackageAccess::kReadOnlyVolume:
      MIRunDocumentAlert("Unable to open document file.",
                         "The file \"" + folder + "\" is located on a read-only volume.");
      return nullptr;
    case MIPackageAccess::kNotWritable:
      MIRunDocumentAlert("Unable to open document file.",
                         "The file \"" + folder + "\" can't be modified. Please check the file permissions.");
      return nullptr;
  }

  std::unique_ptr<MIDivirizDocument> document(new MIDivirizDocument(folder, &files));
  const std::string title = "Unable to open document \"" + LastComponent(folder) + "\"";
  // Before anything of the package is read or made afresh: another process may be saving it.
  MIPackageLockResult locking = MIPackageLockResult::kUnavailable;
  int lockError = 0;
  document->fPackageLock = MIPackageLock::acquire(folder, &locking, &lockError);
  if (locking == MIPackageLockResult::kHeldElsewhere) {
    MIRunDocumentAlert(title, "The document \"" + LastComponent(folder) +
                                  "\" is open in another copy of Strovane-AV. Close it there before opening it here.");
    return nullptr;
  }
  // Unlocked, another copy could open the package too, and the two would overwrite each
  // other's files: the document is not opened.
  if (locking != MIPackageLockResult::kLocked) {
    const std::string reason = lockError != 0 ? std::strerror(lockError) : "unknown reason";
    LogUserCommandF("The package %s could not be locked: %s", folder.c_str(), reason.c_str());
    MIRunDocumentAlert(title, "The document \"" + LastComponent(folder) +
                                  "\" can't be reserved for this copy of Strovane-AV (" + reason +
                                  "), so it was not opened: another copy could change it at the same time. Move the "
                                  "package to a disk that supports file locking, or check the package folder's "
                                  "permissions.");
    return nullptr;
  }
  // From here on the package is reached through the folder the lock holds, by its descriptor:
  // renamed meanwhile, and another folder put at its old name, it is still the one read.
  const auto isTheLockedFolder = [&document](const PlatformPackageFolder* package) {
    return package != nullptr && MIPackageLock::Key{package->Device(), package->Inode()} == document->fPackageLock->key();
  };
  const std::string replacedWhileOpened = "The package \"" + folder + "\" was moved or replaced while it was being opened.";
  const std::shared_ptr<const PlatformPackageFolder> held = PlatformPackageFolder::Hold(folder);
  if (!isTheLockedFolder(held.get())) {
    MIRunDocumentAlert(title, replacedWhileOpened);
    return nullptr;
  }
  const std::string inPackage = held->PathBeneath();
  if (!MIPackagePrepareWorkingMaster(files, inPackage)) {
    MIRunDocumentAlert(title, "The working movie could not be made from \"Master.mov\".");
    return nullptr;
  }
  MIPackageOpenSteps steps;
  steps.readArchive = [&] { return document->readFromFile(folder, inPackage); };
  bool askedForBackup = false;
  steps.askReadFromBackup = [&] {
    askedForBackup = true;
    return MIRunDocumentAlert(title, "Read from backup files ?", "OK", "Cancel") == ZzAlertAnswer::kDefault;
  };
  steps.tellBackupUnreadable = [&] { MIRunDocumentAlert(title, "Unable to read from backup files."); };
  steps.tellRecoveryFailed = [&](const std::string& why, bool putBack) {
    MIRunDocumentAlert(title, "The backup files could not be put in place: " + why + ". " +
                                  (putBack ? "The package is as it was."
                                           : "Some of its files could not be given back their names; the damaged "
                                             "ones are kept under names ending in \".corrupted\"."));
  };
  const MIPackageOpenResult result = MIPackageOpen(files, inPackage, steps);
  const bool read = result == MIPackageOpenResult::kOpened || result == MIPackageOpenResult::kOpenedFromBackup;
  // The engine document took up its folder by the name it was read under: renamed meanwhile,
  // with another package put at that name, it holds that other one, which nothing of this
  // document may touch.
  if (read && !isTheLockedFolder(document->vostDocument()->Package())) {
    MIRunDocumentAlert(title, replacedWhileOpened);
    return nullptr;
  }
  if (read)
    document->removeLeftovers();
  // Reading makes the working movie afresh; the package itself is not changed by opening.
  if (result != MIPackageOpenResult::kOpenedFromBackup)
    files.setTimes(inPackage, info.accessTime, info.modificationTime);
  // Without a backup to offer, the user is still told which package failed and why.
  if (result == MIPackageOpenResult::kFailed && !askedForBackup && !document->fReadFailure.empty())
    MIRunDocumentAlert(title, "The document \"" + LastComponent(folder) + "\" could not be opened: " +
                                  document->fReadFailure + ".");
  if (result != MIPackageOpenResult::kOpened && result != MIPackageOpenResult::kOpenedFromBackup)
    return nullptr;

  // The package under its name of now: renamed since it was locked, another folder may stand at
  // the name it was opened by.
  if (!held->IsFolderAt(folder) && !held->CurrentPath().empty())
    folder = held->CurrentPath();
  if (!document->setFileName(folder)) {
    MIRunDocumentAlert(title, "The path of the document is too long.");
    return nullptr;
  }
  if (!isTheLockedFolder(document->vostDocument()->Package())) {
    MIRunDocumentAlert(title, replacedWhileOpened);
    return nullptr;
  }
  // What the open found and did about it, each in an alert of its own.
  const auto tellOpening = [&folder](const std::string& text) {
    // What the user was told about the package goes to the log as well.
    LogUserCommandF("Opening notice: %s", text.c_str());
    MIRunDocumentAlert("Opening \"" + LastComponent(folder) + "\"", text);
  };
  const auto withLines = [](std::string text, const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
      text += "\n" + line;
    return text;
  };
  const std::vector<std::string>& problems = document->vostDocument()->GetOpenProblems();
  if (!problems.empty())
    tellOpening(withLines("Some files used by the document could not be found or read:", problems));
  if (document->fDroppedStrayMirrors > 0)
    tellOpening("The document was repaired: its archive showed " + std::to_string(document->fDroppedStrayMirrors) +
                " transition(s) on the timeline that belonged to no clips of the document. They were left out; "
                "every clip opened as it was saved. Save the document to keep the repair.");
  // What a session that ended without saving recorded into the package is kept out of the
  // clean-up's way, and the user is told what each file is and where it is.
  const std::vector<VostRecoveredFile> kept = document->vostDocument()->SetAsideUnsavedFiles(sessionFiles);
  if (!kept.empty()) {
    tellOpening(MIRecoveredFilesNotice(kept, folder));
    VostForgetUntoldSetAsideFiles(document->vostDocument()->Package());
  }
  document->rebuildNonArchivedData();
  document->startListening();
  document->playbackQualityHasChanged();
  if (result == MIPackageOpenResult::kOpened)
    files.setTimes(inPackage, info.accessTime, info.modificationTime);
  document->holdPackageFiles();
  return document;
}

bool MIDivirizDocument::readFromFile(const std::string& folder, const std::string& heldFolder) {
  fReadFailure.clear();
  const std::string archivePath = folder + "/" + kMIPackageArchive;
  const std::string heldArchive = heldFolder + "/" + kMIPackageArchive;
  const MIFileInfo archive = fOps->stat(heldArchive);
  if (!archive.exists) {
    fReadFailure = "its archive \"" + LastComponent(archivePath) + "\" is missing";
    return false;
  }
  // A link there is not the package's archive; the read below refuses a pipe.
  if (archive.isSymlink) {
    fReadFailure = "its archive \"" + LastComponent(archivePath) + "\" is a link";
    return false;
  }
  DivirizArchiveHandler handler;
  // The package's own files are named under its name, which the references it stores are
  // relative to.
  handler.SetFolderPath(folder);
  VostObjCPtr<VostObjCArchivable> root;
  try {
    root = handler.ReadArchiveWithObjCHead(heldArchive.c_str(), nullptr, "MIDocumentModel");
  } catch (ZzException* e) {
    // A cancelled read is no failure to report; any other is told with the package's name.
    if (dynamic_cast<ZzExceptionCancel*>(e) == nullptr) {
      const char* message = e->ErrorMessage();
      fReadFailure = message != nullptr ? message : "its archive could not be read";
    }
    delete e;
    return false;
  }
  auto* model = dynamic_cast<MIDocumentModel*>(root.get());
  if (model == nullptr || model->vostDocument() == nullptr || model->topLevelContainer() == nullptr) {
    // Told with the archive's path as the user knows it.
    std::string reason = handler.GetFailureReason();
    for (size_t at; (at = reason.find(heldArchive)) != std::string::npos;)
      reason.replace(at, heldArchive.size(), archivePath);
    LogUserCommandF("Reading %s failed: %s", archivePath.c_str(), reason.c_str());
    // Stopped by the user (a missing file not located): they were told why; the archive is
    // whole, and no other alert says otherwise.
    if (handler.WasReadCancelled())
      return false;
    fReadFailure = reason.empty() ? "its archive holds no document" : "its archive is damaged (" + reason + ")";
    return false;
  }
  fDroppedStrayMirrors = model->dropStrayMirrors();
  if (fDroppedStrayMirrors > 0)
    LogUserCommandF("Reading %s: %ld stale transition mirror(s) left out", archivePath.c_str(), fDroppedStrayMirrors);
  adoptModel(model);
  fRunner.resetChangeCount();
  if (model->didUnarchivingDirtifyDoc())
    fRunner.updateDocumentChangeCount(MIUndoRunner::kChangeDone);
  return true;
}

void MIDivirizDocument::adoptModel(MIDocumentModel* model) {
  fModel = VostObjCPtr<MIDocumentModel>::Retain(model);
  model->setDocument(this);
  // Whatever writes a new file into the package (an edit, a recording, a capture, a render)
  // first finds the folder the document holds under its name of now.
  if (TVostDoc* doc = model->vostDocument())
    doc->SetProjectFolderFollower([this] { return followHeldPackage(); });
  std::vector<MIObject*> family;
  if (MIObject* root = model->topLevelContainer())
    root->putAllFamilyInFlatArrayIncludingSelf(&family);
  for (const VostObjCPtr<MIObject>& t : model->outtaHierarchyTransitionsPool())
    t->putAllFamilyInFlatArrayIncludingSelf(&family);
  // A render's source out of the tree, or a result put aside by a restore, is the document's
  // too: a restore or a render brings it back, and it tells the document when it leaves the
  // tree again, so that the transitions its return made leave with their mirrors.
  MIAddRenderLinkedFamily(&family);
  for (MIObject* object : family)
    object->setDivirizDoc(this);
  fRunner.setModel(model);
}

bool MIDivirizDocument::setFileName(const std::string& path) {
  const std::string fileName = WithoutTrailingSlashes(path);
  TVostDoc* doc = vostDocument();
  if (doc != nullptr && !doc->SetProjectFolderPath(fileName.c_str()))
    return false;
  fFileName = fileName;
  if (fWindow != nullptr)
    fWindow->setWindowTitle(QString::fromStdString(displayName()) + QStringLiteral("[*]"));
  return true;
}

void MIDivirizDocument::startListening() {
  if (fListener != nullptr || vostDocument() == nullptr)
    return;
  fListener = std::make_unique<MIObjCProxyListener>(this);
  vostDocument()->GetBroadcaster()->Subscribe(fListener.get());
  MINotificationCenter& center = MINotificationCenter::Default();
  const auto changed = [this](const std::string&, const void*) { playbackPreferenceChanged(); };
  fHighQualityObserver = center.addObserver(MIHighQualityHasChangedNotification, changed);
  fSingleFieldObserver = center.addObserver(MISingleFieldHasChangedNotification, changed);
}

void MIDivirizDocument::playbackPreferenceChanged() {
  const MIPreferences& preferences = MIPreferences::sharedPrefs();
  gOptions.highQualityPlayback = preferences.isHighQuality();
  gOptions.singleFieldPlayback = preferences.isSingleField();
  playbackQualityHasChanged();
}

void MIDivirizDocument::rebuildNonArchivedData() {
  MIProgressBarDlgManager progress("Opening project", true);
  Guarded([&] {
    vostDocument()->RecreateNonArchivedCachedData(&progress);
    return true;
  });
}

// ---- names

std::string MIDivirizDocument::projectFilePath() const { return fFileName + "/" + kMIPackageArchive; }

std::string MIDivirizDocument::projectFileName() const { return LastComponent(fFileName); }

std::string MIDivirizDocument::displayName() const {
  std::string name = projectFileName();
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0 && MIIsPackagePath(name))
    name.resize(dot);
  return name;
}

// ---- saving

bool MIDivirizDocument::writeArchiveTo(const std::string& path, const std::string& packageOfCopy,
                                       const std::vector<std::string>& leftOut, VostWrittenFileUses* uses) {
  return Guarded([&] {
    // Transitions the working movie let go of since the last pass (a layout changed outside
    // a command) still have mirrors; the archive is taken of a tree whose every mirror
    // stands for an object of the document.
    MIRunVideoTransitionsPass(this);
    DivirizArchiveHandler handler;
    // Files of the package are written relative to it: they stay its own when it is moved
    // or copied, and a copy's are the copy's own.
    handler.SetFolderPath(fFileName);
    if (!packageOfCopy.empty()) {
      handler.AddWrittenFolderMove(fFileName, packageOfCopy);
      for (const std::string& file : leftOut)
        handler.AddWrittenLeftOutFile(file);
    }
    int status = 0;
    {
      // The interface side does not change while the archive is taken of it.
      const MIWriteLockGuard locked(fReadWriteLock);
      status = handler.WriteArchiveWithObjCHead(path.c_str(), fModel.get());
    }
    if (status != 0) {
      // What failed tells its caller a full disk by the error number.
      const int error = errno;
      LogUserCommandF("Writing %s failed: %s", path.c_str(), handler.GetFailureReason().c_str());
      errno = error;
    }
    if (uses != nullptr)
      *uses = {handler.GetWrittenChunkFileUses(), handler.GetWrittenFileRefUses()};
    return status == 0;
  });
}

bool MIDivirizDocument::saveDocument() {
  const bool saved = savePackage({});
  // For scripts that drive the application (STROVANE_LOG_MENUS): the save is over, and how it
  // went ("Saved" in the command log comes as it begins).
  if (std::getenv("STROVANE_LOG_MENUS") != nullptr)
    std::fprintf(stderr, "document %s %s\n", saved ? "saved" : "not saved", fFileName.c_str());
  return saved;
}

bool MIDivirizDocument::savePackage(const std::string& finalPackage) {
  TVostDoc* doc = vostDocument();
  if (doc == nullptr)
    return false;
  // The package is the folder the document holds, wherever it is now: renamed while open,
  // its path may name another package (a copy put in its place, held by another process).
  // Found through the engine document, which then knows too that its folder is held, and
  // writes its working movie there (a move is counted in fFollowedSinceSave).
  if (!doc->FollowProjectFolder()) {
    LogUserCommandF("Not saved: the package of %s is no longer at its path and was not found", fFileName.c_str());
    MIRunDocumentAlert("The document could not be saved",
                       "The document \"" + displayName() + "\" could not be saved: its package \"" + fFileName +
                           "\" was removed or moved where Strovane-AV cannot find it. Nothing was written. Use "
                           "Save To to keep the document in a new package.");
    return false;
  }
  LogUserCommand("Saved");
  MIPackageSaveSteps steps;
  steps.updateWorkingMovie = [&] {
    return Guarded([&] {
      // The working movie lets go of the files nothing uses before it becomes the master.
      doc->RemoveReferencesOnUnusedFilesInMasterMovie();
      TVostMasterMovie* movie = doc->GetMasterMovie();
      return movie == nullptr || movie->UpdateFile();
    });
  };
  steps.writeArchive = [&](const std::string& path) { return writeArchiveTo(path, finalPackage); };
  // Every step reaches the package through the folder the document holds, by its descriptor:
  // a rename, and another folder put at the old name, at any moment from here on changes
  // nothing of where the save writes.
  const std::string folder = pathInHeldPackage();
  std::string failure;
  const MIPackageSaveResult result =
      folder.empty() ? MIPackageSaveResult::kFailedUnchanged
                     : MIPackageSave(*fOps, folder, steps, gOptions.keepBackupFile, &failure);
  if (folder.empty())
    failure = "its package is not held";
  if (result != MIPackageSaveResult::kSaved) {
    std::string text = "The document \"" + displayName() + "\" could not be saved: " + failure + ".";
    if (result == MIPackageSaveResult::kFailedBackupsLeft)
      text += " The previous version could not be put back in place: it is kept in the backup files of the "
              "package, which the next save or open uses.";
    else
      text += " The previous version is kept.";
    MIRunDocumentAlert("The document could not be saved", text);
    return false;
  }
  // Only now may media that nothing uses any longer go.
  Guarded([&] {
    doc->NoteSaved();
    doc->DeleteUnusedFiles();
    return true;
  });
  // And what saves, recoveries and copies stopped part way left behind.
  removeLeftovers();
  holdPackageFiles();
  fRunner.updateDocumentChangeCount(MIUndoRunner::kChangeCleared);
  const bool relocated = fFollowedSinceSave;
  fFollowedSinceSave = false;
  if (relocated)
    MIRunDocumentAlert("The document was saved under its package's new name",
                       "The package of the document was renamed or moved while it was open. The document \"" +
                           displayName() + "\" was saved in its own package, now \"" + fFileName + "\".");
  return true;
}

bool MIDivirizDocument::followHeldPackage() {
  if (fPackageLock == nullptr || fPackageLock->holds(fFileName))
    return true;
  const std::string current = fPackageLock->currentPath();
  if (current.empty() || !setFileName(current))
    return false;
  LogUserCommandF("The package of the document is now %s", current.c_str());
  fFollowedSinceSave = true;
  return true;
}

void MIDivirizDocument::holdPackageFiles() {
  const TVostDoc* doc = vostDocument();
  if (doc != nullptr && doc->Package() != nullptr && followHeldPackage())
    fHeldFiles.update(*doc->Package());
}

std::string MIDivirizDocument::pathInHeldPackage(const std::string& name) const {
  const TVostDoc* doc = vostDocument();
  const PlatformPackageFolder* package = doc != nullptr ? doc->Package() : nullptr;
  return package != nullptr ? package->PathBeneath(name) : std::string();
}

std::string MIDivirizDocument::heldPackagePath() {
  return followHeldPackage() ? fFileName : std::string();
}

void MIDivirizDocument::removeLeftovers() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  if (const std::string package = pathInHeldPackage(); !package.empty())
    for (const std::string& name : MIPackageRemoveStaleLeftovers(*fOps, package, now, LastComponent(fFileName)))
      LogUserCommandF("Removed %s, left in the package by an unfinished save", name.c_str());
  const std::string folder = ParentOf(fFileName);
  for (const std::string& name : MIRemoveAbandonedPackageBuilds(*fOps, folder))
    LogUserCommandF("Cleared %s, left in %s by an unfinished copy", name.c_str(), folder.c_str());
}

void MIDivirizDocument::saveDocumentAs() {
  MIRunDocumentAlert("NOT IMPLEMENTED", "Save As\u2026 is not implemented in this version of Strovane-AV.");
}

bool MIDivirizDocument::saveDocumentTo(const std::string& chosenPath) {
  const std::string destination = WithoutTrailingSlashes(chosenPath) + "." + kMIPackageExtension;
  const std::string copyError = "Couldn't copy file \"" + projectFileName() + "\"";
  if (MIPathOverlapsPackage(destination, fFileName)) {
    MIRunDocumentAlert("Save To", "A copy of \"" + displayName() +
                                      "\" can't be saved over the document itself or inside its package.");
    return false;
  }
  // What an earlier Save To or new document killed part way left beside the destination goes
  // first (a package it had moved aside comes back under its name).
  for (const std::string& name : MIRemoveAbandonedPackageBuilds(*fOps, ParentOf(destination)))
    LogUserCommandF("Cleared %s, left in %s by an unfinished copy", name.c_str(), ParentOf(destination).c_str());
  // Replacing removes the package there: never one that is open, nor one that holds a file
  // this document plays in place (a movie or sound imported by reference from it). It is
  // held from now until it is gone, so that no copy of Strovane-AV opens it meanwhile.
  std::unique_ptr<MIPackageLock> replacedLock;
  const MIPackageHoldResult hold = MIHoldPackageToReplace(*fOps, destination, &replacedLock);
  const bool replacing = hold != MIPackageHoldResult::kNothingThere;
  if (hold == MIPackageHoldResult::kOpen) {
    MIRunDocumentAlert("Save To", "\"" + LastComponent(destination) +
                                      "\" is open in Strovane-AV and can't be replaced. Close it first, or choose "
                                      "another name.");
    return false;
  }
  if (hold == MIPackageHoldResult::kCannotLock) {
    MIRunDocumentAlert("Save To", "\"" + LastComponent(destination) +
                                      "\" can't be reserved for this copy of Strovane-AV, so it can't be replaced: "
                                      "another copy could open it meanwhile. Choose another name.");
    return false;
  }
  if (replacing && vostDocument() != nullptr && vostDocument()->UsesFileIn(destination)) {
    MIRunDocumentAlert("Save To", "\"" + LastComponent(destination) + "\" can't be replaced: the document \"" +
                                      displayName() +
                                      "\" uses files from it (a movie or a sound used in place). Choose another name.");
    return false;
  }
  if (replacing &&
      MIRunDocumentAlert("Save To",
                         "A file named \"" + LastComponent(destination) + "\" already exists in " +
                             ParentOf(destination) + ". Do you want to replace it ?",
                         "Replace", "Cancel") != ZzAlertAnswer::kDefault)
    return false;
  LogUserCommandF("Save To %s", destination.c_str());
  MIProgressBarDlgManager progress("Saving Document", false);

  // The copy is built beside the destination and takes its name only when complete; the
  // open package is only read.
  const std::string identifier = MIUniqueString();
  const std::string temp = ParentOf(destination) + "/" + MIPackageBuildName(LastComponent(destination), identifier, true);
  const std::string aside = ParentOf(destination) + "/" + MIPackageAsideName(LastComponent(destination), identifier, true);
  // The files of a package that was removed while open (moved to another disk: copied there,
  // then deleted here) that the document could not keep readable, by their names in it.
  std::vector<std::string> lost;
  // Held while the copy is built: a later clean-up tells a copy still being made from one
  // whose maker was killed.
  std::unique_ptr<MIPackageLock> buildLock;
  // The files of the package the copy leaves out.
  std::vector<std::string> leftOut;
  // The links the document names as media they do not lead to, copied as links.
  std::vector<std::string> keptLinks;
  bool cancelled = false;
  // Called right after the failed step, whose error number tells a full disk.
  auto failed = [&](int error) {
    MIRemoveTree(*fOps, temp);
    if (!cancelled)
      MIRunDocumentAlert("An error has occured", error == ENOSPC || error == EDQUOT
                                                     ? copyError + ": there is not enough disk space in " +
                                                           ParentOf(destination) + "."
                                                     : copyError);
    return false;
  };
  auto build = [&] {
    // The package is read where the folder the document holds is now; once that folder is
    // gone, from the files of it the document still holds. Found through the engine document,
    // which then knows too: the copy's archive writes no working movie into another folder
    // at the old name.
    TVostDoc* doc = vostDocument();
    // Read through the folder the document holds, by its descriptor: renamed part way, and
    // another folder put at its old name, it is still the one copied.
    const PlatformPackageFolder* package = doc != nullptr ? doc->Package() : nullptr;
    const bool inFolder = package != nullptr && doc->FollowProjectFolder();
    if (!inFolder)
      LogUserCommandF("The package %s is gone: the copy is made of the files the document holds", fFileName.c_str());
    struct stat folderInfo {};
    if (!fOps->mkdir(temp, inFolder && ::fstat(package->Descriptor(), &folderInfo) == 0 ? folderInfo.st_mode & 07777
                                                                                         : 0777))
      return false;
    // Where no lock can be had, no clean-up can take one either and the copy is left alone.
    MIPackageLockResult locking = MIPackageLockResult::kUnavailable;
    buildLock = MIPackageLock::acquire(temp, &locking);
    if (locking == MIPackageLockResult::kHeldElsewhere || !MIWritePackageBuildMarker(temp, identifier))
      return false;
    // What the user put in the package is copied with the media the document uses; media files
    // the document made and no longer uses are not (the copy's archive does not name them),
    // and links it no longer uses (an import undone and dropped) are copied as links, without
    // the data they lead to, as is any link it does not play through.
    // The copy holds the document as it stands and no undo: what it uses is what its archive
    // uses. Use counts also count what only undo and redo records hold (the sound before an
    // edit), so a first writing of the archive tells; it is written again below when the
    // copy leaves out files it names.
    VostWrittenFileUses uses;
    if (!writeArchiveTo(temp + "/" + kMIPackageArchive, destination, {}, &uses))
      return false;
    leftOut.clear();
    if (!inFolder) {
      lost = LostFilesOfGonePackage(doc, fFileName, fHeldFiles, uses);
      for (const std::string& name : lost)
        LogUserCommandF("Save To: %s/%s could not be read any more", fFileName.c_str(), name.c_str());
      // As from the folder: what the document names only through entries nothing uses stays
      // out, what it does not name at all (the user's) goes in.
      const std::vector<std::string> named = doc != nullptr ? doc->GetFilesNamed(false) : std::vector<std::string>{};
      const std::vector<std::string> used = doc != nullptr ? doc->GetFilesNamed(true, &uses) : std::vector<std::string>{};
      const auto has = [](const std::vector<std::string>& paths, const std::string& path) {
        return std::find(paths.begin(), paths.end(), path) != paths.end();
      };
      const auto copiedHeld = [&](const std::string& name) {
        const std::string path = fFileName + "/" + name;
        return !IsLeftOutOfPackageCopy(name.substr(0, name.find('/'))) && (has(used, path) || !has(named, path));
      };
      if (!CopyHeldPackageEntries(*fOps, fHeldFiles, temp, copiedHeld))
        return false;
      // The files of the package the document names but does not use: the copy's archive
      // names none of them (they are no longer there to be told by identity: by their paths).
      for (const std::string& path : named)
        if (!VostPathInsideFolder(path, fFileName).empty() && !has(used, path))
          leftOut.push_back(path);
      progress.SetNbSubTasks(2);
    }
    // The package's entries are looked at beneath the folder held; the document's tables are
    // asked of each by that path (the same entry), and name it by its path under the package's
    // name.
    const std::string held = inFolder ? package->PathBeneath() : std::string();
    std::vector<std::string> entries;
    for (const std::string& name : inFolder ? fOps->list(held) : std::vector<std::string>{})
      if (!IsLeftOutOfPackageCopy(name))
        entries.push_back(name);
    std::erase_if(entries, [&](const std::string& name) {
      const std::string path = held + "/" + name;
      if (fOps->stat(path).isSymlink || !doc->NamesOnlyUnused(path, &uses))
        return false;
      leftOut.push_back(path);
      return true;
    });
    // A link named as a movie or a sound whose file is not one (a sender turned it to a
    // private file) stays a link, and the user is told.
    keptLinks.clear();
    const MIUsedLinkTest usedLink = [doc, &uses, &keptLinks, this](const std::string& entry, const std::string& name) {
      const TVostDoc::EntryUse use = doc->UseOfEntry(entry, &uses);
      if (use == TVostDoc::EntryUse::kNotWhatItIsNamed)
        keptLinks.push_back(fFileName + "/" + name);
      return use == TVostDoc::EntryUse::kReadAsNamed;
    };
    // Files before links, so that a link to a file of the package becomes a link to its copy.
    std::stable_partition(entries.begin(), entries.end(),
                          [&](const std::string& name) { return !fOps->stat(held + "/" + name).isSymlink; });
    MICopiedPackageFiles copied;
    if (inFolder)
      progress.SetNbSubTasks(static_cast<long>(entries.size()) + 2);
    for (const std::string& name : entries) {
      progress.EnterSubTask();
      if (!CopyPackageEntry(*fOps, *package, name, name, temp + "/" + name, 0, copied, usedLink))
        return false;
      progress.Update(1.0f);
      progress.LeaveSubTask();
    }
    progress.EnterSubTask();
    // The master of the copy is the document as it stands, like its archive, and names the
    // copy's own movie files.
    const std::vector<std::string> originals = {fFileName, MICanonicalPath(fFileName)};
    if (!inFolder) {
      if (doc != nullptr && doc->GetMasterMovie() != nullptr && doc->GetMasterMovie()->GetMovie() != nullptr &&
          !WriteMasterOfCopy(*doc->GetMasterMovie()->GetMovie(), temp + "/" + kMIPackageMaster, originals))
        return false;
    } else if (fOps->stat(held + "/" + kMIPackageWorkingMaster).exists &&
               !WriteMasterOfCopy(*fOps, *package, fFileName, temp + "/" + kMIPackageMaster, originals))
      return false;
    progress.LeaveSubTask();
    progress.EnterSubTask();
    // The copy's archive names the copy's own files, not the original package's, and none it
    // leaves out.
    if (!leftOut.empty() && !writeArchiveTo(temp + "/" + kMIPackageArchive, destination, leftOut))
      return false;
    MIDocumentSettings& settings = documentSettings();
    settings.setReal(kMISettingPlayPos, static_cast<double>(playPosition()));
    settings.setBoolean(kMISettingFollowPlaybar, shouldFollowPlaybar());
    settings.save(temp + "/" + kMIPackageSettings);
    progress.LeaveSubTask();
    return fOps->fsync(temp);
  };
  errno = 0;
  if (!Guarded(build, &cancelled))
    return failed(errno);
  std::string placing;
  if (!MIPutPackageInPlace(*fOps, temp, destination, aside, identifier, &placing)) {
    const int error = errno;
    LogUserCommandF("Save To %s failed: %s", destination.c_str(), placing.c_str());
    return failed(error);
  }
  // Where the build's lock had to be taken on a lock file, that file is the build's, not the
  // copy's: it goes while still locked, so nobody else can hold it meanwhile.
  if (buildLock != nullptr)
    fOps->remove(destination + "/" + kMIPackageLockFile);
  buildLock.reset();
  if (!keptLinks.empty())
    MIRunDocumentAlert("Save To", "The copy \"" + LastComponent(destination) + "\" was saved. These files of \"" +
                                      displayName() + "\" are not the media the document names them as, so the copy "
                                      "holds them as links, without what they lead to:" +
                                      KeptLinksLines(keptLinks, fFileName));
  if (!lost.empty()) {
    std::string names;
    for (const std::string& name : lost)
      names += "\n" + name;
    MIRunDocumentAlert("Save To",
                       "The copy \"" + LastComponent(destination) + "\" was saved, but the package of \"" +
                           displayName() + "\" was removed while it was open, and these of its files could not be "
                           "read any more, so the copy lacks them:" + names);
  }
  return true;
}

// ---- settings

MIDocumentSettings& MIDivirizDocument::documentSettings() {
  if (!fDocumentSettings) {
    fDocumentSettings.emplace();
    if (const std::string path = pathInHeldPackage(kMIPackageSettings); !path.empty())
      fDocumentSettings->load(path);
  }
  return *fDocumentSettings;
}

VostTime MIDivirizDocument::playPosition() const {
  TVostDoc* doc = vostDocument();
  MEDocPlayer* player = doc != nullptr ? doc->GetDocPlayer() : nullptr;
  if (player == nullptr || player->GetNbPlayers() == 0)
    return 0;
  doc->LockRead();
  const VostTime position = player->GetPlayer(0)->GetPlayPos();
  doc->UnlockRead();
  // A transport that never moved has no position yet.
  return position < 0 ? 0 : position;
}

bool MIDivirizDocument::saveDocumentSettings() {
  MIDocumentSettings& settings = documentSettings();
  settings.setReal(kMISettingPlayPos, static_cast<double>(playPosition()));
  settings.setBoolean(kMISettingFollowPlaybar, shouldFollowPlaybar());
  const std::string path = pathInHeldPackage(kMIPackageSettings);
  return !path.empty() && settings.save(path);
}

// ---- window

QMainWindow* MIDivirizDocument::createDocumentWindow() {
  fWindowBinding = std::make_unique<MIDivirizWindow>(this);
  MITimelineWindow* window = fWindowBinding->makeWindow();
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  window->setObjectName("documentWindow");
  return window;
}

MIMainViewController* MIDivirizDocument::windowController() const {
  return fWindowBinding != nullptr ? fWindowBinding->controller() : nullptr;
}

void MIDivirizDocument::redrawWindow() {
  if (fWindowBinding == nullptr || fWindowBinding->window() == nullptr)
    return;
  fWindowBinding->updateViewSettings();
  fWindowBinding->window()->timelineNeedsDisplay();
}

// Objects that join the tree later (an import, a paste, an undo) get their representations
// in the views this names; without it they would exist in the document and never show.
std::vector<MITimelinePort*> MIDivirizDocument::timelines() const {
  MITimelineWindow* window = fWindowBinding != nullptr ? fWindowBinding->window() : nullptr;
  if (window == nullptr || window->topLevelContainerView() == nullptr)
    return {};
  return {window->topLevelContainerView()};
}

void MIDivirizDocument::makeWindowControllers() {
  if (fWindow == nullptr)
    fWindow = createDocumentWindow();
  fWindow->show();
  fWindow->raise();
  fWindow->activateWindow();
}

void MIDivirizDocument::close() {
  if (fClosed)
    return;
  fClosed = true;
  LogUserCommand("Close document");
  // The player stops before the document goes, and the Play item reads Play again.
  if (gApplicationTransport != nullptr)
    gApplicationTransport->pausePlaying();
  // Nothing is written into or removed from a folder that is not the package the document
  // holds (its path may name another package now).
  const bool inPackage = followHeldPackage();
  if (inPackage)
    saveDocumentSettings();
  letGoOfUndoneWork(inPackage);
  fPackageLock.reset();
  if (fWindowBinding != nullptr && fWindowBinding->window() != nullptr) {
    fWindowBinding->window()->setClosing(true);
    fWindowBinding->window()->close();
  }
}

void MIDivirizDocument::letGoOfUndoneWork(bool inPackage) {
  TVostDoc* doc = vostDocument();
  if (!fModel || doc == nullptr)
    return;
  // Nothing is undone or redone after the close: the media that only the undo records held
  // go with them. A document closed as it was saved removes their files while it still holds
  // its package, as a save does; one closed without its last edits saved keeps every file the
  // save named (those it made since are the Don't Save's to remove).
  const bool asSaved = !isDocumentEdited();
  fModel->undoStack().clear();
  fModel->redoStack().clear();
  clearObjectsSetOuttaHierarchyRecently();
  // The players' feeders keep open the file they last read, which may be one of those.
  if (MEDocPlayer* player = doc->GetDocPlayer())
    player->LetGoOfTracks();
  if (asSaved && inPackage)
    Guarded([&] {
      doc->DeleteUnusedFiles();
      return true;
    });
}

void MIDivirizDocument::discardUnsavedFiles() {
  TVostDoc* doc = vostDocument();
  if (fClosed || doc == nullptr)
    return;
  // Nothing plays from the files that go.
  if (gApplicationTransport != nullptr)
    gApplicationTransport->pausePlaying();
  if (!followHeldPackage())
    return;
  Guarded([&] {
    const long removed = doc->DeleteFilesNotSaved();
    if (removed > 0)
      LogUserCommandF("Removed %ld media file(s) of the session that were never saved", removed);
    return true;
  });
}

void MIDivirizDocument::removeUnusedFiles() {
  TVostDoc* doc = vostDocument();
  if (fClosed || doc == nullptr || isDocumentEdited() || !fModel->undoStack().empty() || !fModel->redoStack().empty())
    return;
  if (!followHeldPackage())
    return;
  Guarded([&] {
    doc->DeleteUnusedFiles();
    return true;
  });
}

// ---- commands

long MIDivirizDocument::doCmd(MICommand* command) {
  fRunner.setUndoStackDepth(gOptions.undoStackDepth);
  return inHeldFolder([&] { return fRunner.doCmd(command); });
}

bool MIDivirizDocument::undo() {
  return inHeldFolder([&] { return fRunner.undo() ? 1L : 0L; }) != 0;
}

bool MIDivirizDocument::redo() {
  return inHeldFolder([&] { return fRunner.redo() ? 1L : 0L; }) != 0;
}

long MIDivirizDocument::inHeldFolder(const std::function<long()>& run) {
  // A command may write into the package, also from its worker threads, which do not follow
  // it themselves: the document is where its package is before the command starts.
  if (TVostDoc* doc = vostDocument())
    doc->FollowProjectFolder();
  const long result = run();
  // What the command wrote stays readable should the package be removed before a save.
  holdPackageFiles();
  return result;
}

bool MIDivirizDocument::makeProjectSelfContained(MIProgressBarDlgManager* progress) {
  TVostDoc* doc = vostDocument();
  if (doc == nullptr)
    return false;
  std::vector<std::string> kept;
  const bool copied = inHeldFolder([&] { return doc->MakeProjectSelfContained(progress, &kept) ? 1L : 0L; }) != 0;
  if (VostProjectFolderLost(doc)) {
    LogUserCommandF("Not made self-contained: the package of %s is no longer at its path and was not found",
                    fFileName.c_str());
    MIRunDocumentAlert("Make Project Self-Contained",
                       VostWriteFailureText(doc, "The media files of the document were not copied into its package."));
    return false;
  }
  if (!kept.empty()) {
    for (const std::string& path : kept)
      LogUserCommandF("Not copied into the package, not the media the document names: %s", path.c_str());
    MIRunDocumentAlert("Make Project Self-Contained",
                       "These files are not the media the document names them as, so they were not copied into the "
                       "package \"" + fFileName + "\" and stay as they are:" + KeptLinksLines(kept, fFileName));
  }
  return copied;
}

void MIDivirizDocument::editedStateChanged(bool edited) {
  if (fWindow != nullptr)
    fWindow->setWindowModified(edited);
  emit editedChanged(edited);
}

// ---- model

TVostDoc* MIDivirizDocument::vostDocument() const { return fModel ? fModel->vostDocument() : nullptr; }

MIObject* MIDivirizDocument::topLevelContainer() const { return fModel ? fModel->topLevelContainer() : nullptr; }

bool MIDivirizDocument::hasContent() const {
  TVostDoc* doc = vostDocument();
  return doc != nullptr && doc->GetTLC() != nullptr && doc->GetTLC()->GetChildrenCount() > 0;
}

MIObject* MIDivirizDocument::findObject(const TVostWSObj* object) const {
  MIObject* root = topLevelContainer();
  return root != nullptr && object != nullptr ? root->findObjectRecursively(object) : nullptr;
}

uint32_t MIDivirizDocument::getMarkerAtTime(VostTime t) const {
  if (!fModel)
    return kMINoMarker;
  for (long i = 0; i < fModel->getMarkerCount(); ++i)
    if (fModel->getMarker(i) == t)
      return static_cast<uint32_t>(i);
  return kMINoMarker;
}

uint32_t MIDivirizDocument::getClosestMarkerForTime(VostTime t) const {
  uint32_t best = kMINoMarker;
  VostTime bestDistance = std::numeric_limits<VostTime>::max();
  if (!fModel)
    return best;
  for (long i = 0; i < fModel->getMarkerCount(); ++i) {
    const VostTime distance = VostTimeWidth(fModel->getMarker(i), t);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<uint32_t>(i);
    }
  }
  return best;
}

void MIDivirizDocument::playbackQualityHasChanged() {
  TVostDoc* doc = vostDocument();
  if (doc != nullptr && doc->GetMasterMovie() != nullptr)
    doc->GetMasterMovie()->SetPlaybackQuality(gOptions.highQualityPlayback, gOptions.singleFieldPlayback);
}

std::string MIDivirizDocument::printObject(const MIObject* object, int indent) const {
  const std::string prefix(static_cast<size_t>(2 * (std::max(indent, 0) + 1)), ' ');
  char pointers[96];
  std::snprintf(pointers, sizeof pointers, "(MIObject:%p:WSObject:%p)", static_cast<const void*>(object),
                static_cast<const void*>(object->WSObject()));
  std::string text = prefix + pointers + object->title() + "\n" + prefix + "{\n";
  for (const VostObjCPtr<MIObject>& child : object->getChildren())
    text += printObject(child.get(), indent + 1);
  return text + prefix + "}\n";
}

std::string MIDivirizDocument::description() const {
  char head[64];
  std::snprintf(head, sizeof head, "DivirizDocument:%p\nChildren:\n{\n", static_cast<const void*>(this));
  std::string text = head;
  if (const MIObject* root = topLevelContainer())
    text += printObject(root, 0);
  return text + "}";
}

// While a command runs, the timeline views gather what they would redraw into one rectangle,
// handed over once when the command ends.
void MIDivirizDocument::deferAllRedraws() {
  MIRedrawDeferral::deferAllRedraws();
  emit redrawsDeferred();
}

void MIDivirizDocument::flushAllDeferedRedrawRects() {
  MIRedrawDeferral::flushAllDeferedRedrawRects();
  emit redrawsFlushed();
}

// A command, undo or redo that changed the video hierarchy gets its transitions mirrored
// (and the mirrors of released ones dropped) before anything is drawn.
void MIDivirizDocument::videoHierarchyChanged() {
  MIRunVideoTransitionsPass(this);
  emit videoTransitionsNeedUpdate();
}

// The records wait for the whole rebuild after the command: objects dragged keep offering
// where they were, and a drag does not rebuild the database on every move.
void MIDivirizDocument::refreshSnapDB(MIObject*) {}

void MIDivirizDocument::deleteFromSnapDB(MIObject*) {}

// The list keeps the order of the notes; an object noted again leaves its place empty,
// found through the index, so that a command taking out or putting back many objects costs
// what it touches. The empty places go when they outnumber the objects.
void MIDivirizDocument::noteSetOuttaHierarchy(MIObject* object, bool out) {
  const auto listed = fPlacesOfObjectsSetOuttaHierarchy.find(object);
  if (listed != fPlacesOfObjectsSetOuttaHierarchy.end()) {
    VostObjCPtr<MIObject> released = std::move(fObjectsSetOuttaHierarchyRecently[listed->second]);
    fPlacesOfObjectsSetOuttaHierarchy.erase(listed);
  }
  if (out) {
    fPlacesOfObjectsSetOuttaHierarchy[object] = fObjectsSetOuttaHierarchyRecently.size();
    fObjectsSetOuttaHierarchyRecently.push_back(VostObjCPtr<MIObject>::Retain(object));
  }
  if (fObjectsSetOuttaHierarchyRecently.size() > 2 * fPlacesOfObjectsSetOuttaHierarchy.size() + 32)
    compactObjectsSetOuttaHierarchy();
}

void MIDivirizDocument::compactObjectsSetOuttaHierarchy() {
  std::erase_if(fObjectsSetOuttaHierarchyRecently, [](const VostObjCPtr<MIObject>& listed) { return !listed; });
  for (size_t i = 0; i < fObjectsSetOuttaHierarchyRecently.size(); ++i)
    fPlacesOfObjectsSetOuttaHierarchy[fObjectsSetOuttaHierarchyRecently[i].get()] = i;
}

std::vector<MIObject*> MIDivirizDocument::objectsSetOuttaHierarchyRecently() const {
  std::vector<MIObject*> objects;
  objects.reserve(fPlacesOfObjectsSetOuttaHierarchy.size());
  for (const VostObjCPtr<MIObject>& object : fObjectsSetOuttaHierarchyRecently)
    if (object)
      objects.push_back(object.get());
  return objects;
}

void MIDivirizDocument::clearObjectsSetOuttaHierarchyRecently() {
  // Moved out first: letting go of an object may call back into the list.
  std::vector<VostObjCPtr<MIObject>> released;
  released.swap(fObjectsSetOuttaHierarchyRecently);
  fPlacesOfObjectsSetOuttaHierarchy.clear();
}

void MIDivirizDocument::notificationReceived(unsigned long code, void* param) {
  switch (code) {
    case kMIAudioClipDataChanged:
      if (MIObject* object = findObject(static_cast<const TVostWSObj*>(param)))
        emit audioClipDataChanged(object);
      break;
    case kMIEndOfDocumentReached:
      emit endOfDocumentReached();
      break;
    default:
      // The synchronisation tick reaches the working movie through the application's
      // services object, not through the document.
      break;
  }
}
