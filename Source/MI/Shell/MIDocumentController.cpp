#include "Source/MI/Shell/MIDocumentController.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>
#include <QFileSystemModel>
#include <QMainWindow>
#include <QSortFilterProxyModel>

#include <algorithm>
#include <set>
#include <sys/stat.h>

#include "Source/MI/Document/MIPackage.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/MI/Shell/MIDocumentAlerts.h"
#include "Source/MI/Shell/MIPackageLeafProxyModel.h"
#include "Source/Vost/TVostDoc.h"

namespace {

MIDocumentController* gShared = nullptr;

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// The package a path is or lies in; empty when none.
std::string EnclosingPackage(std::string path) {
  while (!path.empty() && path != "/" && path != "." && !MIIsPackagePath(path))
    path = FolderOf(path);
  return MIIsPackagePath(path) ? path : std::string();
}

// A non-native dialog whose packages are leaves: choosing a package (selecting it and
// pressing Open, or entering it) opens it; any way into a package when saving, or into the
// open package, goes back to the package's folder.
class PackageFileDialog : public QFileDialog {
public:
  PackageFileDialog(QWidget* parent, const QString& title, bool opening, std::string openPackage)
      : QFileDialog(parent, title), fOpening(opening), fOpenPackage(std::move(openPackage)) {
    setOption(QFileDialog::DontUseNativeDialog, true);
    setProxyModel(new MIPackageLeafProxyModel([](const QString& path) { return MIIsPackagePath(path.toStdString()); }, this));
    // Every way of changing folder ends in the model's new root.
    if (auto* files = qobject_cast<QFileSystemModel*>(proxyModel()->sourceModel()))
      connect(files, &QFileSystemModel::rootPathChanged, this, [this](const QString& path) {
        const std::string entered = path.toStdString();
        QTimer::singleShot(0, this, [this, entered] { folderEntered(entered); });
      });
  }

  const std::string& chosenPackage() const { return fChosen; }

  void accept() override {
    const QStringList files = selectedFiles();
    if (fOpening && files.size() == 1 && MIIsPackagePath(files.front().toStdString()) &&
        QFileInfo(files.front()).isDir() && choose(files.front().toStdString()))
      return;
    QFileDialog::accept();
  }

private:
  bool choose(const std::string& package) {
    if (!fOpenPackage.empty() && MIPathOverlapsPackage(package, fOpenPackage))
      return false;
    fChosen = package;
    QDialog::accept();
    return true;
  }

  void folderEntered(const std::string& path) {
    if (result() == QDialog::Accepted || !isVisible())
      return;
    const std::string package = EnclosingPackage(path);
    if (package.empty())
      return;
    if (fOpening && package == path && choose(package))
      return;
    setDirectory(QString::fromStdString(FolderOf(package)));
  }

  bool fOpening;
  std::string fOpenPackage;
  std::string fChosen;
};

std::string RunFileDialog(QWidget* parent, const QString& title, bool opening, const std::string& proposedName,
                          const std::string& openPackage) {
  PackageFileDialog dialog(parent, title, opening, openPackage);
  if (opening) {
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter("Strovane-AV documents (*.ZOK *.diviriz)");
  } else {
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setLabelText(QFileDialog::Accept, "Save");
    dialog.selectFile(QString::fromStdString(proposedName));
  }
  if (dialog.exec() != QDialog::Accepted)
    return {};
  std::string chosen = dialog.chosenPackage();
  if (chosen.empty() && !dialog.selectedFiles().isEmpty())
    chosen = dialog.selectedFiles().front().toStdString();
  // A place inside a package is never a destination, nor the open package a source.
  if (!chosen.empty() && !opening && !EnclosingPackage(FolderOf(chosen)).empty())
    return {};
  if (!chosen.empty() && !openPackage.empty() && MIPathOverlapsPackage(chosen, openPackage))
    return {};
  return chosen;
}

std::string WithoutPackageExtension(std::string path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  if (MIIsPackagePath(path))
    path.resize(path.find_last_of('.'));
  return path;
}

}  // namespace

std::string MIQtDocumentFileDialogs::chooseDocumentToOpen(QWidget* parent) {
  return RunFileDialog(parent, "Open", true, {}, {});
}

std::string MIQtDocumentFileDialogs::chooseSaveToDestination(QWidget* parent, const std::string& proposedName,
                                                             const std::string& openPackage) {
  return WithoutPackageExtension(RunFileDialog(parent, "Save to", false, proposedName, openPackage));
}

std::string MIQtDocumentFileDialogs::chooseNewDocumentPath(QWidget* parent) {
  return WithoutPackageExtension(RunFileDialog(parent, "New Document", false, "Untitled", {}));
}

MIDocumentController::MIDocumentController(QObject* parent) : QObject(parent) {
  if (gShared == nullptr)
    gShared = this;
}

