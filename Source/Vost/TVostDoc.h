#pragma once
// The model side of one open document: the tree of workspace objects (through its
// top-level container), the working movie, the audio chunk file table, the media-file
// references, the numbering of plug-in instances, the project folder and the document's
// reader/writer lock. It broadcasts the model's notifications and converts between audio
// frames (VostTime) and the working movie's time values.
//
// Reading a document is strict: the archive constructor throws on anything damaged and
// the archive handler then deletes what was made, so a caller gets a whole document or
// none. Files named by a document are outside input; see DeleteUnusedFiles.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Source/Vost/Archive/VostArchivable.h"
#include "Source/Vost/VostTime.h"
#include "Source/Vost/_ME/MEAudioChunk.h"
#include "Source/Vost/_ME/MEMixingDocument.h"
#include "Source/Vost/_ME/MEOutputDocument.h"
#include "Zz/ZzBroadcaster.h"
#include "Zz/ZzException.h"
#include "Zz/ZzLocker.h"

class PlatformPackageFolder;
class PlatformReplacementFile;
enum class VostFileOrigin : int;

class MEAudioChunkFileManager;
class MEAudioClip;
class MEDocPlayer;
class MEMixingInfo;
class MEWSObjAudioPlayer;
class MIProgressBarDlgManager;
class QTMovie;
class TVideoObject;
class TVostDocVideoDocument;
class TVostMasterMovie;
class TVostTLC;
class TVostWSObj;
class VQUEXPluginClass;
class VostArchiveHandler;
class VostDataFileRef;
class ZzArchPtrArray;
class ZzString;
class VostVideoEffects;
class TVideoXFadeEffect;
class TVideoXFadeEffectDesc;
class TVostDocVideoEffects;
struct TVostWSObjPos;
struct VostRecoveredFile;

// The rate of a document made without an output player.
inline constexpr uint32_t kVostDefaultAudioFrameRate = 44100;
// The longest project folder path a document accepts.
inline constexpr size_t kVostMaxProjectFolderPath = 4095;
// What a writer into the project folder says when the folder the document holds is gone.
inline constexpr const char* kVostProjectFolderLostMessage =
    "The package of the document was removed or moved where Strovane-AV cannot find it, so nothing new can be "
    "written into it. Use Save To to keep the document in a new package.";
class TVostDoc;
// Whether `doc` is a document whose held folder is gone (see FollowProjectFolder); false for
// no document.
bool VostProjectFolderLost(const TVostDoc* doc);
// What a command that had a file to write into the document's folder says when it failed:
// `failed`, and kVostProjectFolderLostMessage after it when that folder is gone.
std::string VostWriteFailureText(const TVostDoc* doc, const std::string& failed);
// The archive versions whose layout of the document record changes.
inline constexpr unsigned long kVostDocOldChunkTableVersion = 0x10030;
inline constexpr unsigned long kVostDocFileRefsVersion = 0x10020;
inline constexpr unsigned long kVostDocTransitionDescsVersion = 0x1002E;

// What an archive of the document uses of its media files, as its writers noted them
// (VostArchiveHandler::GetWrittenChunkFileUses, GetWrittenFileRefUses): the chunk file
// entries and the video references of the objects written. Use counts also count what only
// undo and redo records hold; these do not.
struct VostWrittenFileUses {
  std::set<long> chunkFiles;
  std::set<const VostArchivable*> fileRefs;
};

