#pragma once
// One open document package. The document owns the interface model (which owns the
// engine's document root), the interface lock, the view settings and the runner of its
// commands; it saves and opens its package through the package steps, recovering from the
// backup pair when the archive cannot be read, and shows its timeline window, made in
// createDocumentWindow().

#include <QMainWindow>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Source/MI/Document/MIDocumentSettings.h"
#include "Source/MI/Document/MIHeldPackageFiles.h"
#include "Source/MI/Document/MILock.h"
#include "Source/MI/Document/MIUndoRunner.h"
#include "Source/MI/Model/MIObjCProxyListener.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/Vost/Archive/VostObjCArchivable.h"
#include "Source/Vost/VostTime.h"

class MIDivirizWindow;
class MIMainViewController;
class MITransportController;
class MICommand;
class MIDocumentModel;
class MIFileOps;
class MIObject;
class MIPackageLock;
class MIProgressBarDlgManager;
class TVostDoc;
class TVostWSObj;
struct VostWrittenFileUses;

// What the document takes of the preferences, set by whoever owns them.
struct MIDocumentOptions {
  // 0 or less keeps every command.
  int undoStackDepth = 65536;
  // Leaves "project~.zov" and "Master~.mov" after a good save.
  bool keepBackupFile = false;
  bool highQualityPlayback = false;
  bool singleFieldPlayback = false;
};

// The codes of the engine notifications the document answers.
inline constexpr unsigned long kMIAudioClipDataChanged = 1975;
inline constexpr unsigned long kMIEndOfDocumentReached = 1989;
// "no marker" of the marker look-ups.
inline constexpr uint32_t kMINoMarker = 0xFFFFFFFF;

