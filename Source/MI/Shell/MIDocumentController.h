#pragma once
// The application's documents: at most one diviriz is open at a time (a second open is
// refused with an alert naming the open one). Opens, creates, saves, reverts and closes
// it for the File menu and the command line, keeps the recent-documents list free of
// packages that no longer exist, and tells the rest of the application when a document
// comes, goes or becomes current.
//
// File choices go through MIDocumentFileDialogs so tests can script them; the real ones
// are non-native file dialogs that show packages as files and never offer a place inside
// the open package.

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

#include "Source/MI/Shell/MIDivirizDocument.h"

class MIFileOps;

// The question File > Revert asks of an edited document: the title is the prefix, the
// document's name and "\"?".
inline constexpr const char* kMIRevertAlertTitlePrefix =
    "Do you want to revert to the most recently saved version of the document \"";
inline constexpr const char* kMIRevertAlertMessage = "Your current changes will be lost.";
inline constexpr const char* kMIRevertAlertRevertButton = "Revert";
inline constexpr const char* kMIRevertAlertCancelButton = "Cancel";
class QWidget;

class MIDocumentFileDialogs {
public:
  virtual ~MIDocumentFileDialogs() = default;
  // The package to open; empty when cancelled.
  virtual std::string chooseDocumentToOpen(QWidget* parent) = 0;
  // Where to save a copy, without the extension that is appended; empty when cancelled.
  // Places inside `openPackage` are not offered.
  virtual std::string chooseSaveToDestination(QWidget* parent, const std::string& proposedName,
                                              const std::string& openPackage) = 0;
  // The path of a new document, without extension; empty when cancelled.
  virtual std::string chooseNewDocumentPath(QWidget* parent) = 0;
};

// Non-native Qt file dialogs.
class MIQtDocumentFileDialogs : public MIDocumentFileDialogs {
public:
  std::string chooseDocumentToOpen(QWidget* parent) override;
  std::string chooseSaveToDestination(QWidget* parent, const std::string& proposedName,
                                      const std::string& openPackage) override;
  std::string chooseNewDocumentPath(QWidget* parent) override;
};

class MIDocumentController : public QObject {
  Q_OBJECT

public:
  // The most entries the recent list keeps.
  static constexpr size_t kMaxRecentDocuments = 10;

  explicit MIDocumentController(QObject* parent = nullptr);
  ~MIDocumentController() override;

  // The controller made first (null before any); the application keeps one for its run.
  static MIDocumentController* sharedDocumentController();

  void setFileDialogs(MIDocumentFileDialogs* dialogs) { fDialogs = dialogs; }
  MIDocumentFileDialogs* fileDialogs() const { return fDialogs; }
  // The file operations documents are saved and opened with (tests inject faults).
  void setFileOps(MIFileOps* ops) { fOps = ops; }

  MIDivirizDocument* currentDocument() const { return fCurrentDocument; }
  MIDivirizDocument* document() const { return fDocument.get(); }
  bool hasDocument() const { return fDocument != nullptr; }

  // ---- File menu and command line (each shows its own alerts; null/false on failure) ----
  // Opens the package and shows its window; refused while a document is open.
  MIDivirizDocument* openDocumentWithContentsOfFile(const std::string& path, bool display = true);
  // File > Open: asks for a package.
  MIDivirizDocument* openDocument();
  // A new document at `path` + ".ZOK"; an existing package there is replaced after asking,
  // or without asking when the user already agreed (`replaceAgreed`).
  MIDivirizDocument* newDocumentAtPath(const std::string& path, int videoFormat, bool display = true,
                                       bool replaceAgreed = false);
  // File > New: asks for the name.
  MIDivirizDocument* newDocument(int videoFormat = 0);
  bool saveDocument();
  void saveDocumentAs();
  bool saveDocumentTo();
  // Reopens the saved package in place of the open document, after asking when it is
  // edited; the open one stays when the user cancels or the saved one cannot be read.
  bool revertDocumentToSaved();
  // Asks to save an edited document first; false when the user cancelled (or the save
  // failed), and the document stays open.
  bool closeDocument();
  // Closes without asking.
  void closeDocumentNow();

  // ---- menu validation ----
  bool canOpenDocument() const { return fDocument == nullptr; }
  bool canSaveDocument() const;
  bool canSaveDocumentTo() const { return fDocument != nullptr; }
  bool canRevertDocument() const { return canSaveDocument(); }

  // ---- recent documents ----
  const std::vector<std::string>& recentDocuments() const { return fRecent; }
  void setRecentDocuments(std::vector<std::string> paths);
  void noteNewRecentDocument(const std::string& path);
  void clearRecentDocuments();
  // Drops the entries whose package no longer exists, keeping the order of the others.
  void updateRecentDocuments();

  // The document's window became the active one.
  void windowDidBecomeMain(MIDivirizDocument* document);

signals:
  // After the document's window, when it has one, was made and shown.
  void documentAdded(MIDivirizDocument* document);
  // When the document starts closing, before it lets go of its undo records and removes the
  // files that nothing uses any more: what else holds its media lets go of it now.
  void documentClosing(MIDivirizDocument* document);
  // Before the document goes.
  void documentRemoved(MIDivirizDocument* document);
  void currentDocumentChanged(MIDivirizDocument* document);
  void recentDocumentsChanged();
  void documentEditedChanged(bool edited);

private:
  // The installed dialogs, or the Qt ones.
  MIDocumentFileDialogs* dialogs();
  bool refuseSecondDocument();
  void addDocument(std::unique_ptr<MIDivirizDocument> document, bool display);
  void removeDocument();

  std::unique_ptr<MIDivirizDocument> fDocument;
  QPointer<MIDivirizDocument> fCurrentDocument;
  MIDocumentFileDialogs* fDialogs = nullptr;
  std::unique_ptr<MIQtDocumentFileDialogs> fQtDialogs;
  MIFileOps* fOps = nullptr;
  std::vector<std::string> fRecent;
};
