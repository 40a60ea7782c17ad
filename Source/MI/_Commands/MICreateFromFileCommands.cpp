/*
 * Imports media files into the timeline as undoable commands. The per-file command has the
 * document build timeline objects from one file, wraps each in an MIObject under the parent,
 * stacks them vertically and enlarges the container to fit. The several-files command runs one
 * such command per file, placing each by the duration or height the previous one reports, and
 * takes back the whole batch if one fails. Undo deletes the objects through delete commands kept
 * for the life of the import, and redo undoes those deletes, so the file is not imported twice.
 * The last class reads and writes an older record with a single delete command.
 */
#include "Source/MI/_Commands/MICreateFromFileCommands.h"

#include <algorithm>
#include <cstdio>

#include <unistd.h>

#include "Platform/Movie/QTTypes.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/_Commands/MICommandRecords.h"
#include "Source/MI/_Commands/MIDeleteCommands.h"
#include "Source/MI/_Commands/MIMoveCommands.h"
#include "Source/MI/_Commands/MIResizeCommands.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostWSObj.h"
#include "Source/Vost/VostDataFileRef.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Zz/MIProgressBarDlgManager.h"
#include "Zz/ZzDialogs.h"
#include "Zz/ZzException.h"
#include "Zz/ZzString.h"
#include "Zz/ZzUserCommandLog.h"

namespace {

// Runs at construction, before it is known whether the file holds picture, sound or both, so both
// hierarchies are marked.
void MarkHierarchies(MICommand* command) {
  command->modifiedVideoHierarchy();
  command->modifiedAudioHierarchy();
  command->overviewNeedsUpdate();
}

// "/a/b.mov" gives "b.mov", a path without a slash comes back whole, and one ending in a slash
// gives an empty string.
std::string LastPathComponent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file that can be read but holds nothing any importer reads: no handler takes it, or the
// movie layer finds no movie in it (a text file named like a sound, say).
bool IsUnsupportedFormat(const VostErr& err, const std::string& path) {
  // A QuickTime error counts only with one of these three subcodes; with another subcode it goes
  // to showError or is thrown on.
  const bool unreadableContent =
      err.code == kVostErrNoSuitableMediaHandlerFound || err.code == kVostErrMediaHandlerCannotImport ||
      (err.code == kVostQuickTimeError &&
       (err.subCode == kQTBadMovieFileErr || err.subCode == kQTInvalidMediaErr || err.subCode == kQTCantFindHandlerErr));
  // The movie layer also answers "no movie" for a file it may not open.
  return unreadableContent && ::access(path.c_str(), R_OK) == 0;
}

// An exception from the message box is swallowed, so a failing dialog cannot replace the import's
// own result. ZzException is thrown by pointer, which is why the handler deletes it.
void ShowUnsupportedFormat(const std::string& path) {
  try {
    ZzMessageBox(ZzString(("Unable to open file \"" + LastPathComponent(path) + "\".").c_str()),
                 ZzString("Unsupported file format."), ZzString("OK"), ZzString(), ZzString());
  } catch (ZzException* e) {
    delete e;
  }
}

// For objects not yet wrapped in an MIObject: doIt calls this only ahead of its wrapping loop. The
// array keeps its now dangling pointers, so a caller has to leave without reading it again.
void DeleteCreated(ZzArchPtrArray& created) {
  for (long i = 0; i < created.count; ++i) {
    auto* object = static_cast<TVostWSObj*>(created[i]);
    object->SetOuttaHierarchy();
    delete object;
  }
}

}  // namespace

// --- one file

MICreateWSObjsFromFileCommand::MICreateWSObjsFromFileCommand(MIDocumentPort* document) : fDivirizDoc(document) {
  MarkHierarchies(this);
}

MICreateWSObjsFromFileCommand::~MICreateWSObjsFromFileCommand() {
  if (fTheFileRef != nullptr)
    fTheFileRef->Release();
}

// Takes over the caller's reference without adding one; it is released when another replaces it or
// when the command is destroyed.
void MICreateWSObjsFromFileCommand::setFileRef(VostDataFileRef* ref) {
  if (fTheFileRef != nullptr)
    fTheFileRef->Release();
  fTheFileRef = ref;
}

