#pragma once
// The audio object of the timeline: a workspace object that plays the trimmed edit list of
// its clip data at its place in the tree, and keeps one track index per object-tree audio
// player. Slicing, trimming, muting and undo of the workspace object become edits of the
// clip data. A copy always gets clip data of its own (a copy of the edit list and trims;
// the chunks' files stay shared by reference count), so editing one copy never changes
// another.
#include <array>
#include <cstdint>

#include "Source/Vost/TVostWSObj.h"
#include "Source/Vost/TVostWSObjMemento.h"
#include "Source/Vost/_ME/MEAudioChunk.h"

class MEAudioClipData;
class MEAudioClipDataMemento;

inline constexpr int kMEMaxAudioPlayers = 256;

class MEAudioClipMemento : public TVostWSObjMemento {
 public:
  MEAudioClipMemento() = default;
  explicit MEAudioClipMemento(VostArchiveHandler* handler);
  ~MEAudioClipMemento() override;
  bool WriteToArchive(VostArchiveHandler* handler) const override;
  void ForgetArchivedObjects() override;

  MEAudioClipDataMemento* fDataMemento = nullptr;
};

class MEAudioClip : public TVostWSObj {
 public:
  // Uses the clip data and retains it; the creator's reference stays with the caller.
  MEAudioClip(TVostDoc* doc, MEAudioClipData* data);
  // With copy, the clip makes and keeps its own copy of the clip data.
  MEAudioClip(TVostDoc* doc, MEAudioClipData* data, bool copy);
  // A clip of one chunk of the chunk's document, its overview computed under the reporter.
  MEAudioClip(const MEAudioChunk& chunk, long channels, MIProgressBarDlgManager* progress);
  // Renders the objects (their own audio, without the mixer) into a new chunk file of the
  // document and plays it: the merge of a set of objects into one clip. The clip takes the
  // objects' virtual output. Every failure is thrown and leaves no file and no table entry.
  MEAudioClip(TVostDoc* doc, ZzArchPtrArray* objects, MIProgressBarDlgManager* progress);
  explicit MEAudioClip(VostArchiveHandler* handler);
  ~MEAudioClip() override;

  bool WriteToArchive(VostArchiveHandler* handler) const override;
  void ForgetArchivedObjects() override;

  MEAudioClipData* GetClipData() const { return fClipData; }

  VostWSObjType GetType() const override { return VostWSObjType::kAudioClip; }
  VostTime GetDuration() const override;
  void SetStartTrim(VostTime trim) override;
  void SetEndTrim(VostTime trim) override;
  VostTime GetStartTrim() const override;
  VostTime GetEndTrim() const override;
  long GetAudioTrackForPlayer(unsigned long playerIndex) const override;
  void SetAudioTrackForPlayer(unsigned long playerIndex, long track);
  void InvalidateTrackIndices();
  void SetOuttaHierarchy() override;
  void _NotifyParentPosHasChanged() override;
  bool ContainsAudioDuring(VostTime start, VostTime end, bool includeMuted) const override;
  void CountPostUnarchivingLengthyTasks(unsigned long* count) override;
  void RecreateNonArchivedCachedData(MIProgressBarDlgManager* progress) override;
  void CheckAudioDataNeedsPreviewComputingRecursive() override;

  TVostWSObj* GetSliceCopy(VostTime start, VostTime end, const char* name,
                           MIProgressBarDlgManager* progress) const override;
  VostTime InsertSlice(VostTime at, const TVostWSObj* source, MIProgressBarDlgManager* progress) override;
  bool DeleteSlice(VostTime start, VostTime end, MIProgressBarDlgManager* progress) override;

  TVostWSObjMemento* GetMemento() const override;
  void _FillMemento(TVostWSObjMemento* memento) const override;
  void SetMemento(TVostWSObjMemento* memento) override;

  bool IsTrackAssigned() const { return fTrackAssigned; }
  void SetTrackAssigned(bool assigned) { fTrackAssigned = assigned; }

 private:
  void AnnounceRouting();
  MEAudioClipData* ReadClipData(VostArchiveHandler* handler) const;
  VostTime ParentAbsoluteStart() const;

  bool fTrackAssigned = false;
  MEAudioClipData* fClipData = nullptr;
  std::array<int32_t, kMEMaxAudioPlayers> fTrackIndices;
};
