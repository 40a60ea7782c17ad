#pragma once
// The audio behind audio clips: a channel count, a name, the full edit list and the trims
// that cut the trimmed list (what the clips play) out of it, a waveform overview of 256
// frames per bin, and one frame reader per calling thread. Counted by the clips that use
// it and archived as an object of its own, so clips that share it are saved once.
//
// Every edit takes the document's write lock, edits the full list at the position plus the
// start trim, rebuilds the trimmed list and hands back an overview task for the caller to
// run. Frame reading takes no lock: callers hold the read lock or own the data.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Source/Vost/Archive/VostArchivable.h"
#include "Source/Vost/VostTime.h"
#include "Source/Vost/_ME/MEAudioChunkList.h"
#include "Source/Vost/_ME/MEAudioClipOwnerList.h"
#include "Source/Vost/_ME/MECompoundAudioFile.h"
#include "Zz/ZzException.h"

class MEAudioClip;
class MIProgressBarDlgManager;
class TVostDoc;
class VostArchiveHandler;
class ZzSplitTask;

// The frame-reader slot of the calling thread.
enum MECallingThreadType : int32_t {
  kMEMainThread = 0,
  kMEFeederThread = 1,
  kMEOfflineProcessingThread = 2,
  kMEOfflineRendererThread = 3,
};
inline constexpr int kMENbCallingThreadTypes = 4;

// One channel's extremes over one bin or display point.
struct MEAudioClipDataPreviewPoint {
  float max = 0.0f;
  float min = 0.0f;
};

inline constexpr int64_t kMEPreviewBinFrames = 256;
inline constexpr size_t kMEAudioClipDataNameBytes = 64;

class MEAudioClipDataMemento : public VostArchivable {
 public:
  explicit MEAudioClipDataMemento(const class MEAudioClipData* data);
  explicit MEAudioClipDataMemento(VostArchiveHandler* handler);
  bool WriteToArchive(VostArchiveHandler* handler) const override;
  void ForgetArchivedObjects() override { fFullList.ForgetDocument(); }

  MEAudioChunkList fFullList;
  VostTime fStartTrim = 0;
  VostTime fEndTrim = 0;
};

class MEAudioClipData : public VostArchivable {
 public:
  explicit MEAudioClipData(TVostDoc* doc);
  MEAudioClipData(TVostDoc* doc, const MEAudioChunkList& list, long channels, MIProgressBarDlgManager* progress);
  // A copy of another clip data of the same document: its own lists and trims (sharing
  // the chunks' files), and a copy of the overview.
  explicit MEAudioClipData(MEAudioClipData* source);
  explicit MEAudioClipData(VostArchiveHandler* handler);
  MEAudioClipData(const MEAudioClipData&) = delete;
  MEAudioClipData& operator=(const MEAudioClipData&) = delete;
  ~MEAudioClipData() override;

  bool WriteToArchive(VostArchiveHandler* handler) const override;
  void ForgetArchivedObjects() override;

  // ---- references ----
  void Retain(MEAudioClip* clip);
  // The last release deletes the clip data.
  void Release(MEAudioClip* clip);
  MEAudioClip* GetOwningClip(long index) const;
  // Gives back the creator's reference if it is still held (a clip data read from a
  // document keeps it until its first clip is read).
  void GiveBackCreatorReference();
  long GetOwnerCount() const { return fOwners.Size(); }
  uint32_t GetRefCount() const { return fRefCount; }
  // Notification 1975 through the document, once for every owning clip.
  void NotifyDataHasChanged();

  // ---- what it holds ----
  TVostDoc* GetDoc() const { return fDoc; }
  void SetDoc(TVostDoc* doc);
  long GetNbChannels() const { return fNbChannels; }
  // Throws for a count that CheckedNbChannels refuses, leaving the count as it was.
  void SetNbChannels(long channels) { fNbChannels = CheckedNbChannels(channels); }
  // Clip audio has one or two channels (0 while there is none yet): the players, the
  // renderer and the exports take no more, and a document holding more would not read back.
  // So a count beyond is refused where clip data is made, with a ZzGenericException
  // saying so, and never found later at save time.
  static constexpr long kMaxNbChannels = 2;
  static long CheckedNbChannels(long channels);
  const char* GetName() const { return fName.c_str(); }
  void SetNameCopy(const char* name);
  // The override when set, else the trimmed list's duration.
  VostTime GetDuration() const;
  VostTime GetStartTrim() const { return fStartTrim; }
  VostTime GetEndTrim() const { return fEndTrim; }
  const MEAudioChunkList& GetTrimmedList() const { return fTrimmedList; }
  const MEAudioChunkList& GetFullList() const { return fFullList; }
  int64_t GetDurationOverride() const { return fDurationOverride; }