MIDocumentController::~MIDocumentController() {
  if (fDocument != nullptr)
    closeDocumentNow();
  if (gShared == this)
    gShared = nullptr;
}

MIDocumentController* MIDocumentController::sharedDocumentController() { return gShared; }

MIDocumentFileDialogs* MIDocumentController::dialogs() {
  if (fDialogs == nullptr) {
    fQtDialogs = std::make_unique<MIQtDocumentFileDialogs>();
    fDialogs = fQtDialogs.get();
  }
  return fDialogs;
}

bool MIDocumentController::refuseSecondDocument() {
  if (fDocument == nullptr)
    return false;
  MIRunDocumentAlert("Couldn't open document",
                     "Strovane-AV can open up to one document simultaneously. You should close the \"" +
                         fDocument->displayName() + "\" document before opening another one.");
  return true;
}

void MIDocumentController::addDocument(std::unique_ptr<MIDivirizDocument> document, bool display) {
  fDocument = std::move(document);
  MIDivirizDocument* doc = fDocument.get();
  connect(doc, &MIDivirizDocument::windowCloseRequested, this, [this] { closeDocument(); }, Qt::QueuedConnection);
  connect(doc, &MIDivirizDocument::editedChanged, this, &MIDocumentController::documentEditedChanged);
  connect(doc, &MIDivirizDocument::windowActivated, this, [this, doc] { windowDidBecomeMain(doc); });
  // Listeners find the window in place (the menu bar goes into it).
  if (display)
    doc->makeWindowControllers();
  emit documentAdded(doc);
  // The new document's window is the main one now.
  windowDidBecomeMain(doc);
}

void MIDocumentController::removeDocument() {
  if (fDocument == nullptr)
    return;
  MIDivirizDocument* doc = fDocument.get();
  fCurrentDocument = nullptr;
  emit documentRemoved(doc);
  emit currentDocumentChanged(nullptr);
  fDocument.reset();
}

MIDivirizDocument* MIDocumentController::openDocumentWithContentsOfFile(const std::string& path, bool display) {
  if (refuseSecondDocument())
    return nullptr;
  // Noted before it is read, as the user asked for it: a package that fails to open stays
  // in the list until it is gone from the disk.
  noteNewRecentDocument(path);
  std::unique_ptr<MIDivirizDocument> document = MIDivirizDocument::openDocument(path, fOps);
  if (document == nullptr)
    return nullptr;
  if (MICanonicalPath(document->fileName()) != MICanonicalPath(path)) {
    std::erase(fRecent, MICanonicalPath(path));
    noteNewRecentDocument(document->fileName());
  }
  addDocument(std::move(document), display);
  return fDocument.get();
}

MIDivirizDocument* MIDocumentController::openDocument() {
  if (refuseSecondDocument())
    return nullptr;
  const std::string path = dialogs()->chooseDocumentToOpen(nullptr);
  return path.empty() ? nullptr : openDocumentWithContentsOfFile(path);
}

MIDivirizDocument* MIDocumentController::newDocumentAtPath(const std::string& path, int videoFormat, bool display,
                                                           bool replaceAgreed) {
  if (refuseSecondDocument())
    return nullptr;
  std::string base = path;
  if (MIIsPackagePath(base))
    base.resize(base.find_last_of('.'));
  const std::string package = base + "." + kMIPackageExtension;
  if (!replaceAgreed && Exists(package) &&
      MIRunDocumentAlert("New Document",
                         "A file named \"" + package.substr(package.find_last_of('/') + 1) +
                             "\" already exists. Do you want to replace it ?",
                         "Replace", "Cancel") != ZzAlertAnswer::kDefault)
    return nullptr;
  std::string failure;
  std::unique_ptr<MIDivirizDocument> document = MIDivirizDocument::newDocument(base, videoFormat, &failure, fOps);
  if (document == nullptr) {
    MIRunDocumentAlert("The document could not be created", "The document could not be created: " + failure + ".");
    return nullptr;
  }
  noteNewRecentDocument(document->fileName());
  addDocument(std::move(document), display);
  return fDocument.get();
}

MIDivirizDocument* MIDocumentController::newDocument(int videoFormat) {
  if (refuseSecondDocument())
    return nullptr;
  const std::string path = dialogs()->chooseNewDocumentPath(nullptr);
  return path.empty() ? nullptr : newDocumentAtPath(path, videoFormat);
}

bool MIDocumentController::canSaveDocument() const { return fDocument != nullptr && fDocument->isDocumentEdited(); }

bool MIDocumentController::saveDocument() {
  if (fDocument == nullptr)
    return false;
  const std::string before = fDocument->fileName();
  const bool saved = fDocument->saveDocument();
  // A package renamed while open is saved under its new name, which the list follows.
  if (fDocument->fileName() != before) {
    std::erase(fRecent, MICanonicalPath(before));
    noteNewRecentDocument(fDocument->fileName());
  }
  return saved;
}

