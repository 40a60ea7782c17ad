#pragma once
// The base of every object on the timeline: a name, a place inside its parent, a length,
// an ordered list of children, a mute flag, an audio gain, an output routing and,
// optionally, a real-time plug-in with its preset and an offline copy for rendering.
// One object is one record of the document's archive.
//
// Threads. The interface thread is the only writer of the tree. Every change of the tree's
// shape (a child list, a parent, a start time, a length change by slicing) and the cache
// invalidation it causes happen under the document's write lock. Another thread (the
// audio output, a feeder, the renderer) reads the tree only while it holds the document's
// read lock, taken with TVostDoc::TryLockRead (skip the block when it fails) or LockRead
// (waits only while the interface thread re-parents an object). Under the read lock such a
// thread may call, and none of these allocates or locks:
//   GetAbsoluteStartTime, GetDuration, GetType, IsVideoObject, GetChildrenCount,
//   GetChild, GetParent, GetStartTime, GetDoc, GetAudioGain, GetOldAudioGain, SetOldAudioGain,
//   IsMutedFlag, IsMuted, IsInSolo, IsDescendantOf, ContainsAudioDuring,
//   ContainsVideoDuring, GetVAORouting, GetTopParentVAORouting, GetTopmostParent,
//   GetRealTimePlugin, GetAudioTrackForPlayer.
// The gains, the mute flag, the length and the absolute-time cache are atomics.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Source/QUEX/VQUEXPluginClassSig.h"
#include "Source/Vost/Archive/VostArchivable.h"
#include "Source/Vost/VostTime.h"
#include "Source/Vost/_ME/MEVAORouting.h"

class MIProgressBarDlgManager;
class QUEXRuroVudoriPreset;
class TVostDoc;
class TVostWSObj;
class TVostWSObjMemento;
class VQUEXPlugin;
class VQUEXPluginClass;
class VostArchiveHandler;
class VostTimeRange;
class ZzArchPtrArray;

// The kinds of workspace object (GetType).
enum class VostWSObjType : int32_t {
  kContainer = 1,
  kAudioProcessor = 2,
  kTopLevelContainer = 3,
  kAudioClip = 4,
  kVideoClip = 5,
  kVideoEffect = 6,
  kTransition = 7,
  kTextClip = 8,
};

// An object's place: its parent, the parent's input it is on, its start relative to the
// parent's start, and its vertical place in the timeline view.
struct TVostWSObjPos {
  TVostWSObj* fParent = nullptr;
  int32_t fInput = 0;
  VostTime fStartTime = 0;
  int32_t fVerticalPos = 0;
  bool operator==(const TVostWSObjPos&) const = default;
};

// Names keep at most this many bytes, cut on a UTF-8 character boundary: the archive's
// 64-byte name field holds them with their terminator.
inline constexpr size_t kVostWSObjMaxNameBytes = 63;
inline constexpr unsigned long kVostWSObjArchivedNameSize = 64;
// The length of a new object.
inline constexpr VostTime kVostWSObjDefaultLength = 400000;

class TVostWSObj : public VostArchivable {
public:
  TVostWSObj(const char* name, TVostDoc* doc, VQUEXPluginClass* pluginClass);
  explicit TVostWSObj(const char* name);
  // Reads the record; a damaged record ends the read with a reason.
  explicit TVostWSObj(VostArchiveHandler* handler);
  TVostWSObj(const TVostWSObj&) = delete;
  TVostWSObj& operator=(const TVostWSObj&) = delete;
  // Leaves the parent's list and destroys the children. The caller holds the document's
  // write lock when the object is in a document's tree.
  ~TVostWSObj() override;

  bool WriteToArchive(VostArchiveHandler* handler) const override;
  void ForgetArchivedObjects() override;

  // ---- slicing (absolute times; see TVostContainer for the container's own) ----
  virtual TVostWSObj* GetCopy(const char* name, MIProgressBarDlgManager* progress) const;
  virtual TVostWSObj* CutSlice(VostTime start, VostTime end, const char* name,
                               MIProgressBarDlgManager* progress);
  virtual TVostWSObj* Cut(const char* name, MIProgressBarDlgManager* progress);
  // A new object holding the part between start and end, or null when that part is empty.
  virtual TVostWSObj* GetSliceCopy(VostTime start, VostTime end, const char* name,
                                   MIProgressBarDlgManager* progress) const;
  // Makes room for the source's content at `at`; answers where the inserted content ends.
  virtual VostTime InsertSlice(VostTime at, const TVostWSObj* source,
                               MIProgressBarDlgManager* progress);
  // Removes the part between start and end; true when the slice covers the whole object
  // (which then is left as it is, for the caller to remove).
  virtual bool DeleteSlice(VostTime start, VostTime end, MIProgressBarDlgManager* progress);

