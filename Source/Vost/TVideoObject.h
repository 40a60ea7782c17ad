#pragma once
// The base of every workspace object that can show a picture: containers, video clips,
// text clips, video effects and transitions. It links the object to the document's
// working movie, counts the movie pieces that show it, keeps its start and end trims and
// the span of its visible video, rounds positions and trims to video frames, and brackets
// every change of what it shows with RemoveSubMovie before and AddSubMovie after.
//
// Pictures: GetPict answers a shared picture (QTImage). It stays valid, pixels and all, for
// as long as the caller keeps that QTImage: the working movie's picture cache may drop its
// own share at any later GetPict (it is bounded by bytes) or when the file leaves the
// movie, but never frees pixels someone still holds, and never changes them (a holder that
// wants to draw into one gets its own copy from MakeWritable). GetPict runs on the
// interface thread only; thumbnails for strips are made off that thread from
// VostGetPictureSource (VostPictureSource.h) with a decoder of the worker's own.

#include <cstdint>
#include <memory>

#include "Platform/Movie/QTImage.h"
#include "Source/Vost/TVostWSObj.h"
#include "Zz/ZzArray.h"

class TVostMasterMovie;
class TVideoXFadeEffect;
class TVideoChunk;

// Archives from this version on hold the trims of video objects and their mementos.
inline constexpr unsigned long kVostTrimsArchiveVersion = 0x10024;

class TVideoObject : public TVostWSObj {
public:
  TVideoObject(const char* name, TVostDoc* doc);
  explicit TVideoObject(const char* name);
  explicit TVideoObject(VostArchiveHandler* handler);
  ~TVideoObject() override;

  bool WriteToArchive(VostArchiveHandler* handler) const override;
  void ForgetArchivedObjects() override;
  // The working-movie record of an object or memento: null, or a TVostMasterMovie; any
  // other object ends the read.
  static TVostMasterMovie* ReadMasterMovie(VostArchiveHandler* handler);

  TVostWSObjMemento* GetMemento() const override;
  void SetMemento(TVostWSObjMemento* memento) override;
  void _FillMemento(TVostWSObjMemento* memento) const override;
  void SetOuttaHierarchy() override;
  void SetBackInHierarchyAt(TVostWSObj* parent, long index) override;
  VostTime GranulateTime(VostTime time) const override;
  // Chooses the trim so that the trimmed video starts (ends) on a frame boundary. While the
  // object would keep no duration the trim is taken one video frame shorter, down to 0.
  void SetStartTrim(VostTime trim) override;
  void SetEndTrim(VostTime trim) override;
  VostTime GetStartTrim() const override { return fStartTrim; }
  VostTime GetEndTrim() const override { return fEndTrim; }
  void SetMuted(bool muted) override;
  void InvalidateCachedTimeInfo() override;
  void SetPos(const TVostWSObjPos& pos) override;

  VostWSObjType GetType() const override = 0;
  bool ContainsVideoDuring(VostTime start, VostTime end, bool includeHidden,
                           bool includeKeyed) const override = 0;
  void Move() override = 0;

  virtual void AddRef() { ++fRefCount; }
  virtual void Release() { --fRefCount; }
  virtual bool IsInMasterMovie() const { return fRefCount != 0; }
  // Forgets every use, without the side effects of a release: the working movie counts
  // them again when it takes in or lays out a reopened document.
  void ForgetUses() { fRefCount = 0; }
  virtual void RoundTimingInfo();
  virtual void TimeStretch(VostTime from, VostTime to, VostTime newEnd);
  virtual bool ContainsVideoAtTime(VostTime time) const = 0;
  virtual void Dump(int depth) const;
  virtual void AddListOfStartAndEndTimeOfVideoClip(VostTime start, VostTime end,
                                                   ZzArray<VostTime>& times,
                                                   bool includeHidden) const;
  // The picture shown at a time from the object's start, or null (see the top of this file
  // for how long it stays valid).
  virtual QTImage GetPict(VostTime time) const;
  // The piece of media shown at a time from the object's start, and the time into that
  // piece; null for objects that show no media of a file of their own there.
  virtual const TVideoChunk* GetChunkAtClipTime(VostTime time, VostTime& timeInChunk) const;
  virtual VostTime GetAbsoluteStartTimeOfVideoClip(bool includeHidden) const;
  virtual VostTime GetAbsoluteEndxTimeOfVideoClip(bool includeHidden) const;

  bool IsVisible() const;
  // The first child that is a transition joining a and b, in either order; null when none.
  TVideoXFadeEffect* FindTransitionBetweenChildren(const TVideoObject* a, const TVideoObject* b) const;
  // The transition between two overlapping children, made when missing: its kind, span and
  // progress follow from how the two overlap, its effect from the pair's remembered one.
  TVideoXFadeEffect* GetTransitionFor(TVideoObject* a, TVideoObject* b);
  // The transition GetTransitionFor would make for the pair, placed in this object's time
  // but not one of its children (nothing in the tree changes); its span from the pair's
  // whole video when includeHidden is set, else from their visible video.
  std::unique_ptr<TVideoXFadeEffect> MakeTransitionFor(TVideoObject* a, TVideoObject* b, bool includeHidden);
  // Takes out of this object's children, and its descendants' children, every transition
  // that no piece of the working movie shows any more. Each leaves as its last release
  // would send it (the document keeps it and remembers its effect for the pair; without a
  // document it is deleted). Answers how many went.
  long RemoveUnusedTransitions();
  void SetMutedForSolo(bool) {}
  bool IsMutedForSolo() const { return fIsMutedForSolo; }
  void SetEffectiveDuration(VostTime duration) { fEffectiveDuration = duration; }
  void SetBeginOffset(VostTime offset) { fBeginOffset = offset; }
  void SetEndOffset(VostTime offset) { fEndOffset = offset; }
  TVostMasterMovie* GetMasterMovie() const { return fMasterMovie; }
  // The working movie links the top-level container to itself when it is made.
  void SetMasterMovie(TVostMasterMovie* movie) { fMasterMovie = movie; }
  int32_t GetRefCount() const { return fRefCount; }
  bool HasBeenEdited() const { return fHasBeenEdited; }

protected:
  void Init();
  // The working-movie bracket; nothing without a working movie.
  void RemoveFromMasterMovie();
  void AddToMasterMovie();
  // The child as a video object when it is one that counts for the visible video: a video
  // object that is not a transition (and, without includeHidden, is visible).
  static const TVideoObject* CountingVideoChild(const TVostWSObj* child, bool includeHidden);

  TVostMasterMovie* fMasterMovie = nullptr;
  bool fHasBeenEdited = false;
  VostTime fOldStartTime = kVostUndefinedTime;
  VostTime fEffectiveDuration = 0;
  VostTime fBeginOffset = 0;
  VostTime fEndOffset = 0;
  int32_t fRefCount = 0;
  VostTime fStartTrim = 0;
  VostTime fEndTrim = 0;
  VostTime fCachedAbsoluteStartTimeOfVideoClip = kVostUndefinedTime;
  VostTime fCachedAbsoluteEndTimeOfVideoClip = kVostUndefinedTime;
  bool fIsMutedForSolo = false;

private:
  void ReadVideoFields(VostArchiveHandler* handler);
  VostTime RoundedToVideoFrame(VostTime time) const;
};