void MIDocumentController::saveDocumentAs() {
  if (fDocument != nullptr)
    fDocument->saveDocumentAs();
}

bool MIDocumentController::saveDocumentTo() {
  if (fDocument == nullptr)
    return false;
  const std::string chosen =
      dialogs()->chooseSaveToDestination(fDocument->window(), fDocument->displayName() + " copy", fDocument->fileName());
  if (chosen.empty())
    return false;
  if (!fDocument->saveDocumentTo(chosen))
    return false;
  noteNewRecentDocument(chosen + "." + kMIPackageExtension);
  return true;
}

bool MIDocumentController::revertDocumentToSaved() {
  if (fDocument == nullptr)
    return false;
  // Reverting throws the unsaved changes away: the user agrees first, and Cancel keeps the
  // document with its changes.
  if (fDocument->isDocumentEdited() &&
      MIRunDocumentAlert(kMIRevertAlertTitlePrefix + fDocument->displayName() + "\"?", kMIRevertAlertMessage,
                         kMIRevertAlertRevertButton, kMIRevertAlertCancelButton) != ZzAlertAnswer::kDefault)
    return false;
  // The saved version is the package the document holds, under its name of now: whatever
  // took its old name (a backup put back there) is another package.
  const std::string path = fDocument->heldPackagePath();
  if (path.empty()) {
    MIRunDocumentAlert("The document could not be reverted",
                       "The package of the document \"" + fDocument->displayName() +
                           "\" was removed or moved where Strovane-AV cannot find it, so there is no saved version "
                           "to go back to. Use Save To to keep the document in a new package.");
    return false;
  }
  const bool display = fDocument->window() != nullptr;
  // The saved package is read before the open document goes, so a package that cannot be
  // read leaves the user where they were. What this session holds is not a lost session's
  // to keep: what it made and never saved (an import's sound, a recording) goes as it goes
  // when the document is closed without saving, and what only its undo held (the sound
  // before an edit that was saved) goes once the edited document is gone, as the saved
  // document does not use it.
  const TVostDoc* current = fDocument->vostDocument();
  const std::set<std::string> sessionFiles = current != nullptr ? current->GetOwnFileNames() : std::set<std::string>{};
  std::unique_ptr<MIDivirizDocument> reverted = MIDivirizDocument::openDocument(path, fOps, sessionFiles);
  if (reverted == nullptr)
    return false;
  fDocument->discardUnsavedFiles();
  closeDocumentNow();
  addDocument(std::move(reverted), display);
  fDocument->removeUnusedFiles();
  return true;
}

bool MIDocumentController::closeDocument() {
  if (fDocument == nullptr)
    return true;
  if (fDocument->isDocumentEdited()) {
    const ZzAlertAnswer answer = MIRunDocumentAlert(
        "Do you want to save the changes you made in the document \"" + fDocument->displayName() + "\"?",
        "Your changes will be lost if you don't save them.", "Save", "Cancel", "Don't Save");
    if (answer == ZzAlertAnswer::kAlternate || answer == ZzAlertAnswer::kFailed)
      return false;
    if (answer == ZzAlertAnswer::kDefault && !fDocument->saveDocument())
      return false;
    if (answer == ZzAlertAnswer::kOther)
      fDocument->discardUnsavedFiles();
  }
  closeDocumentNow();
  return true;
}

void MIDocumentController::closeDocumentNow() {
  if (fDocument == nullptr)
    return;
  emit documentClosing(fDocument.get());
  fDocument->close();
  removeDocument();
}

void MIDocumentController::windowDidBecomeMain(MIDivirizDocument* document) {
  if (document == nullptr || document == fCurrentDocument)
    return;
  fCurrentDocument = document;
  emit currentDocumentChanged(document);
}

void MIDocumentController::setRecentDocuments(std::vector<std::string> paths) {
  fRecent.clear();
  for (std::string& p : paths)
    if (!p.empty() && std::find(fRecent.begin(), fRecent.end(), p) == fRecent.end() &&
        fRecent.size() < kMaxRecentDocuments)
      fRecent.push_back(std::move(p));
  emit recentDocumentsChanged();
}

void MIDocumentController::noteNewRecentDocument(const std::string& path) {
  const std::string canonical = MICanonicalPath(path);
  std::erase(fRecent, canonical);
  fRecent.insert(fRecent.begin(), canonical);
  if (fRecent.size() > kMaxRecentDocuments)
    fRecent.resize(kMaxRecentDocuments);
  emit recentDocumentsChanged();
}

void MIDocumentController::clearRecentDocuments() {
  fRecent.clear();
  emit recentDocumentsChanged();
}

void MIDocumentController::updateRecentDocuments() {
  std::vector<std::string> kept;
  for (const std::string& p : fRecent)
    if (Exists(p))
      kept.push_back(p);
  if (kept.size() == fRecent.size())
    return;
  fRecent = std::move(kept);
  emit recentDocumentsChanged();
}