// A non-zero status takes precedence over the code, in both the wording and the number: code 7
// with status 0 prints "Error 7", code 7 with status -50 prints "Error -50". The title shows the
// short name, the last line the full path. Without UI services nothing is shown.
void MICreateWSObjsFromFileCommand::showError(int32_t code, int32_t status) const {
  MIUiServices* ui = MIUiServices::Get();
  if (ui == nullptr)
    return;
  const std::string title = "Unable to open file \"" + LastPathComponent(fTheFileName) + "\"";
  const std::string reason =
      std::string(status != 0 ? "A QuickTime related error" : "An internal error") + " has occured.";
  VostErr err;
  err.code = code;
  err.subCode = status;
  const std::string number =
      "Error " + std::to_string(status != 0 ? status : code) + " " + VostGetStringFromError(err);
  ui->runErrorPanel(title, reason, number, "in file \"" + fTheFileName + "\"");
}

long MICreateWSObjsFromFileCommand::doIt() {
  // The several-files command reads both totals after the run to place the next file, so they must
  // start from zero.
  fMaxDuration = 0;
  fTotalHeight = 0;
  fCreatedObjects.clear();
  MIObject* parent = fParent;
  TVostDoc* doc = fDivirizDoc != nullptr ? fDivirizDoc->vostDocument() : nullptr;
  if (parent == nullptr || doc == nullptr || parent->WSObject() == nullptr)
    return kMICommandFailed;
  const TVostWSObjPos pos{parent->WSObject(), 0, fOrigin.time, fOrigin.vpos};
  LogUserCommandF("Importing Files");
  LogUserCommandF("- at startTime = %lld with vpos = %d, importing %s ", static_cast<long long>(fOrigin.time),
                  static_cast<int>(fOrigin.vpos), fTheFileName.c_str());
  ZzArchPtrArray created;
  const ZzString name(fTheFileName.c_str());
  VostErr err;
  try {
    err = doc->CreateWSObjsFromFile(&created, &name, fTheFileRef, pos, getCurrentProgressDialog());
  } catch (ZzExceptionVostErr* e) {
    // Whatever a handler made before it threw goes with it.
    DeleteCreated(created);
    // Rethrown, the exception still belongs to whoever catches it next, so it is deleted only on
    // the path that handles it here.
    if (!IsUnsupportedFormat(e->GetVostErr(), fTheFileName))
      throw;
    delete e;
    ShowUnsupportedFormat(fTheFileName);
    return kMICommandFailed;
  } catch (...) {
    DeleteCreated(created);
    throw;
  }
  // Failures arrive in two ways. A returned error always ends here with a message and
  // kMICommandFailed, while a thrown one other than an unsupported format passes on to the caller.
  if (err.code != kVostOK) {
    DeleteCreated(created);
    if (IsUnsupportedFormat(err, fTheFileName))
      ShowUnsupportedFormat(fTheFileName);
    else
      showError(err.code, err.subCode);
    return kMICommandFailed;
  }
  // The objects share one start time and are stacked by vpos. With origin vpos 100, heights 40 and
  // 60 and a gap of 5, they land at 100 and 145, and fTotalHeight ends at 110. The gap after the
  // last object is included, so a following file starts clear of it. The duration is the longest,
  // not the sum: 300 and 500 give 500.
  for (long i = 0; i < created.count; ++i) {
    auto* ws = static_cast<TVostWSObj*>(created[i]);
    if (fHasClipName)
      ws->SetNameCopy(fTheClipName.c_str());
    auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
    fCreatedObjects.push_back(object);
    object->setDivirizDoc(fDivirizDoc);
    object->setVerticalPos(fOrigin.vpos + fTotalHeight);
    parent->addChild(object.get());
    object->createAllRepresentations();
    object->setRepresentationsNeedDisplay();
    fTotalHeight += object->getHeight() + kBetweenClipsHeight;
    fMaxDuration = std::max<VostTime>(fMaxDuration, ws->GetDuration());
  }
  long result = kMICommandDone;
  // Runs once all objects are in the parent, so one command covers the whole import. undoIt and
  // redoIt both accept a null here.
  fEnlargeCommand = MIEnlargeToFitContent(parent, &result);
  return kMICommandDone;
}

// Undo runs in the reverse order of doIt: the enlargement may have moved the created
// objects themselves (an import before the container's start shifts its content), and
// undoing those moves after the objects left the tree would put them back into it.
void MICreateWSObjsFromFileCommand::undoIt() {
  if (fEnlargeCommand)
    fEnlargeCommand->_undoIt();
  // The first undo makes and runs one delete command per object; later undos redo those same
  // commands, which keeps them paired with what redoIt undoes.
  if (!fDeleteCommandsMade) {
    fDeleteCommandsMade = true;
    for (const VostObjCPtr<MIObject>& object : fCreatedObjects) {
      VostObjCPtr<MIDeleteCommand> remove = MIDeleteCommand::withObject(object.get());
      fDeleteCommands.push_back(remove);
      remove->_doIt();
    }
  } else {
    for (const VostObjCPtr<MIDeleteCommand>& remove : fDeleteCommands)
      remove->_redoIt();
  }
}