  // ---- undo snapshots ----
  virtual TVostWSObjMemento* GetMemento() const;
  virtual void SetMemento(TVostWSObjMemento* memento);
  virtual void _FillMemento(TVostWSObjMemento* memento) const;

  // ---- recursive walks ----
  virtual void RecreateNonArchivedCachedData(MIProgressBarDlgManager* progress);
  virtual void CountPostUnarchivingLengthyTasks(unsigned long* count);
  virtual void CheckAudioDataNeedsPreviewComputingRecursive();

  // ---- taking out of the tree and putting back ----
  virtual void SetOuttaHierarchy();
  // Puts the object back under the parent at an index of its list (-1 or past the end:
  // at the end), so that undo restores the stacking order.
  virtual void SetBackInHierarchyAt(TVostWSObj* parent, long index);
  void SetBackInHierarchy(TVostWSObj* parent) { SetBackInHierarchyAt(parent, -1); }
  virtual void _NotifyParentOuttaHierarchy();
  virtual void _NotifyParentBackInHierarchy();

  // ---- what the object is and holds ----
  virtual VostWSObjType GetType() const = 0;
  // Whether GetType answers the same for the object's whole life, reading nothing of it (a
  // container's type follows its plug-in): then it needs no lock.
  virtual bool HasFixedType() const { return true; }
  virtual bool IsVideoObject() const;
  virtual long GetAudioTrackForPlayer(unsigned long playerIndex) const;
  virtual bool ContainsVideoDuring(VostTime start, VostTime end, bool includeHidden,
                                   bool includeKeyed) const;
  virtual bool ContainsAudioDuring(VostTime start, VostTime end, bool includeMuted) const;
  // The stretches where the object shows video, or null; the caller owns the list.
  virtual VostTimeRange* GetVideoCoverage() const;
  virtual VostTime GetDuration() const;
  virtual VostTime GranulateTime(VostTime time) const;
  virtual void Enable(bool enabled);
  virtual void SetStartTrim(VostTime trim);
  virtual void SetEndTrim(VostTime trim);
  virtual VostTime GetStartTrim() const;
  virtual VostTime GetEndTrim() const;
  virtual void _SetLength(VostTime length);
  virtual void SetMuted(bool muted);
  virtual void InvalidateCachedTimeInfo();

  // ---- positions ----
  // The full move: hooks, the parent's lists and caches under the write lock, then the
  // notifications down and up the tree, then Move and PosHasChanged. A new parent that is
  // the object itself or lies below it is refused (nothing changes).
  virtual void _SetPos(const TVostWSObjPos& pos);
  // The public entry; video objects and containers round the start to a video frame first.
  virtual void SetPos(const TVostWSObjPos& pos);
  // The full move to a given place in the new parent's list (-1: at the end), without
  // rounding: an undo puts an object back exactly where it was.
  void SetPosAtIndex(const TVostWSObjPos& pos, long index) { MoveToPosition(pos, index); }
  virtual void Move();
  virtual void _NotifyParentPosHasChanged();
  virtual void _NotifyChildPosHasChanged();
  virtual void _AddChild(TVostWSObj* child);
  virtual void _InsertChild(TVostWSObj* child, int index);
  virtual void _RemoveChild(TVostWSObj* child);
  virtual void PosWillChange();
  virtual void PosHasChanged();

  // Copies the position without notification or lock: for objects not yet in a tree.
  void __SetPos(const TVostWSObjPos& pos) { fPos = pos; }
  void SetVerticalPos(long verticalPos) { fPos.fVerticalPos = static_cast<int32_t>(verticalPos); }
  const TVostWSObjPos& GetPos() const { return fPos; }
  TVostWSObj* GetParent() const { return fPos.fParent; }
  VostTime GetStartTime() const { return fPos.fStartTime; }