  // ---- edits (positions relative to the trimmed list) ----
  void InsertChunk(const MEAudioChunk& chunk, long long position, ZzSplitTask** task);
  void InsertChunkList(const MEAudioChunkList& list, long long position, ZzSplitTask** task);
  void ReplaceRangeWithChunk(const MEAudioChunk& chunk, long long start, long long length, ZzSplitTask** task);
  // True (and both lists emptied) when the slice was the whole trimmed list.
  bool DeleteSlice(long long start, long long length, ZzSplitTask** task);
  void AdoptNewChunkList(const MEAudioChunkList& list);
  // Trims are held between 0 and what the full list leaves.
  void SetStartTrim(VostTime trim, bool recompute);
  void SetEndTrim(VostTime trim, bool recompute);

  bool IsEmpty();
  MEAudioChunkList ExtractSlice(long long start, long long length);
  long GetPreviewNbBins() const;

  // ---- frames (interleaved floats, channel-count values a frame) ----
  VostErr ReadFloatFramesToFlatBuffer(float* buffer, VostTime start, VostTime frames, MECallingThreadType slot);
  // Frames of a file that cannot be read come back as zeros with the error.
  VostErr ReadFloatFramesFromAChunkListToFlatBuffer(float* buffer, long long start, long long frames,
                                                    const MEAudioChunkList& list, MECallingThreadType slot);
  VostErr OpenTmpFileForThreadForChunk(MECallingThreadType slot, const MEAudioChunk& chunk);
  void CloseTmpFile(MECallingThreadType slot);

  // ---- overview ----
  void ComputeMainPreview(MIProgressBarDlgManager* progress);
  // The same, but audio that cannot be read gives a silent overview instead of an
  // exception: for loading and drawing, where the missing file was reported already.
  void ComputeMainPreviewOrSilence(MIProgressBarDlgManager* progress);
  ZzSplitTask* ComputeMainPreviewSplitTask(ZzSplitTask** task);
  void AdoptMainPreview(MEAudioClipDataPreviewPoint* points, long bins);
  void InvalidateMainPreview();
  const MEAudioClipDataPreviewPoint* GetMainPreview() const { return fPreview.get(); }
  long GetMainPreviewNbBins() const { return fPreviewNbBins; }
  // Display points first..last, each of framesPerPoint frames: from 512 frames a point up
  // merged from the overview's bins, below that read from the audio.
  void FillPreviewPointArray(MEAudioClipDataPreviewPoint* out, long capacity, long framesPerPoint, long nbPoints,
                             long first, long last, MECallingThreadType slot);

  // ---- undo ----
  MEAudioClipDataMemento* CreateMemento();
  void SetMemento(MEAudioClipDataMemento* memento, ZzSplitTask** task);
  void SetMementoWithoutPreviewComputing(MEAudioClipDataMemento* memento);

 private:
  void RebuildTrimmedList();
  ZzSplitTask* NewTask(ZzSplitTask** task);
  void HandOverPreviewTask(ZzSplitTask** task);
  void FillPointsFromAudio(MEAudioClipDataPreviewPoint* out, long framesPerPoint, long first, long last,
                           MECallingThreadType slot);
  void FillPointsFromBins(MEAudioClipDataPreviewPoint* out, long framesPerPoint, long first, long last) const;

  MEAudioClipOwnerList fOwners;
  // Made on a slot's first read: most clip data is never read on most slots.
  MECompoundAudioFile& Reader(MECallingThreadType slot);
  std::unique_ptr<MECompoundAudioFile> fReaders[kMENbCallingThreadTypes];
  long fNbChannels = 0;
  std::string fName;
  TVostDoc* fDoc = nullptr;
  uint32_t fRefCount = 1;
  MEAudioChunkList fTrimmedList;
  MEAudioChunkList fFullList;
  VostTime fStartTrim = 0;
  VostTime fEndTrim = 0;
  std::unique_ptr<MEAudioClipDataPreviewPoint[]> fPreview;
  long fPreviewNbBins = 0;
  int64_t fDurationOverride = 0;
};

// Thrown (as a pointer) when the audio of an edit list cannot be read for the overview.
class MEExceptionComputingPreview : public ZzException {
 public:
  MEExceptionComputingPreview(const char* message, const char* file, int line)
      : ZzException(message, file, line), fText(message) {}
  const char* ErrorMessage() const override { return fText; }

 private:
  const char* fText;
};

// Runs an overview task under a reporter (or none), deleting it; exceptions pass on.
void MERunSplitTask(ZzSplitTask* task, MIProgressBarDlgManager* progress);