class MIDivirizDocument : public QObject,
                          public MIDocumentPort,
                          public MIUndoRunnerHost,
                          public MINotificationTarget {
  Q_OBJECT

public:
  static void setOptions(const MIDocumentOptions& options);
  static const MIDocumentOptions& options();

  // A new document saved at once as the package `path` + ".ZOK" (built under a temporary
  // name beside it and moved there when complete; an existing package at the path is
  // replaced only then). Null, with `failure` set, when it cannot be made.
  static std::unique_ptr<MIDivirizDocument> newDocument(const std::string& path, int videoFormat,
                                                        std::string* failure = nullptr, MIFileOps* ops = nullptr);
  // Opens a package, showing the alerts of a refused or damaged package; null when it
  // does not open. The media files named in `sessionFiles` (by their names in the package)
  // are not set aside as a lost session's: the document being reverted, whose they are,
  // removes them itself.
  static std::unique_ptr<MIDivirizDocument> openDocument(const std::string& packagePath, MIFileOps* ops = nullptr,
                                                         const std::set<std::string>& sessionFiles = {});

  ~MIDivirizDocument() override;

  // ---- package ----
  const std::string& fileName() const { return fFileName; }
  // The path of the package folder the document holds, followed when the package was renamed
  // or moved while open; empty when that folder can no longer be found (removed, or moved to
  // another disk), whatever stands at the document's old path.
  std::string heldPackagePath();
  std::string projectFolderPath() const { return fFileName; }
  std::string projectFilePath() const;
  std::string projectFileName() const;
  // The package's name without its extension ("Song" for Song.ZOK).
  std::string displayName() const;
  // Saves into the package (backups, master copy, archive); shows why on failure.
  bool saveDocument();
  // Saves a copy as `chosenPath` + ".ZOK", leaving the open package untouched. Refuses a
  // destination that is, holds or lies in the open package; asks before replacing.
  bool saveDocumentTo(const std::string& chosenPath);
  // Refused with an alert.
  void saveDocumentAs();
  bool isDocumentEdited() const { return fRunner.isDocumentEdited(); }
  // Logs, pauses the application's transport, saves the settings (with the paused play
  // position), closes the window. The document is deleted by its owner.
  void close();
  // The user closes without saving: removes the media files this session wrote into the
  // package that the saved document does not name. Called before close(), while the package
  // is still this process's.
  void discardUnsavedFiles();
  // A document as it was saved, with no undo behind it (just reverted): removes the media
  // files of its package it does not use, as a save would.
  void removeUnusedFiles();

  // ---- window ----
  QMainWindow* window() const { return fWindow; }
  // The controller of the timeline window; null until the window is made.
  MIMainViewController* windowController() const;
  // The timeline takes the preferences' grid, snapping and colours again and is redrawn.
  void redrawWindow();
  void makeWindowControllers();

  // ---- commands ----
  MIUndoRunner& runner() { return fRunner; }
  long doCmd(MICommand* command);
  // Undo and redo may write into the package as commands do (a render made again): they too
  // find the folder the document holds first.
  bool undo();
  bool redo();
  // Make Project Self-Contained's copy: the media the document plays from outside its package
  // are copied into the folder it holds, found first under its name of now. Tells what it did
  // not do: nothing copied once that folder is gone, and the files named as media they are not
  // (a link a sender turned to a private file), which stay links. False when a copy failed or
  // was cancelled, or the folder is gone.
  bool makeProjectSelfContained(MIProgressBarDlgManager* progress);
  std::string nameOfUndoCommand() const { return fRunner.nameOfUndoCommand(); }
  std::string nameOfRedoCommand() const { return fRunner.nameOfRedoCommand(); }
  void updateDocumentChangeCount(int code) { fRunner.updateDocumentChangeCount(code); }

  // ---- settings ----
  MIDocumentSettings& documentSettings();
  // Records the play position and follow-play-bar flag, then writes "Settings.plist".
  bool saveDocumentSettings();
  // The application's transport (not owned; null for none). It keeps the follow-play-bar
  // flag, which the settings hold: put back when the window is made, recorded when the
  // settings are saved (without a transport the document module keeps the flag itself).
  // Closing a document pauses it first.
  static void setApplicationTransport(MITransportController* transport);
  void setShouldFollowPlaybar(bool follow);
  bool shouldFollowPlaybar() const;

  // ---- model ----
  MIDocumentModel* model() const { return fModel.get(); }
  bool hasContent() const;
  MIObject* findObject(const TVostWSObj* object) const;
  // Markers: the first at exactly t, and the nearest (lower index on a tie).
  uint32_t getMarkerAtTime(VostTime t) const;
  uint32_t getClosestMarkerForTime(VostTime t) const;
  static VostTime VostTimeWidth(VostTime a, VostTime b) { return a > b ? a - b : b - a; }
  // Passes the playback-quality choices of the options to the working movie.
  void playbackQualityHasChanged();
  // The debug dump: the object, its workspace object and title, then its children indented.
  std::string printObject(const MIObject* object, int indent) const;
  std::string description() const;
  // The play position of the document's transport, 0 without one.
  VostTime playPosition() const;

  // ---- the interface lock ----
  void lockRead() { fReadWriteLock.lockRead(); }
  void unlockRead() { fReadWriteLock.unlockRead(); }
  MILock& readWriteLock() { return fReadWriteLock; }

  // ---- MIDocumentPort ----
  TVostDoc* vostDocument() const override;
  MIObject* topLevelContainer() const override;
  void lockWrite() override { fReadWriteLock.lockWrite(); }
  void unlockWrite() override { fReadWriteLock.unlockWrite(); }
  void refreshSnapDB(MIObject* object) override;
  void deleteFromSnapDB(MIObject* object) override;
  void noteSetOuttaHierarchy(MIObject* object, bool out) override;
  std::vector<MIObject*> objectsSetOuttaHierarchyRecently() const override;
  void clearObjectsSetOuttaHierarchyRecently() override;
  // The timeline view of the document's window, once it is made: objects that commands add
  // get their representations there.
  std::vector<MITimelinePort*> timelines() const override;

  // ---- MINotificationTarget ----
  void notificationReceived(unsigned long code, void* param) override;

signals:
  void editedChanged(bool edited);
  // The window was closed by the user; the controller closes the document.
  void windowCloseRequested();
  // The document's window became the active one.
  void windowActivated();
  void endOfDocumentReached();
  void audioClipDataChanged(MIObject* object);
  // Hooks for the views that are not built yet: each after a command, undo or redo.
  void redrawsDeferred();
  void redrawsFlushed();
  void videoTransitionsNeedUpdate();
  void overviewNeedsUpdate();
  void snapDatabaseNeedsRefresh();
  void timeValuesNeedReload();

private:
  MIDivirizDocument(std::string fileName, MIFileOps* ops);

  // Replaced by the timeline window once it exists.
  QMainWindow* createDocumentWindow();
  // Reads the archive of the package `folder`, reached through `heldFolder`, the path of the
  // folder the open holds (PlatformPackageFolder::PathBeneath).
  bool readFromFile(const std::string& folder, const std::string& heldFolder);
  void adoptModel(MIDocumentModel* model);
  // False (nothing changed) for a path the engine cannot hold.
  bool setFileName(const std::string& path);
  void startListening();
  // The preferences' playback-quality switches changed: the options take them and the
  // working movie follows at once.
  void playbackPreferenceChanged();
  void rebuildNonArchivedData();
  // With `packageOfCopy`, paths in the package are written as the same paths in that one.
  // For a copy: `leftOut` are the package's files the copy does not hold; entries of the
  // document's tables that name them are written as blank. `uses`, when given, receives what
  // the archive written uses of the document's media files.
  bool writeArchiveTo(const std::string& path, const std::string& packageOfCopy = {},
                      const std::vector<std::string>& leftOut = {}, VostWrittenFileUses* uses = nullptr);
  // Saves the package; with `finalPackage`, its master and archive name the package's files
  // as that path (a new package saved before it takes its name).
  bool savePackage(const std::string& finalPackage);
  // Makes the document's path that of the package folder it holds, found under its new name
  // when it was renamed or moved while open (noted in fFollowedSinceSave, which the next save
  // tells). False, with nothing changed, when the held folder can no longer be found.
  bool followHeldPackage();
  // Removes what saves, recoveries, Save To and new documents killed part way left in the
  // package and beside it (only what is provably theirs).
  void removeLeftovers();
  // The path of `name` (one component) in the package folder the document holds, by its
  // descriptor (PlatformPackageFolder::PathBeneath), whatever the folder is called now; the
  // folder itself for an empty name. Empty when the document holds no folder.
  std::string pathInHeldPackage(const std::string& name = {}) const;
  // At the close: drops the undo and redo records, and with them what only they held (their
  // files only `inPackage`, where the document's path leads to the package it holds).
  void letGoOfUndoneWork(bool inPackage);

  // ---- MIUndoRunnerHost ----
  void deferAllRedraws() override;
  void flushAllDeferedRedrawRects() override;
  void videoHierarchyChanged() override;
  void overviewNeedsRefresh() override { emit overviewNeedsUpdate(); }
  void refreshWholeSnapDB() override { emit snapDatabaseNeedsRefresh(); }
  void timePaletteReload() override { emit timeValuesNeedReload(); }
  void editedStateChanged(bool edited) override;

  std::string fFileName;
  MIFileOps* fOps;
  MILock fReadWriteLock;
  VostObjCPtr<MIDocumentModel> fModel;
  MIUndoRunner fRunner;
  std::unique_ptr<MIObjCProxyListener> fListener;
  // The observers of the two playback-quality notifications; 0 for none.
  uint64_t fHighQualityObserver = 0;
  uint64_t fSingleFieldObserver = 0;
  std::optional<MIDocumentSettings> fDocumentSettings;
  // Held until the transition pass empties the list: a mirror detached during a command
  // stays searchable however its other holders let go of it meanwhile.
  std::vector<VostObjCPtr<MIObject>> fObjectsSetOuttaHierarchyRecently;
  std::unordered_map<const MIObject*, size_t> fPlacesOfObjectsSetOuttaHierarchy;
  // Drops the empty places of the list above.
  void compactObjectsSetOuttaHierarchy();
  QPointer<QMainWindow> fWindow;
  // The timeline window's controller and settings binding; made with the window.
  std::unique_ptr<MIDivirizWindow> fWindowBinding;
  bool fClosed = false;
  // Why the last archive read failed, in words for the user ("" after a success or a cancel).
  std::string fReadFailure;
  // Stale transition mirrors the last read left out (the open tells the user).
  long fDroppedStrayMirrors = 0;
  // Keeps other processes off the package while the document is open.
  std::unique_ptr<MIPackageLock> fPackageLock;
  // The document followed its package to a new name since the last save (an edit that wrote
  // into it did): the next save tells the user where it saved.
  bool fFollowedSinceSave = false;
  // The package's files, kept readable should the package be removed while open.
  MIHeldPackageFiles fHeldFiles;
  // Takes up the package's files as they are now (after an open, a save, a command).
  void holdPackageFiles();
  // Runs what may write into the package (a command, an undo, a redo) with the document's
  // path that of the folder it holds, then takes up the package's files; answers `run`'s.
  long inHeldFolder(const std::function<long()>& run);
};
