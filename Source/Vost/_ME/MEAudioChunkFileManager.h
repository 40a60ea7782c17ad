#pragma once
// A document's table of the audio files its chunks point into. An entry is an internal
// audio file in the project folder, named after its index, or an external sound file the
// document plays in place through a link file kept in the package. Chunks keep entries
// alive by reference counts; entries are never removed, so an index stays valid for the
// document's life and is never given to another file.
//
// Paths and flags read from a document are outside input: only internal entries are ever
// deletable, and clean-up removes only index-named internal files whose folder is the
// project folder itself.
//
// Threads. The table grows on the interface thread; feeder threads look entries up and
// change counts under the document's read lock, so the counts are atomics and the table's
// growth is guarded by its own lock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <set>
#include <string>
#include <vector>

#include "Source/Vost/VostDataFileRef.h"
#include "Source/Vost/_ME/MEAudioChunk.h"

class TVostDoc;
class VostArchiveHandler;

// A sound copied into the package is written under a hidden name first, and takes its place
// (its link's) only once whole: "." and the name, this word, six letters or digits. What a
// stop in between leaves is removed by the package's clean-up.
inline constexpr const char* kMECopyTemporaryTag = ".copying-";

class MEChunkFileInfo {
 public:
  bool fInternal = true;
  // The external file's path (a link file when fPathIsAlias); empty for internal files.
  std::string fPath;
  bool fPathIsAlias = false;
  std::atomic<int32_t> fRefCount{0};
  bool fDeletable = true;
  // Allocated by this process (not read from a document).
  bool fMadeHere = false;
  // Allocated while the folder the document holds was gone: no file is ever made for it
  // (its path is empty), nor removed.
  bool fUnplaced = false;
  // The largest chunk end a document read asked of the file; checked after the read.
  int64_t fExtentRead = 0;
  // Read from a document with its sound file missing: the user is asked for another once the
  // whole document is read, only when a chunk uses the entry.
  bool fMissingAtRead = false;

  bool HasPath() const { return !fPath.empty(); }
  bool WriteToArchive(VostArchiveHandler* handler) const;
  void ReadFromArchive(VostArchiveHandler* handler);
};

class MEAudioChunkFileManager {
 public:
  // Path bytes a document may store for an external entry.
  static constexpr long kMaxPathBytes = 4096;

  explicit MEAudioChunkFileManager(TVostDoc* doc);
  MEAudioChunkFileManager(const MEAudioChunkFileManager&) = delete;
  MEAudioChunkFileManager& operator=(const MEAudioChunkFileManager&) = delete;
  ~MEAudioChunkFileManager();

  TVostDoc* GetDoc() const { return fDoc; }

  // A new internal entry of count 0 whose name is free. Whatever already sits at the next
  // number (a file left by a session that ended without saving, a link, a folder; any
  // entry at all) is passed over with a blank entry of its own, not deletable, so nothing
  // new is written over it, through it or refused for it, and no clean-up removes it.
  MEAudioChunkFileIndex AllocateNewZeroRefMTGAChunkIndex();
  // A new internal entry and a chunk of the document on it (start 0, count 0); the entry
  // has count 1 while the chunk lives.
  MEAudioChunk AllocateNewZeroRefMTGAChunk();
  MEAudioChunkFileIndex GetNewIndex() { return AllocateNewZeroRefMTGAChunkIndex(); }
  // Turns the entry into an external one reached through the link file at `path`.
  void SetChunkFileExternalSFP(MEAudioChunkFileIndex index, const char* path);
  // Undoes the allocation of an entry that nothing uses, for an import that failed: the
  // last entry is removed, an earlier one becomes a blank internal entry again.
  void DiscardUnusedEntry(MEAudioChunkFileIndex index);

  // Negative indexes are ignored; an index outside the table is a caller error.
  void RetainFile(MEAudioChunkFileIndex index);
  void RetainFile(const MEAudioChunk& chunk) { RetainFile(chunk.GetFileIndex()); }
  void ReleaseFile(MEAudioChunkFileIndex index);
  void ReleaseFile(const MEAudioChunk& chunk) { ReleaseFile(chunk.GetFileIndex()); }

  const MEChunkFileInfo* GetChunkFileInfo(MEAudioChunkFileIndex index) const;
  long GetNbChunkFileInfos() const;
  int32_t GetRefCount(MEAudioChunkFileIndex index) const;
  bool IsChunkFileMTGA(MEAudioChunkFileIndex index) const;
  bool IsChunkFileMTGA(const MEAudioChunk& chunk) const { return IsChunkFileMTGA(chunk.GetFileIndex()); }

  // "<project folder>/mtgaudiochunk0x<hex>.mtga".
  std::string GetMTGAPath(MEAudioChunkFileIndex index) const;
  static std::string GetMTGAPath(const TVostDoc* doc, MEAudioChunkFileIndex index);
  bool GetMTGAPath(char* buffer, unsigned long size, MEAudioChunkFileIndex index) const;
  // The stored path of an entry that has one, else its internal file's path.
  std::string GetPath(MEAudioChunkFileIndex index) const;
  bool GetPath(char* buffer, unsigned long size, MEAudioChunkFileIndex index) const;
  bool GetPath(char* buffer, unsigned long size, const MEAudioChunk& chunk) const {
    return GetPath(buffer, size, chunk.GetFileIndex());
  }
  // The sound file of an external entry: its path, or the target of its link file.
  std::string GetSFPPath(MEAudioChunkFileIndex index) const;

