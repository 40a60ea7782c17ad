#pragma once
// A container that applies one video effect to the composite of its children. The effect
// is held as an effect description (an atom container); the working movie asks for the
// description of each of its chunks, cut to that chunk's share of the effect's duration.
// The effect is named after its effect type.

#include "Platform/Movie/QTAtomContainer.h"
#include "Source/Vost/TVideoObjectMemento.h"
#include "Source/Vost/TVostContainer.h"

struct VostErr;

class TVideoEffect : public TVostContainer {
public:
  // A container named "Video Effect" on `doc`; a copy of `*desc` when given.
  TVideoEffect(TVostDoc* doc, VostErr* err, QTAtomContainer* desc);
  // An effect named `name` on `doc` (none when null), with no effect set yet.
  explicit TVideoEffect(const char* name, TVostDoc* doc = nullptr);
  explicit TVideoEffect(VostArchiveHandler* handler);
  ~TVideoEffect() override;
  TVideoEffect(const TVideoEffect&) = delete;
  TVideoEffect& operator=(const TVideoEffect&) = delete;

  bool WriteToArchive(VostArchiveHandler* handler) const override;
  TVostWSObj* GetSliceCopy(VostTime from, VostTime to, const char* name,
                           MIProgressBarDlgManager* progress) const override;
  TVostWSObjMemento* GetMemento() const override;
  void SetMemento(TVostWSObjMemento* memento) override;
  void _FillMemento(TVostWSObjMemento* memento) const override;
  VostWSObjType GetType() const override { return VostWSObjType::kVideoEffect; }
  void Dump(int) const override {}

  // Fills the empty description with an RGB-balance fade whose three multipliers run from
  // `from` to `to` percent.
  void CreateFadeEffectDescription(int from, int to);
  // Lets the user set up the effect; non-zero when the user accepted. Nothing (0) without
  // video children.
  int Configure();
  // A new description for the absolute span [from, to], its tweens cut to that share of
  // the effect's duration, naming the effect's sources. The caller owns it.
  QTAtomContainer GetEffectDescFor(VostTime from, VostTime to);
  void CopyEffectDescFrom(const TVideoEffect* other);
  void UpdateName();

  QTAtomContainer GetEffectDesc() const { return fEffectDesc; }
  bool IsEffectDescSet() const { return fEffectDescIsSet; }

protected:
  void Init();
  // Replaces the description by a copy of the whole of `desc`.
  void ReplaceEffectDesc(QTAtomContainer desc);

  bool fEffectDescIsSet = false;
  QTAtomContainer fEffectDesc = nullptr;
};

class TVideoEffectMemento : public TVideoObjectMemento {
public:
  TVideoEffectMemento();
  explicit TVideoEffectMemento(VostArchiveHandler* handler);
  ~TVideoEffectMemento() override;
  TVideoEffectMemento(const TVideoEffectMemento&) = delete;
  TVideoEffectMemento& operator=(const TVideoEffectMemento&) = delete;

  bool WriteToArchive(VostArchiveHandler* handler) const override;

  QTAtomContainer fEffectDesc = nullptr;
};