  // ---- children ----
  // The child's place in this object's list, or -1. Each object remembers its last known
  // place, checked before any search, so that a list edited at its end or in one pass
  // answers at once. Interface thread only, as every change of the lists.
  long _GetIndexOfChild(const TVostWSObj* child) const;
  // The list edits of many children in one pass, under the document's write lock held by
  // the caller. _RemoveChildren leaves the same list as removing each child in turn; the
  // removed children keep their parent, and their SetOuttaHierarchy then finds them out of
  // the list already. _InsertChildrenAt puts each child at the index it has in the
  // resulting list (distinct indexes, the list's count plus the children's at most); the
  // children take this object as parent, and their SetBackInHierarchyAt then finds them in
  // the list already.
  void _RemoveChildren(const std::vector<TVostWSObj*>& children);
  void _InsertChildrenAt(const std::vector<std::pair<long, TVostWSObj*>>& placed);
  // Null for an index outside the list.
  TVostWSObj* GetChild(long index) const;
  long GetChildrenCount() const;
  // The list object itself, as the archive holds it.
  ZzArchPtrArray* GetChildList() const { return fChildren; }
  long GetVideoChildrenCount() const;
  TVostWSObj* FindChildRecursiveByName(const char* name);
  TVostWSObj* FindVideoObjectAtTime(VostTime time) const;
  bool IsDescendantOf(const TVostWSObj* other) const;
  long GetFamilyDepth() const;
  TVostWSObj* GetTopmostParent();

  // ---- absolute time ----
  // The start relative to the top-level container, cached.
  VostTime GetAbsoluteStartTime() const;
  // Gives a parentless copy the absolute start it was cut from.
  void _SetCachedAbsoluteStartTime(VostTime time) const;

  // ---- mute and solo ----
  bool IsTheVideoSolo() const;
  bool IsTheAudioSolo() const;
  bool IsInSolo() const;
  bool ContainsVideo(bool includeHidden, bool includeKeyed) const;
  bool ContainsAudio(bool includeMuted) const;
  bool OneOfTheChildrenIsNotMuted() const;
  // The effective mute: solo state, own flag and children folded in.
  bool IsMuted() const;
  // The effective mute as the sound follows it: the same rule with the audio solo alone,
  // since a video solo chooses pictures, never what is heard.
  bool IsAudioMuted() const;
  // The object's own flag, which undo records and restores.
  bool IsMutedFlag() const { return fMuted.load(std::memory_order_relaxed); }

  // ---- names ----
  // Keeps at most 63 bytes, cut on a UTF-8 character boundary.
  void SetNameCopy(const char* name);
  const char* GetName() const { return fName.c_str(); }
  std::string GetNameForRenderedClip() const;
  std::string GetNameForStillImage();
  std::string GetNameForCopy();
  void AddMIObjectRef() { ++fMIObjectRefCount; }
  void ReleaseMIObjectRef() { --fMIObjectRefCount; }
  int32_t GetMIObjectRefCount() const { return fMIObjectRefCount; }
  uint32_t GetStillImageCounter() const { return fStillImageCounter; }
  uint32_t GetCopyCounter() const { return fCopyCounter; }

  // ---- time in seconds (0 without a document) ----
  float GetStartTimeSec() const;
  float GetAbsoluteStartTimeSec() const;
  float GetDurationSec() const;

  TVostDoc* GetDoc() const { return fDoc; }

  // ---- plug-ins ----
  // Installs the instance (owned from now on; a previous one is deleted) after giving it
  // the output device's rate and buffer length.
  void SetAudioPlugin(VQUEXPlugin* plugin);
  // A new instance of the class with its first factory preset: what makes an audio processor.
  void InstallAudioPlugin(const VQUEXPluginClass* pluginClass);
  void SetPresetAsFirstFromFactory();
  void SyncPluginFromPreset();
  QUEXRuroVudoriPreset* GetPluginPreset() { return fPluginPreset.get(); }
  const QUEXRuroVudoriPreset* GetPluginPreset() const { return fPluginPreset.get(); }
  void SetPluginPreset(QUEXRuroVudoriPreset* preset);
  void CreateOfflineAudioPlugin(long maxFramesPerCall);
  void DeleteOfflinePlugin();
  void CopyAudioPluginFrom(const TVostWSObj* source);
  VQUEXPlugin* GetRealTimePlugin() const { return fRealTimePlugin.get(); }
  VQUEXPlugin* GetOfflinePlugin() const { return fOfflinePlugin.get(); }
  // The signature kept for a plug-in class that was missing when the object was read.
  const std::optional<VQUEXPluginClassSig>& GetMissingPluginSig() const { return fMissingPluginSig; }
  void ResetRecursive();