class TVostDoc : public VostArchivable,
                 public MEChunkFileDocument,
                 public MEOutputDocument,
                 public MEMixingDocument {
public:
  // A document at a fixed audio rate, in a project folder (or none).
  explicit TVostDoc(uint32_t audioFrameRate, const char* projectFolderPath = nullptr);
  // A new document in a project folder, at the output player's rate, whose working movie
  // has the given codec type. The flag does not change anything here.
  TVostDoc(const char* projectFolderPath, bool, int workingCodec);
  // Reads the record and opens the working movie read with it (rebuilt when its file is
  // missing or out of step); the project folder is set afterwards by the caller.
  explicit TVostDoc(VostArchiveHandler* handler);
  TVostDoc(const TVostDoc&) = delete;
  TVostDoc& operator=(const TVostDoc&) = delete;
  ~TVostDoc() override;

  bool WriteToArchive(VostArchiveHandler* handler) const override;
  void ForgetArchivedObjects() override;

  // The tree's lock. Shape changes hold the write lock; other threads read under the read
  // lock. TryLockRead answers 0 when the lock was taken.
  int LockRead() { return fLock.LockRead(); }
  int UnlockRead() { return fLock.UnlockRead(); }
  int LockWrite() override { return fLock.LockWrite(); }
  int UnlockWrite() override { return fLock.UnlockWrite(); }
  int TryLockRead() { return fLock.TryLockRead(); }
  // The audio output's read: 0 when taken, EBUSY at once while a writer holds the lock.
  int TryLockReadNoWait() { return fLock.TryLockReadNoWait(); }
  int UnlockReadNoWait() { return fLock.UnlockReadNoWait(); }

  ZzBroadcaster* GetBroadcaster() override { return &fBroadcaster; }

  // ---- MEOutputDocument: the output callback's side ----
  bool TryLockReadForOutput() override { return fLock.TryLockReadNoWait() == 0; }
  void UnlockReadForOutput() override { fLock.UnlockReadNoWait(); }
  // Mixes the document's players into the real outputs (the read side is held).
  void PutDataIntoRAO(float* raoBuffer, unsigned long raoChannels, float** mixBuffers,
                      unsigned long frames) override;
  void CoreAudioHasChanged() override;
  void NotifyModelChange();
  // Notification 1975 with the clip.
  void NotifyAudioClipDataHasChanged(MEAudioClip* clip);

  // The output callback plays the document only on a device running at its rate.
  uint32_t GetOutputFrameRate() const override { return fAudioFrameRate; }

  // ---- MEChunkFileDocument ----
  // The unit of every time in the document, fixed while it is open: the output device's
  // rate for a new document (44100 without a device), for a read one the rate it was
  // saved at. A device at another rate does not play the document (see
  // TVostMediaEngine::OutputRateMismatchText), so nothing is heard out of place or pitch.
  unsigned long GetAudioFrameRate() const override { return fAudioFrameRate; }
  std::string GetChunkFilePath(MEAudioChunkFileIndex index) const override;
  int CreateChunkFile(MEAudioChunkFileIndex index) const override;
  MEAudioChunkFileManager* GetAudioChunkFileManager() const override { return fChunkFileManager.get(); }
  void SetAudioChunkFileManagerDidDirtifyDoc() { fChunkFileManagerDirtied = true; }
  bool GetAudioChunkFileManagerDidDirtifyDoc() const { return fChunkFileManagerDirtied; }

  // ---- tree ----
  TVostTLC* GetTLC() const { return fTLC; }
  // The player of the document's audio; entry 0 carries the transport.
  MEDocPlayer* GetDocPlayer() const { return fDocPlayer; }
  // The play position: the working movie moves first, on this (the interface) thread and
  // outside the lock, then the document's player under the write lock so that no block
  // sees it half-way. Stopped, the movie lands on the video frame nearest the time (and
  // shows it as the poster when poster-on-seek is set); playing, a movie already within a
  // frame of the time runs on undisturbed. The output callback never waits for any of it.
  void Seek(VostTime time);
  void SeekToStart();
  // The document's end: the working movie lasts far beyond it, so both move there.
  void SeekToEnd();
  // The movie, then the tracks' rings, made ready to play from the time.
  void Preroll(VostTime time);
  // The mixer of the document's virtual and real outputs.
  MEMixingInfo* GetMixingInfo() const { return fMixingInfo; }
  TVostWSObjPos GetZeroPos() const;
  VostTime GetDuration() const;

  // ---- project folder ----
  const char* GetProjectFolderPath() const { return ProjectFolder().c_str(); }
  // False (and nothing changed) for a path longer than kVostMaxProjectFolderPath bytes.
  // A document that had a folder has moved with it (the package was renamed or moved):
  // every path it holds of a file inside the old folder, under the folder's name or its
  // resolved name, names the same file inside the new one.
  bool SetProjectFolderPath(const char* path);
  // What finds the folder the document holds where it is now (renamed or moved while open)
  // and sets the project folder path to it; false when that folder is nowhere to be found
  // (removed, or moved out of reach). Everything that names a new file of the project
  // folder calls FollowProjectFolder first, so that the file goes into the folder the
  // document holds, never into another one that took its old name. The follower runs only on
  // the thread that installed it (the one that owns the document's names); a call from
  // another thread leaves the path as it is and answers what the last run found. Null
  // removes it.
  void SetProjectFolderFollower(std::function<bool()> follower);
  // False when the folder the document holds is gone: the project folder path then names
  // whatever stands at its old place, and nothing new may be written there (see
  // kVostProjectFolderLostMessage).
  bool FollowProjectFolder() const;
  bool IsProjectFolderHeld() const { return fProjectFolderHeld.load(std::memory_order_acquire); }
  // The door to the project folder's own files: the folder the document holds, by its
  // descriptor, wherever it is now. Null before the document has a folder. Every file of the
  // folder is reached through it, by its name in the folder (PackageNameOf), never by a path
  // that another folder taking the old name would answer. Any thread may use it.
  const PlatformPackageFolder* Package() const { return fPackage.load(std::memory_order_acquire); }
  // The name inside the project folder of a path made from the project folder's path (as the
  // references make their files' paths); empty for any other path.
  std::string PackageNameOf(const std::string& path) const;
  // The folder's own files by the paths the references make, each reached through Package():
  // a path that is not one of a file lying directly in the folder (a name with a '/' is one
  // of a subfolder's, never the document's own) is none of them.
  //
  // The name in the folder of such a path; empty for any other.
  std::string OwnNameOf(const std::string& path) const;
  // True when `path` is a regular file (not a link) of the folder's own.
  bool IsOwnFile(const std::string& path) const;
  bool RemoveOwnFile(const std::string& path) const;
  bool ReplaceOwnFileByPlaceholder(const std::string& path) const;
  bool IsOwnPlaceholder(const std::string& path) const;
  // Notes in the folder's journal where its file `path` came from.
  void NoteFileOrigin(const std::string& path, VostFileOrigin origin) const;
  // A new file at `path`, which nothing took before (EEXIST when anything, a link included,
  // is there): a descriptor for writing, or -1 with errno set.
  int CreateOwnFile(const std::string& path) const;
  // The file that makes or replaces `path`: written beside it under a hidden name tagged
  // `tag` and renamed into place by its Commit (PlatformPackageFolder::CreateReplacement).
  // Never null; closed, its Error set, for a path that is no file of the folder.
  std::unique_ptr<PlatformReplacementFile> CreateOwnReplacement(const std::string& path, const std::string& tag) const;

  // ---- time ----
  // The working movie's time scale and the length of one video frame in its units.
  void SetVideoFrameTiming(int32_t timeScale, int32_t frameDuration);
  int64_t RoughTimeValueFromVostTime(VostTime time) const;
  // The nearest whole video frame in movie time, half away from zero.
  int64_t TimeValueFromVostTime(VostTime time) const;
  VostTime VostTimeFromTimeValue(int64_t timeValue) const;
  // Rounds the time in place to the nearest video frame boundary, half away from zero, in
  // 64-bit arithmetic; returns it.
  VostTime RoundVostTimeToNearestVideoFrame(VostTime& time) const;
  // One video frame in audio frames, rounded.
  VostTime GetVideoFrameVostDuration() const;

  // ---- solo ----
  TVostWSObj* GetVideoSoloObject() const { return fVideoSoloObject; }
  TVostWSObj* GetAudioSoloObject() const { return fAudioSoloObject; }
  // Stored under the write lock: the audio thread reads the solo objects under the read
  // lock. The video solo then lays the working movie out again (outside the lock), so that
  // it shows only what the solo lets through; the audio solo sets the tree's gains (silent
  // off the solo's path).
  void SetVideoSoloObject(TVostWSObj* object);
  void SetAudioSoloObject(TVostWSObj* object);

  // ---- working movie ----
  // The document's own movie unless another one was put in its place (not owned).
  TVostMasterMovie* GetMasterMovie() const { return fMasterMovie; }
  void SetMasterMovie(TVostMasterMovie* movie);
  // What the working movie, the video clips and the effect descriptions ask of the document.
  TVostDocVideoDocument* GetVideoDocument() const { return fVideoDocument.get(); }
  // The transitions and effects the document's own working movie is laid out with.
  VostVideoEffects* GetVideoEffects() const;
  // Lays the document's own working movie out from the tree with the given effects (null:
  // no transitions) and opens its file, writing it anew when missing or out of step. A
  // document read without a working movie gets a new one. True when the file was current.
  // `reader` is the archive the document is still being read from, if any.
  bool OpenWorkingMovie(VostVideoEffects* effects, VostArchiveHandler* reader = nullptr);
  bool GetPosterOnSeek() const { return fPosterOnSeek; }
  void SetPosterOnSeek(bool poster) { fPosterOnSeek = poster; }
  bool GetDoesUpdateMovieVostTime() const { return fMovieFollowsAudio; }
  // Whether the working movie plays along with the audio: on, the movie's clock starts
  // when the audio is playing; off, it stops.
  void SetDoesUpdateMovieVostTime(bool follow);
  // Renders the titles that opening the document left unrendered (the user cancelled
  // their rendering) and shows them in the working movie. The interface calls it once the
  // document's window is up; false when cancelled again (the rest stay for later).
  bool RenderPendingTitles();

  // Forgets the transition descriptions remembered for pairs that involve the object.
  void RemoveFromOldTransitionsDesc(TVideoObject* object);
  // Takes the description (owned from now on) in the place of an older one of its pair.
  void AddToOldTransitionsDesc(TVideoXFadeEffectDesc* desc);
  // The description remembered for the pair, in either order, or null.
  TVideoXFadeEffectDesc* FindEffectDescInOldTransitions(const TVideoObject* a, const TVideoObject* b) const;
  long GetOldTransitionsDescCount() const { return static_cast<long>(fTransitionDescs.size()); }
  // Deletes every remembered description one of whose clips no interface object mirrors
  // any more (nothing, not even an undoable command, can bring that pair back).
  void CleanOldTransitionsDesc();
  // ---- transitions, for whoever mirrors the tree ----
  // A transition is listed as in use each time a piece of the working movie comes to show
  // it while none did; its entries stay until ForgetTransitionInUse takes them all off.
  // The list names transitions; it owns none.
  void AddTransitionInUse(TVideoXFadeEffect* transition) { fTransitionsInUse.push_back(transition); }
  long GetTransitionsInUseCount() const { return static_cast<long>(fTransitionsInUse.size()); }
  // Null outside the list.
  TVideoXFadeEffect* GetTransitionInUse(long index) const;
  void ForgetTransitionInUse(const TVostWSObj* transition);
  // A transition that nothing shows any more has left the tree and is listed here once, in
  // order of release; the list owns it, and it is the only owner of a transition out of
  // the tree. It leaves the list, and the list's ownership ends, in one of four ways: it
  // comes back into a tree (undo, a memento, SetBackInHierarchy: any insertion into a
  // parent), and its parent owns it again, so that the document never deletes at close what
  // the tree holds; TakeReleasedTransitions hands it to the caller; whoever deletes it (an
  // undo record destroying what it detached, DeleteReleasedTransitions, the document at
  // close) takes it off the list through its destructor; or the document goes and deletes
  // it. Both lists are the interface thread's, like the tree.
  void AddReleasedTransition(TVideoXFadeEffect* transition);
  long GetReleasedTransitionsCount() const { return static_cast<long>(fReleasedTransitions.size()); }
  // Null outside the list.
  TVideoXFadeEffect* GetReleasedTransition(long index) const;
  // Takes the transition off the released list when it is listed: it is in a tree again.
  void ReclaimReleasedTransition(const TVostWSObj* transition);
  // Empties the released list and hands its transitions over, in order of release. The
  // caller owns them from then on, and deletes (or puts back into the tree) each before the
  // document goes: a transition's destructor still tells its document.
  std::vector<std::unique_ptr<TVideoXFadeEffect>> TakeReleasedTransitions();
  // Deletes the released transitions that no interface object mirrors any more, or every
  // released transition with `evenMirrored` (at close, once the interface has gone).
  void DeleteReleasedTransitions(bool evenMirrored);
  // A transition is going: no list names it any more.
  void ForgetTransition(const TVostWSObj* transition);

  // ---- plug-in instance numbering ----
  // The number the next instance of the class gets: 1 for the first of its key
  // ("maker:name").
  uint32_t GetAndIncrNextIndexForAudioPluginClass(const VQUEXPluginClass* pluginClass);
  uint32_t GetAndIncrNextIndexForKey(const std::string& key);
  const std::map<std::string, uint32_t>& GetPluginClassInstanceIndices() const { return fPluginNumbering; }
  uint32_t GetStoredValue() const { return fStoredValue; }
  void SetStoredValue(uint32_t value) { fStoredValue = value; }

  // ---- media-file references ----
  // The video reference with that source path, or a new one with the next movie file
  // index (which then increases); *isNew becomes false when an existing one is returned.
  // A new reference's own file is always made new: an index whose file is already there
  // (left by a session that was never saved, or named by another reference) is passed over.
  // Null when a new one is needed and the folder the document holds is gone (see
  // FollowProjectFolder): its writers then fail with kVostProjectFolderLostMessage.
  VostDataFileRef* GetNewVideoDataFileRef(const char* sourcePath, bool* isNew);
  // Takes the reference out of the list (not deleting it). The next index steps back only
  // when the reference was listed and held the last index given.
  void RemoveVideoDataFileRef(VostDataFileRef* ref);
  long GetDataFileRefCount() const { return static_cast<long>(fDataFileRefs.size()); }
  // Null for a slot cleared by DeleteUnusedFiles.
  VostDataFileRef* GetDataFileRef(long index) const;
  uint32_t GetNextMovieFileIndex() const { return fNextMovieFileIndex; }
  // True when a listed reference holds the index.
  bool IsMovieFileIndexListed(uint32_t index) const;
  // True when a listed reference other than `except`, external or not, points at the file
  // at `path` (its own file, its source or its high-resolution source), however the path
  // is spelt; false when there is no file at `path`.
  // With `inUseOnly`, only references some object uses (count above 0) count.
  bool IsFileReferenced(const std::string& path, const VostDataFileRef* except = nullptr,
                        bool inUseOnly = false) const;
  void RemoveReferencesOnUnusedFilesInMasterMovie();
  // Deletes the unused references (replacing their owned files by placeholders), the
  // movie files beyond the last index that this process made and let go of, and the unused
  // chunk files. Only files inside the project folder with the names the document gives
  // them are touched; a file beyond the indexes that this process did not make is kept.
  void DeleteUnusedFiles();
  // Whether the document refers to the file at `path` (an existing file; compared through
  // links): its working movie file, a media file its movie refers to, its video references
  // (where they are and where they came from) or its audio chunk files. Entries of these
  // tables stay while the undo and redo stacks may bring their objects back, so what an
  // undone edit used counts too. A file written for the user must never replace one of them.
  bool UsesFile(const std::string& path) const;
  // Whether a file the document refers to (as UsesFile counts them) lies in `folder` or
  // below it, either where its path names it or where its links lead: removing the folder
  // would take it from the document.
  bool UsesFileIn(const std::string& folder) const;
  // Whether the entry at `path` (the entry itself: a link is not followed) is one the
  // document's tables name only through entries nothing uses any more, such as the link of an
  // import that was undone and then dropped with the redo stack: a copy of the document as it
  // stands leaves it out. False for an entry that an entry in use or the working movie names,
  // and for one the tables do not name at all.
  // For these three, an entry is in use when an object uses it (its count is above 0) or,
  // given `uses`, when the archive they were taken from uses it: what only undo and redo
  // records hold then counts as unused.
  bool NamesOnlyUnused(const std::string& path, const VostWrittenFileUses* uses = nullptr) const;
  // How the working movie and the entries in use name the entry at `path` (the entry itself:
  // a link is not followed): not at all, or as a movie or a sound that the file it holds or
  // leads to reads as (the document plays it), or as media that file is not (a link a sender
  // turned to a private file): its bytes are never carried into a copy.
  enum class EntryUse { kNotNamed, kReadAsNamed, kNotWhatItIsNamed };
  EntryUse UseOfEntry(const std::string& path, const VostWrittenFileUses* uses = nullptr) const;
  // The paths, as the document names them, of its media files: those its working movie
  // refers to, the files of its video references and its chunk files; with `inUseOnly`, only
  // the references and chunk files in use. Each once.
  std::vector<std::string> GetFilesNamed(bool inUseOnly, const VostWrittenFileUses* uses = nullptr) const;
  // After a package is read and before anything new is recorded into it: the media files
  // of the project folder that nothing in use names (a capture's "MovieFile_N.mov", a
  // recording's chunk file, written by a session that ended without saving) are kept in the
  // subfolder kVostSetAsideFolder, so that no clean-up removes them, in a form players open:
  // a take cut short gets its movie index rebuilt, a recording becomes a WAVE file. Renders
  // the journal of origins names are removed (they can be made again), and so are the
  // temporaries a killed render left. Placeholders stay. A file that cannot be moved is kept
  // where it is for good. Answers what was kept, and where. The files named in `leave` (by
  // their names in the project folder) are passed over: those of a document being reverted,
  // which that document removes itself.
  std::vector<VostRecoveredFile> SetAsideUnsavedFiles(const std::set<std::string>& leave = {});
  // After a save: the document as it stands is what the package names.
  void NoteSaved();
  // The document closes without a save: removes the media files this process made that the
  // saved package does not name (captures, recordings, sound converted at an import, since
  // the last save), so that nothing of them is left for the next open to find. Files this
  // process did not make are left. Answers how many were removed.
  long DeleteFilesNotSaved();
  // The names in the project folder of the files DeleteFilesNotSaved would remove.
  std::set<std::string> GetFileNamesNotSaved() const;
  // The names in the project folder of every media file this document holds as its own:
  // those it plays, those only its undo and redo hold, and those it made since the last save.
  std::set<std::string> GetOwnFileNames() const;
  // Copies every external file still in use into the folder the document holds, found first
  // under its name of now; false on the first failure, and at once when that folder is gone.
  // A file that is not the media its reference names (a movie reference to a text file) is not
  // copied: its reference stays as it is, and its path is added to `keptAsLinks`.
  bool MakeProjectSelfContained(MIProgressBarDlgManager* progress, std::vector<std::string>* keptAsLinks = nullptr);

  // Import: offers the file (the reference's file when one is given) to the engine's
  // media-file handlers and appends what the first that takes it makes to `out`. Answers
  // kVostErrNoSuitableMediaHandlerFound when none takes it, else the last handler's result.
  VostErr CreateWSObjsFromFile(ZzArchPtrArray* out, const ZzString* name, VostDataFileRef* ref,
                               const TVostWSObjPos& pos, MIProgressBarDlgManager* progress);

  // ---- after reading ----
  // The problems found with the files in use (missing, not regular, short), one line each.
  // The archive constructor takes the project folder from the handler's folder; a caller
  // that sets another folder checks again.
  const std::vector<std::string>& GetOpenProblems() const { return fOpenProblems; }
  // Checks the audio files and the movies of the clips.
  void CheckAudioFiles();
  void RecreateNonArchivedCachedData(MIProgressBarDlgManager* progress);

private:
  // The door and the name in it of the folder's own file `path`; null (errno ENOENT) when
  // there is none.
  const PlatformPackageFolder* OwnFileFolder(const std::string& path, std::string* name) const;
  void ConstructNew(int workingCodec);
  // Deletes a remembered transition, telling the reader still opening the document.
  void DeleteTransitionDesc(VostArchivable* desc);
  void ConnectPlayerToMixer();
  void ReadChunkTable(VostArchiveHandler* handler);
  void ReadObjects(VostArchiveHandler* handler);
  // Before anything plays: tells the user when the output device runs at another rate, or
  // has one channel only.
  void WarnIfOutputCannotPlay() const;
  void ReadDataFileRefs(VostArchiveHandler* handler);
  void ReadTransitionDescs(VostArchiveHandler* handler);
  // The object is the top-level container or one of its descendants.
  bool IsInTree(const TVostWSObj* object) const;
  void ReadPluginClassInstanceIndices(VostArchiveHandler* handler);
  bool WritePluginClassInstanceIndices(VostArchiveHandler* handler) const;
  TVostWSObj* ReadSoloObject(VostArchiveHandler* handler, const char* what);
  void DeleteLeftoverMovieFiles();
  // The movie files DeleteFilesNotSaved removes: numbers this process gave out that the
  // saved package does not name, at the document's own names in its folder.
  std::vector<std::string> MovieFilesNotSaved() const;
  // True when a reference in use (count above 0) points at the file, or the working movie
  // refers to it.
  bool IsFileInUse(const std::string& path) const;
  // True when the working movie's own file or a media file it refers to answers `matches`.
  bool WorkingMovieUses(const std::function<bool(const std::string&)>& matches) const;
  // True when a path the document names (as UsesFile counts them: the working movie's, its
  // video references' files and sources, its chunk files) answers `matches`.
  bool NamesFile(const std::function<bool(const std::string&)>& matches) const;
  // Whether the reference or the chunk file entry is in use: used by an object (count above
  // 0) or, given `uses`, by the archive they were taken from (a reference also as the
  // high-resolution source of one it uses).
  static bool IsInUse(const VostDataFileRef& ref, const VostWrittenFileUses* uses);
  bool IsInUse(MEAudioChunkFileIndex index, const VostWrittenFileUses* uses) const;
  // The next movie file index whose file is not there yet; the next index moves past it.
  uint32_t TakeFreeMovieFileIndex();
  void DeleteOwnedObjects();
  MEWSObjAudioPlayer* TransportPlayer() const;
  bool IsAudioPlaying() const;
  // The movie the working movie shows, or null.
  QTMovie* WorkingQTMovie() const;
  void MoveWorkingMovieTo(VostTime time);
  void SeekPlayer(VostTime time);

  ZzRwLocker fLock;
  ZzBroadcaster fBroadcaster;
  uint32_t fAudioFrameRate = kVostDefaultAudioFrameRate;
  int32_t fMovieTimeScale = 600;
  int32_t fVideoFrameDuration = 24;
  std::unique_ptr<MEAudioChunkFileManager> fChunkFileManager;
  std::vector<VostDataFileRef*> fDataFileRefs;
  uint32_t fStoredValue = 0;
  TVostWSObj* fVideoSoloObject = nullptr;
  TVostWSObj* fAudioSoloObject = nullptr;
  std::vector<VostArchivable*> fTransitionDescs;
  // The archive the document is read from, while opening it may delete objects read from it.
  VostArchiveHandler* fOpeningReader = nullptr;
  std::vector<TVideoXFadeEffect*> fTransitionsInUse;
  std::vector<TVideoXFadeEffect*> fReleasedTransitions;
  std::unique_ptr<TVostDocVideoDocument> fVideoDocument;
  std::unique_ptr<TVostDocVideoEffects> fVideoEffects;
  TVostMasterMovie* fOwnMasterMovie = nullptr;
  TVostMasterMovie* fMasterMovie = nullptr;
  bool fPosterOnSeek = false;
  std::map<std::string, uint32_t> fPluginNumbering;
  MEDocPlayer* fDocPlayer = nullptr;
  MEMixingInfo* fMixingInfo = nullptr;
  TVostTLC* fTLC = nullptr;
  uint32_t fNextMovieFileIndex = 0;
  // The movie file indexes this process gave out: only their files are its own to clean up.
  std::set<uint32_t> fMovieFileIndexesGiven;
  // The movie file indexes the last save named.
  std::set<uint32_t> fSavedMovieFileIndexes;
  // The folder's path, read by the feeder threads while the interface follows a renamed
  // package: each path is published whole and kept for the document's life (it changes only
  // when the package is renamed or saved elsewhere), so a reader always holds a whole one.
  std::atomic<const std::string*> fProjectFolderPath{nullptr};
  std::vector<std::unique_ptr<const std::string>> fProjectFolderPaths;
  const std::string& ProjectFolder() const {
    static const std::string kNone;
    const std::string* path = fProjectFolderPath.load(std::memory_order_acquire);
    return path != nullptr ? *path : kNone;
  }
  // The folder's resolved name when it was set: the old folder may be gone by the time it
  // is left for another.
  // The project folder's path with its links resolved, kept as the paths above (any thread
  // may read it).
  std::atomic<const std::string*> fResolvedProjectFolderPath{nullptr};
  const std::string& ResolvedProjectFolder() const {
    static const std::string none;
    const std::string* path = fResolvedProjectFolderPath.load(std::memory_order_acquire);
    return path != nullptr ? *path : none;
  }
  // Each folder the document has held, for as long as it lives (as the paths above): a thread
  // that took one may go on using it.
  std::atomic<const PlatformPackageFolder*> fPackage{nullptr};
  std::vector<std::shared_ptr<const PlatformPackageFolder>> fPackages;
  std::function<bool()> fProjectFolderFollower;
  std::thread::id fProjectFolderFollowerThread;
  mutable std::atomic<bool> fProjectFolderHeld{true};
  bool fMovieFollowsAudio = true;
  bool fChunkFileManagerDirtied = false;
  // Set once a read document is open: it owns everything its record made from then on.
  bool fOwnsReadObjects = false;
  std::vector<std::string> fOpenProblems;
};
