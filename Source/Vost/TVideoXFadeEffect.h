#pragma once
// A transition: a two-source video effect joining two overlapping layers of one container
// (the first as source A, the second as source B). It lives as the container's child while
// some piece of the working movie shows it; the last release takes it out of the tree and
// the document remembers its effect for the pair (TVideoXFadeEffectDesc), so that the pair
// gets the same effect back when it overlaps again.

#include "Source/Vost/TVideoEffect.h"

// Archives from these versions on hold a transition's kind and its keep-parameters flag.
inline constexpr unsigned long kVostTransitionKindVersion = 0x10023;
inline constexpr unsigned long kVostTransitionKeepVersion = 0x10032;

// How the two joined objects overlap.
enum class VostTransitionKind : int32_t {
  kFirstThenSecond = 0,
  kSecondThenFirst = 1,
  kOneInsideTheOther = 2,
};

class TVideoXFadeEffect : public TVideoEffect {
public:
  // The default transition effect with its progress running from `from` to `to`.
  TVideoXFadeEffect(TVostDoc* doc, int kind, float from, float to);
  // The effect of `desc`; with `keep` its own progress values are kept, otherwise its
  // progress runs from `from` to `to`.
  TVideoXFadeEffect(TVostDoc* doc, int kind, QTAtomContainer& desc, float from, float to, bool keep);
  explicit TVideoXFadeEffect(VostArchiveHandler* handler);
  // Its document's lists of transitions stop naming it.
  ~TVideoXFadeEffect() override;

  bool WriteToArchive(VostArchiveHandler* handler) const override;
  void ForgetArchivedObjects() override;
  TVostWSObj* GetSliceCopy(VostTime, VostTime, const char*, MIProgressBarDlgManager*) const override {
    return nullptr;
  }
  void SetOuttaHierarchy() override;
  VostWSObjType GetType() const override { return VostWSObjType::kTransition; }
  bool IsVideoObject() const override { return true; }
  bool ContainsVideoDuring(VostTime, VostTime, bool, bool) const override { return false; }
  bool ContainsVideoAtTime(VostTime) const override { return false; }
  VostTime GetDuration() const override { return TVostWSObj::GetDuration(); }
  void AddRef() override;
  void Release() override;
  VostTime GetAbsoluteStartTimeOfVideoClip(bool includeHidden) const override;
  VostTime GetAbsoluteEndxTimeOfVideoClip(bool includeHidden) const override;

  void CreateEffectDesc(int kind, float from, float to);
  // Takes a copy of `desc` as its effect and its progress range as its own; a description
  // without a progress range keeps the range the transition had.
  void ReplaceTransitionDesc(QTAtomContainer desc);
  bool IsStillUseful() const { return IsInMasterMovie(); }
  // Takes the transition out of its container and hands it to its document as released,
  // its effect remembered for its pair: what the last release does, and what a container
  // does with a transition that nothing shows any more.
  void LeaveTree();

  void SetJoinedObjects(TVideoObject* first, TVideoObject* second) {
    fFirstObject = first;
    fSecondObject = second;
  }
  TVideoObject* GetFirstObject() const { return fFirstObject; }
  TVideoObject* GetSecondObject() const { return fSecondObject; }
  int32_t GetKind() const { return fKind; }
  bool GetKeepParameters() const { return fKeepParameters; }
  float GetFrom() const { return fFrom; }
  float GetTo() const { return fTo; }

private:
  TVideoObject* fFirstObject = nullptr;
  TVideoObject* fSecondObject = nullptr;
  bool fKeepParameters = false;
  float fFrom = 0.0f;
  float fTo = 1.0f;
  int32_t fKind = 2;
};

// A remembered transition: the effect a pair of objects had when their transition was last
// released.
class TVideoXFadeEffectDesc : public VostArchivable {
public:
  TVideoXFadeEffectDesc(TVideoObject* first, TVideoObject* second, QTAtomContainer& desc, int kind, bool keep);
  explicit TVideoXFadeEffectDesc(VostArchiveHandler* handler);
  ~TVideoXFadeEffectDesc() override;
  TVideoXFadeEffectDesc(const TVideoXFadeEffectDesc&) = delete;
  TVideoXFadeEffectDesc& operator=(const TVideoXFadeEffectDesc&) = delete;

  bool WriteToArchive(VostArchiveHandler* handler) const override;
  void ForgetArchivedObjects() override;
  // True for the pair in either order.
  bool Joins(const TVideoObject* a, const TVideoObject* b) const;
  bool Involves(const TVideoObject* object) const { return fFirst == object || fSecond == object; }

  TVideoObject* fFirst = nullptr;
  TVideoObject* fSecond = nullptr;
  QTAtomContainer fDesc = nullptr;
  int32_t fKind = 2;
  bool fKeepParameters = false;
};