  // ---- gain ----
  float GetAudioGain() const { return fAudioGain.load(std::memory_order_relaxed); }
  void SetAudioGain(float gain) { fAudioGain.store(gain, std::memory_order_relaxed); }
  float GetOldAudioGain() const { return fOldAudioGain.load(std::memory_order_relaxed); }
  void SetOldAudioGain(float gain) { fOldAudioGain.store(gain, std::memory_order_relaxed); }
  // The object and its direct children.
  void SetAudioGainInSelfAndDescendants(float gain);
  void SetAudioGainInSelfAndAscendants(float gain);
  void RecursiveSetAudioGainAccordingToMute();
  // Gains for an audio solo, over this object's subtree: 1 on the solo's path of
  // ancestors and everywhere inside the solo's subtree, 0 everywhere else. Without a solo
  // every gain follows the effective mute (IsAudioMuted).
  void RecursiveSetAudioGainForSolo(const TVostWSObj* solo);

  // ---- routing ----
  const MEVAORouting& GetVAORouting() const { return fVAORouting; }
  void SetVAORouting(const MEVAORouting& routing);
  void NotifyVAORoutingChange();
  MEVAORouting GetTopParentVAORouting() const;

protected:
  // The move of _SetPos with the place in the new parent's list (-1: at the end).
  void MoveToPosition(const TVostWSObjPos& pos, long index);
  // Under the write lock: the caches of the object, its subtree and the given ancestor chain.
  void InvalidateSubtreeCaches();
  static void InvalidateAncestorCaches(TVostWSObj* from);
  // Sets the start relative to the parent under the document's write lock, invalidating the
  // caches there; the caller sends the notifications.
  void SetStartTimeLocked(VostTime startTime);

private:
  // Sets the remembered places of the children from `from` to the end of the list.
  void RenumberChildrenFrom(long from) const;
  void ReadChildren(VostArchiveHandler* handler);
  void ReadParent(VostArchiveHandler* handler);
  void ReadDocument(VostArchiveHandler* handler);
  void ReadPlugin(VostArchiveHandler* handler);
  bool WritePlugin(VostArchiveHandler* handler) const;
  void ConfigurePluginFormat(VQUEXPlugin* plugin, int32_t maxFramesPerCall) const;
  const VQUEXPluginClass* RealTimePluginClass() const;
  std::string NameWithExtension(const std::string& extension) const;
  void DestroyChildren();
  const TVostWSObj* AudioSolo() const;
  bool IsAudioMutedUnder(const TVostWSObj* solo) const;
  bool HasAudibleLeafUnder(const TVostWSObj* solo) const;
  float AudioGainUnder(const TVostWSObj* solo) const;
  // A changed flag or a changed set of children changes the effective mute of the object
  // and of the containers above it; their gains follow.
  static void RefreshAudioGainsUpFrom(TVostWSObj* from);
  void RefreshAudioGainsAfterMove(TVostWSObj* oldParent);

  int32_t fMIObjectRefCount = 0;
  mutable std::atomic<VostTime> fCachedAbsoluteStartTime{kVostUndefinedTime};
  uint32_t fStillImageCounter = 0;
  uint32_t fCopyCounter = 0;
  std::unique_ptr<QUEXRuroVudoriPreset> fPluginPreset;
  std::string fName;
  std::atomic<bool> fMuted{false};
  ZzArchPtrArray* fChildren = nullptr;
  TVostWSObjPos fPos;
  TVostDoc* fDoc = nullptr;
  std::atomic<VostTime> fLength{kVostWSObjDefaultLength};
  std::unique_ptr<VQUEXPlugin> fRealTimePlugin;
  std::unique_ptr<VQUEXPlugin> fOfflinePlugin;
  std::atomic<float> fAudioGain{1.0f};
  std::atomic<float> fOldAudioGain{0.0f};
  MEVAORouting fVAORouting;
  std::optional<VQUEXPluginClassSig> fMissingPluginSig;
  // While the record reads its parent: a parent read first (a solo object's record comes
  // before the tree's) finds the object in its child list with no parent set yet.
  bool fParentBeingRead = false;
  const TVostWSObj* fPendingParent = nullptr;
  // The object's last known place in its parent's list (checked before use), -1 when
  // unknown, or kNotInAList while it is in no list (made, or taken out, and not put in).
  static constexpr long kNotInAList = -2;
  mutable long fIndexInListHint = kNotInAList;
};
