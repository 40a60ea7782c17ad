#pragma once
// The video object that plays stretches of movie files on the timeline. Its media is held
// as two chunk lists: the pre-trim list, everything the clip has of its files, and the
// trimmed list, the part seen after the start and end trims (the pre-trim list's slice
// from its start plus the start trim to its end minus the end trim). Every query reads
// the trimmed list; every edit rebuilds the lists inside the working movie's bracket.
// The trimmed list's start is the clip's absolute start; the clip's length follows its
// duration.

#include <memory>
#include <string>

#include "Source/Vost/TVideoObject.h"
#include "Source/Vost/TVideoObjectMemento.h"
#include "Source/Vost/TVostChunkList.h"

class VostChunkFile;
class VostVideoDocument;
struct VostErr;

// Archives up to this version carry two unused times after a clip's lists.
inline constexpr unsigned long kVostVideoClipExtraTimesVersion = 0x10023;

class TVideoClip : public TVideoObject {
public:
  // Name and document only, without a working movie: for slice copies.
  TVideoClip(const char* name, TVostDoc* doc);
  // A copy of another clip for a document, its start rounded to that document's frames and
  // stored without notification.
  TVideoClip(const TVideoClip* source, TVostDoc* doc, const TVostWSObjPos& pos);
  // A clip over [0, length) of a file at the position's start (rounded to a frame), the
  // whole file stretched onto whole frames; not yet placed in the tree.
  TVideoClip(const char* name, TVostDoc* doc, VostChunkFile* file, VostTime length, TVostWSObjPos& pos);
  // A clip over the file of an existing reference, placed at pos. A still picture (shorter
  // than 2.5 video frames) is lengthened to the still-clip duration when extendStills is set.
  // A file that cannot be opened sets err and leaves the clip without media, unplaced.
  TVideoClip(VostChunkFile* ref, VostVideoDocument* document, VostErr* err, TVostWSObjPos& pos,
             bool extendStills);
  // A clip over a file from anywhere, placed at pos: copied into the project, or used where
  // it lies when the application refers to external files; a still picture becomes a
  // one-frame movie of the working format in the project first. On failure err is set (or
  // an exception raised), the clip has no media and the document keeps no reference made
  // for it.
  TVideoClip(const char* name, const std::string& path, VostVideoDocument* document,
             MIProgressBarDlgManager* progress, VostErr* err, TVostWSObjPos& pos);
  explicit TVideoClip(VostArchiveHandler* handler);
  ~TVideoClip() override;

  bool WriteToArchive(VostArchiveHandler* handler) const override;
  void ForgetArchivedObjects() override;

  TVostWSObj* GetSliceCopy(VostTime from, VostTime to, const char* name,
                           MIProgressBarDlgManager* progress) const override;
  VostTime InsertSlice(VostTime at, const TVostWSObj* slice, MIProgressBarDlgManager* progress) override;
  bool DeleteSlice(VostTime from, VostTime to, MIProgressBarDlgManager* progress) override;
  TVostWSObjMemento* GetMemento() const override;
  void SetMemento(TVostWSObjMemento* memento) override;
  void _FillMemento(TVostWSObjMemento* memento) const override;

  VostWSObjType GetType() const override { return VostWSObjType::kVideoClip; }
  bool ContainsVideoDuring(VostTime start, VostTime end, bool includeHidden,
                           bool includeKeyed) const override;
  VostTime GranulateTime(VostTime time) const override;
  void SetStartTrim(VostTime trim) override;
  void SetEndTrim(VostTime trim) override;
  void Move() override;
  void PosWillChange() override;
  void PosHasChanged() override;
  void TimeStretch(VostTime from, VostTime to, VostTime newTo) override;
  bool ContainsVideoAtTime(VostTime time) const override;
  void AddListOfStartAndEndTimeOfVideoClip(VostTime start, VostTime end, ZzArray<VostTime>& times,
                                           bool includeHidden) const override;
  QTImage GetPict(VostTime time) const override;
  const TVideoChunk* GetChunkAtClipTime(VostTime time, VostTime& timeInChunk) const override;
  VostTime GetAbsoluteStartTimeOfVideoClip(bool includeHidden) const override;
  VostTime GetAbsoluteEndxTimeOfVideoClip(bool includeHidden) const override;

  bool HasMedia() const { return fTrimmedChunkList != nullptr; }
  const TVideoChunkList* GetTrimmedChunkList() const { return fTrimmedChunkList.get(); }
  const TVideoChunkList* GetPreTrimChunkList() const { return fPreTrimChunkList.get(); }

private:
  void ReadLists(VostArchiveHandler* handler);
  // One chunk over the whole movie at pos's start (rounded in place), in both lists.
  void BuildLists(VostChunkFile* file, VostTime length, TVostWSObjPos& pos);
  // Opens the file of a clip being made and lays its media out; false with err set.
  bool ImportIntoProject(const std::string& path, VostChunkFile* ref, bool isNew, VostVideoDocument* document,
                         MIProgressBarDlgManager* progress, VostErr* err, TVostWSObjPos& pos);
  // The trimmed list made anew from the pre-trim list and the trims.
  void RebuildTrimmedList();
  void SetTrimLoop(VostTime trim, bool start);
  VostTime Rounded(VostTime time) const;
  VostTime FrameDuration() const;

  std::unique_ptr<TVideoChunkList> fTrimmedChunkList;
  std::unique_ptr<TVideoChunkList> fPreTrimChunkList;
};

// Drops lists whose files a failed read made.
void VostForgetChunkLists(std::unique_ptr<TVideoChunkList>& a, std::unique_ptr<TVideoChunkList>& b);

class TVideoClipMemento : public TVideoObjectMemento {
public:
  TVideoClipMemento() = default;
  explicit TVideoClipMemento(VostArchiveHandler* handler);
  bool WriteToArchive(VostArchiveHandler* handler) const override;
  void ForgetArchivedObjects() override;

  std::unique_ptr<TVideoChunkList> fTrimmedChunkList;
  std::unique_ptr<TVideoChunkList> fPreTrimChunkList;
};