// The mirror of undoIt: the deletes are undone last to first, bringing back the same objects, and
// the enlargement follows once they are in place.
void MICreateWSObjsFromFileCommand::redoIt() {
  for (auto it = fDeleteCommands.rbegin(); it != fDeleteCommands.rend(); ++it)
    (*it)->_undoIt();
  if (fEnlargeCommand)
    fEnlargeCommand->_redoIt();
}

VostObjCArchivable* MICreateWSObjsFromFileCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr)
    return nullptr;
  fDeleteCommands = mi_records::ReadList<MIDeleteCommand>(handler, "delete commands");
  // An empty list is taken as a command not yet undone, so the next undo builds the deletes from
  // fCreatedObjects.
  fDeleteCommandsMade = !fDeleteCommands.empty();
  fEnlargeCommand = mi_records::ReadObject<MIResizeCommand>(handler, "MIResizeCommand");
  if (handler->GetFileVer() >= kMICreatedObjectsArchiveVersion)
    fCreatedObjects = mi_records::ReadList<MIObject>(handler, "created objects");
  // The parent is not part of the record. Only doIt needs it; undo and redo work through the
  // commands read above.
  fParent = nullptr;
  return this;
}

// The order must match initFromArchive: base part, deletes, enlargement, created objects. The
// first failed write stops the rest.
bool MICreateWSObjsFromFileCommand::writeToArchive(VostArchiveHandler* handler) const {
  return MICommand::writeToArchive(handler) && mi_records::WriteList(handler, fDeleteCommands, &fArchivedDeletes) &&
         handler->WriteObjCObject(fEnlargeCommand.get()) &&
         mi_records::WriteList(handler, fCreatedObjects, &fArchivedObjects);
}

// fDeleteCommandsMade stays as it is; with both lists empty, undoIt and redoIt find nothing to act
// on either way.
void MICreateWSObjsFromFileCommand::ForgetArchivedObjects() {
  MICommand::ForgetArchivedObjects();
  fDeleteCommands.clear();
  fEnlargeCommand.reset();
  fCreatedObjects.clear();
}

// --- several files

MICreateWSObjsFromFilesCommand::MICreateWSObjsFromFilesCommand(const std::vector<std::string>& files,
                                                               MIDocumentPort* document)
    : fFileArray(files), fDivirizDoc(document) {
  MarkHierarchies(this);
}

MICreateWSObjsFromFilesCommand::~MICreateWSObjsFromFilesCommand() = default;

// firstFileEntry is the number of sound file entries before the batch began. With 12 entries then,
// those from index 12 on were added since, and the unused ones among them are forgotten. The
// commands must be released first, or their sounds would still count as used.
void MICreateWSObjsFromFilesCommand::rollBack(long firstFileEntry) {
  for (auto it = fSubCommands.rbegin(); it != fSubCommands.rend(); ++it)
    if ((*it)->state() == kStateDone)
      (*it)->_undoIt();
  // Released, the commands take their objects with them, and with them the last uses of
  // the sounds they imported: no Redo will need those files again.
  fSubCommands.clear();
  if (TVostDoc* doc = fDivirizDoc != nullptr ? fDivirizDoc->vostDocument() : nullptr; doc != nullptr)
    doc->GetAudioChunkFileManager()->ForgetUnusedEntriesFrom(static_cast<MEAudioChunkFileIndex>(firstFileEntry));
}