  // Removes the files of internal entries of count 0, and the internal files numbered
  // beyond the table that this process made (entries it discarded). A file beyond the table
  // that another session wrote is not touched. Answers how many were removed.
  long DeleteUnusedFiles();
  // After a document is read, before anything new is recorded: the internal files that
  // nothing names (a recording of a session that ended without saving): files numbered
  // beyond the table, and the files of deletable internal entries of count 0. Each is
  // written as a WAVE file into the project folder's kVostSetAsideFolder and then removed;
  // one that cannot be converted is moved there as it is. A sound the journal of origins
  // says was rendered, and a file without a single frame, are removed. An entry whose file
  // cannot be moved becomes not deletable. Answers what was kept, and where.
  // The files named in `leave` (by name in the project folder) are passed over.
  std::vector<VostRecoveredFile> SetAsideUnsavedFiles(const std::set<std::string>& leave = {});
  // The paths of entries that name files in `from` name the same files in `to` (the
  // document's folder moved).
  void MovePathsToFolder(const std::string& from, const std::string& to);
  // The same for the listed entries only, for a writer that removes the files it made and
  // nothing else: entries of count 0 that are internal, deletable and without a path.
  long DeleteUnusedFiles(const std::vector<MEAudioChunkFileIndex>& indexes);
  // The table as it stands is the saved document's: what this process allocates from now
  // on is not named by it.
  void NoteSaved() { fSavedCount.store(GetNbChunkFileInfos(), std::memory_order_relaxed); }
  // The entries from `first` on that nothing uses any more, made by imports undone for good
  // (a later file of the same import failed, so no Redo brings them back): each loses what
  // the import put into the project folder (an internal entry its file, an external one the
  // link to its sound) and is discarded. Answers how many files and links were removed.
  long ForgetUnusedEntriesFrom(MEAudioChunkFileIndex first);
  // The document closes without a save: removes the internal files this process allocated
  // that the saved table does not name (entries beyond it, and discarded entries). Files
  // this process found in place are left. Answers how many were removed.
  long DeleteFilesNotSaved();
  // The paths of the files DeleteFilesNotSaved removes.
  std::vector<std::string> FilesNotSaved() const;
  // The paths of the files of every entry the document owns (not a file used in place),
  // used or not, and of those this process made and discarded.
  std::vector<std::string> OwnFiles() const;
  // True when `path` is a regular file (not a link) lying directly in the project folder.
  bool IsOwnFileOfFolder(const std::string& path) const;
  // The external entries in use whose sound file lies outside `folder` (where the link file
  // of the entry leads, or its path), by index.
  std::vector<MEAudioChunkFileIndex> ExternalFilesInUseOutside(const std::string& folder) const;
  // Copies the sound file of each such entry into `folder`: the entry's link file in the
  // folder is replaced by a copy of what it leads to; an entry that names a file outside by
  // its path gets a copy in the folder under the file's name (made free if taken) and names
  // it. The copy is written whole beside its place first. False on the first failure (the
  // entry then stays as it was); a Cancel of the progress passes through. An entry whose file
  // does not open as sound is left as it is (its link stays a link), its path added to
  // `notSound`.
  bool CopyExternalFilesInto(const std::string& folder, MIProgressBarDlgManager* progress,
                             std::vector<std::string>* notSound = nullptr);
  // Whether the file of the entry opens as the sound it plays: a chunk file of ours, or a sound
  // file the engine reads, where its link leads.
  bool ReadsAsSound(MEAudioChunkFileIndex index) const;
  // On an empty table, n new internal entries (the table of old documents).
  void SetOldStyleRefsUpToExc(unsigned long n);
  // The table of an old document being read: its count of files. The entries are made only
  // as the chunks read name them, so that a damaged count costs nothing before the read
  // fails; CompleteOldStyleTable() makes the rest once the whole document is read.
  void DeclareOldStyleFiles(unsigned long n);
  // For a chunk being read: makes the declared entries up to `index`. False when the index
  // lies beyond both the table and the declared count.
  bool TakeDeclaredEntriesUpTo(MEAudioChunkFileIndex index);
  void CompleteOldStyleTable();

  bool WriteToArchive(VostArchiveHandler* handler) const;
  void ReadFromArchive(VostArchiveHandler* handler);
  // Notes that a chunk read from a document reaches `end` in the entry's file.
  void NoteExtentRead(MEAudioChunkFileIndex index, int64_t end);
  // After a document read: every entry in use whose file is missing, not a regular file,
  // unreadable or shorter than its chunks, one line each.
  std::vector<std::string> CheckFilesInUse() const;
  // After a document read, before CheckFilesInUse: for each external entry in use whose
  // sound file was missing, the user is asked for a suitable file (a Cancel throws, and the
  // read fails). Entries nothing uses are not asked for.
  void LocateMissingFilesInUse();

 private:
  MEChunkFileInfo* Entry(MEAudioChunkFileIndex index) const;
  // Asks the user for a suitable sound file in place of a missing external one.
  void LocateReplacement(MEChunkFileInfo& info) const;
  MEAudioChunkFileIndex Append(std::unique_ptr<MEChunkFileInfo> info);
  bool RemoveOwnedFile(MEAudioChunkFileIndex index) const;
  // The entries DeleteFilesNotSaved removes the files of.
  std::vector<MEAudioChunkFileIndex> IndexesNotSaved() const;
  bool IsUnusedOwnedEntry(MEAudioChunkFileIndex index) const;

  TVostDoc* fDoc;
  mutable std::shared_mutex fTableLock;
  std::vector<std::unique_ptr<MEChunkFileInfo>> fEntries;
  // One past the last index this process allocated: files numbered beyond the table
  // below it are this process's own.
  std::atomic<long> fAllocatedEnd{0};
  // The size of the table at the last save (0 before the first one).
  std::atomic<long> fSavedCount{0};
  // The entries an old document's table declared (0: none); read on the main thread only.
  unsigned long fDeclaredOldStyleFiles = 0;
};