long MICreateWSObjsFromFilesCommand::doIt() {
  if (fFileArray.empty())
    return kMICommandFailed;
  MIObject* parent = fParent;
  if (parent == nullptr && fDivirizDoc != nullptr)
    parent = fDivirizDoc->topLevelContainer();
  // A copy, because the vertical case reverses it while fFileArray keeps the order given, which is
  // also what gets archived.
  std::vector<std::string> files = fFileArray;
  bool horizontal = false;
  // A single file needs no stacking method, so the user is not asked. Without UI services several
  // files stack vertically. Cancelling leaves before anything has been imported.
  if (files.size() > 1) {
    MIUiServices* ui = MIUiServices::Get();
    int method = ui != nullptr ? ui->stackingMethodPreference() : kMIStackingVertical;
    if (method == kMIStackingAsk)
      method = ui != nullptr ? ui->chooseStackingMethod() : kMIStackingCancelled;
    if (method == kMIStackingCancelled)
      return kMICommandFailed;
    // vpos grows with each import, so after the reversal the first file of the list gets the
    // largest one: A, B, C are imported as C, B, A.
    if (method == kMIStackingVertical)
      std::reverse(files.begin(), files.end());
    horizontal = method == kMIStackingHorizontal;
  }
  fSubCommands.clear();
  TVostDoc* doc = fDivirizDoc != nullptr ? fDivirizDoc->vostDocument() : nullptr;
  const long firstFileEntry = doc != nullptr ? doc->GetAudioChunkFileManager()->GetNbChunkFileInfos() : 0;
  MIProgressBarDlgManager* progress = getCurrentProgressDialog();
  if (progress != nullptr)
    progress->SetNbSubTasks(static_cast<long>(files.size()));
  MIPoint position = fPosition;
  try {
    for (const std::string& file : files) {
      auto single = VostObjCPtr<MICreateWSObjsFromFileCommand>::Adopt(new MICreateWSObjsFromFileCommand(fDivirizDoc));
      single->setFileName(file);
      single->setOrigin(position);
      single->setParent(parent);
      if (progress != nullptr)
        progress->EnterSubTask();
      const long result = single->_doIt();
      if (progress != nullptr)
        progress->LeaveSubTask();
      if (result == kMICommandFailed) {
        // Nothing of a failed import may stay without a command to undo it: the files
        // imported before this one go too.
        rollBack(firstFileEntry);
        return kMICommandFailed;
      }
      // Any other answer adds no command and leaves the position alone, so the next file takes
      // this place.
      if (result != kMICommandDone)
        continue;
      fSubCommands.push_back(single);
      // Only one coordinate moves. From time 0 and vpos 100, an import 500 long and 110 high puts
      // the next at time 500, vpos 100 when horizontal, or at time 0, vpos 210 when vertical.
      if (horizontal)
        position.time += single->maxDuration();
      else
        position.vpos += single->totalHeight();
    }
  } catch (...) {
    rollBack(firstFileEntry);
    throw;
  }
  return kMICommandDone;
}

// Last import first, because each one's enlargement was made on the tree its predecessors had
// left; redoIt goes forward for the same reason.
void MICreateWSObjsFromFilesCommand::undoIt() {
  for (auto it = fSubCommands.rbegin(); it != fSubCommands.rend(); ++it)
    (*it)->_undoIt();
}

void MICreateWSObjsFromFilesCommand::redoIt() {
  for (const VostObjCPtr<MICreateWSObjsFromFileCommand>& single : fSubCommands)
    single->_redoIt();
}

VostObjCArchivable* MICreateWSObjsFromFilesCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr)
    return nullptr;
  fFileArray.clear();
  for (const VostObjCPtr<VostObjCString>& file : mi_records::ReadList<VostObjCString>(handler, "file list"))
    fFileArray.push_back(file->text());
  // Undo and redo need just these imports; the placing position and parent are not read back.
  fSubCommands = mi_records::ReadList<MICreateWSObjsFromFileCommand>(handler, "imports");
  return this;
}

bool MICreateWSObjsFromFilesCommand::writeToArchive(VostArchiveHandler* handler) const {
  // These string objects exist only for the record; fArchivedFiles holds their array after this
  // vector is gone.
  std::vector<VostObjCPtr<VostObjCString>> files;
  for (const std::string& file : fFileArray)
    files.push_back(VostObjCPtr<VostObjCString>::Adopt(new VostObjCString(file)));
  return MICommand::writeToArchive(handler) && mi_records::WriteList(handler, files, &fArchivedFiles) &&
         mi_records::WriteList(handler, fSubCommands, &fArchivedSubCommands);
}

void MICreateWSObjsFromFilesCommand::ForgetArchivedObjects() {
  MICommand::ForgetArchivedObjects();
  fSubCommands.clear();
}

// --- older records

VostObjCArchivable* MICreateWSObjFromFileCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr)
    return nullptr;
  fDeleteCommand = mi_records::ReadObject<MICommand>(handler, nullptr);
  return this;
}

// One reference follows the base part. fCreatedObject is not written, so a command read back has
// only its delete command.
bool MICreateWSObjFromFileCommand::writeToArchive(VostArchiveHandler* handler) const {
  return MICommand::writeToArchive(handler) && handler->WriteObjCObject(fDeleteCommand.get());
}

void MICreateWSObjFromFileCommand::ForgetArchivedObjects() {
  MICommand::ForgetArchivedObjects();
  fDeleteCommand.reset();
  fCreatedObject.reset();
}
