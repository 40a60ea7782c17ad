/*
 * Keeps an effect description for a container and hands out copies of it cut to a part of the
 * effect's time. The description is an atom container owned by the object; it is replaced only by
 * whole copies, so effects, slices and mementos never share one. A flag beside it tells whether an
 * effect has been chosen: while it is false, GetEffectDescFor first runs Configure to ask the
 * user. Slices, mementos and archives carry the description on, and the name is taken from it
 * again after a copy or a restore.
 */
#include "Source/Vost/TVideoEffect.h"

#include "Platform/Movie/QTImage.h"
#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/VostEffectDesc.h"
#include "Zz/ZzException.h"

namespace {

// Throws when no container can be made, so callers always get one, and they own it.
QTAtomContainer NewEmptyDesc() {
  QTAtomContainer desc = nullptr;
  ThrowOnOSStatus(QTNewAtomContainer(&desc));
  return desc;
}

// A copy of the whole of `desc` replaces `*target`; on a failure `*target` stays.
void ReplaceWithCopy(QTAtomContainer desc, QTAtomContainer* target) {
  // The copy is made before the old container is disposed of. That keeps the target whole on a
  // throw, and lets `desc` be the target's own container.
  QTAtomContainer copy = nullptr;
  ThrowOnOSStatus(QTCopyAtom(desc, kParentAtomIsContainer, &copy));
  if (*target != nullptr)
    QTDisposeAtomContainer(*target);
  *target = copy;
}

// Nulling the handle makes a second call harmless.
void DisposeDesc(QTAtomContainer& desc) {
  if (desc != nullptr)
    QTDisposeAtomContainer(desc);
  desc = nullptr;
}

}  // namespace

// Init must come first, as it gives the object an empty container; a given description then
// replaces that by a copy, and the caller keeps its own.
TVideoEffect::TVideoEffect(TVostDoc* doc, VostErr*, QTAtomContainer* desc)
    : TVostContainer("Video Effect", doc) {
  Init();
  if (desc != nullptr) {
    fEffectDescIsSet = true;
    ReplaceEffectDesc(*desc);
  }
  UpdateName();
}

TVideoEffect::TVideoEffect(const char* name, TVostDoc* doc) : TVostContainer(name, doc) {
  Init();
  UpdateName();
}

// The destructor does not run for a constructor that throws, so the handler below frees the
// description itself. The name is set last, from the description just read.
TVideoEffect::TVideoEffect(VostArchiveHandler* handler) : TVostContainer(handler) {
  try {
    Init();
    if (!handler->ReadQTAtomContainer(fEffectDesc))
      handler->FailRead("an effect description");
    fEffectDescIsSet = handler->ReadBool();
  } catch (...) {
    DisposeDesc(fEffectDesc);
    ForgetArchivedObjects();
    throw;
  }
  UpdateName();
}

TVideoEffect::~TVideoEffect() { DisposeDesc(fEffectDesc); }

// Also works on an object that already has a description: the old one is freed first, and the
// handle is null if making the new one throws.
void TVideoEffect::Init() {
  DisposeDesc(fEffectDesc);
  fEffectDesc = NewEmptyDesc();
  fEffectDescIsSet = false;
}

void TVideoEffect::ReplaceEffectDesc(QTAtomContainer desc) { ReplaceWithCopy(desc, &fEffectDesc); }

// The description comes before the flag, the order in which the archive constructor reads them
// back.
bool TVideoEffect::WriteToArchive(VostArchiveHandler* handler) const {
  return TVideoObject::WriteToArchive(handler) && handler->WriteQTAtomContainer(fEffectDesc) &&
         handler->WriteBool(fEffectDescIsSet);
}

void TVideoEffect::UpdateName() {
  char name[1024];
  GetEffectName(fEffectDesc, name, sizeof name);
  SetNameCopy(name);
}

// Setting the flag keeps GetEffectDescFor from asking the user about a fade that was made by code.
void TVideoEffect::CreateFadeEffectDescription(int from, int to) {
  FillFadeEffectDesc(fEffectDesc, from, to);
  fEffectDescIsSet = true;
}

// Edits the description in place. If the user declines, the flag stays as it was, so an effect
// that was never set up is asked about again at the next GetEffectDescFor.
int TVideoEffect::Configure() {
  if (GetVideoChildrenCount() == 0)
    return 0;
  QTImage preview;
  // The preview comes from the first child that is a video object and no transition; the loop ends
  // there even if that child has no working movie and so gives no picture.
  for (long i = 0; i < GetChildrenCount(); ++i) {
    auto* child = dynamic_cast<TVideoObject*>(GetChild(i));
    if (child == nullptr || !child->IsVideoObject() || child->GetType() == VostWSObjType::kTransition)
      continue;
    if (child->GetMasterMovie() != nullptr)
      preview = child->GetMasterMovie()->GetPictAtTime(child, this, child->GetAbsoluteStartTimeOfVideoClip(false));
    break;
  }
  const bool accepted = ConfigureEffect(fEffectDesc, 1, preview.IsNull() ? nullptr : &preview, nullptr);
  if (accepted)
    fEffectDescIsSet = true;
  return accepted ? 1 : 0;
}

QTAtomContainer TVideoEffect::GetEffectDescFor(VostTime from, VostTime to) {
  QTAtomContainer result = NewEmptyDesc();
  try {
    // The answer is not looked at: after a refusal the description is used as it stands.
    if (!fEffectDescIsSet)
      Configure();
    const VostTime start = GetAbsoluteStartTimeOfVideoClip(false);
    const VostTime duration = GetDuration();
    // The span as fractions of the effect: with a start of 1000 and a duration of 4000, the chunk
    // 2000 to 3000 gives 0.25 and 0.5. A duration of 0 would divide by zero, so it takes the whole
    // range, 0 to 1.
    const float f0 = duration == 0 ? 0.0f : static_cast<float>(from - start) / static_cast<float>(duration);
    const float f1 = duration == 0 ? 1.0f : static_cast<float>(to - start) / static_cast<float>(duration);
    GetCopyOfEffectDesc(fEffectDesc, result, f0, f1);
    // A transition mixes two pictures, any other effect works on one. The sources are added to the
    // copy, so the stored description stays free of them.
    AddEffectSources(result, GetType() == VostWSObjType::kTransition ? 2 : 1);
  } catch (...) {
    DisposeDesc(result);
    throw;
  }
  return result;
}

void TVideoEffect::CopyEffectDescFrom(const TVideoEffect* other) {
  fEffectDescIsSet = true;
  ReplaceEffectDesc(other->fEffectDesc);
  UpdateName();
}

// Copies the part of the effect inside [from, to], in absolute time, and answers null when nothing
// is left. The children are not added here.
TVostWSObj* TVideoEffect::GetSliceCopy(VostTime from, VostTime to, const char*,
                                       MIProgressBarDlgManager*) const {
  const VostTime absolute = GetAbsoluteStartTime();
  const VostTime absoluteEnd = VostAddTimes(absolute, GetDuration());
  VostTime copyStart = GetStartTime();
  // Must be worked out before `from` is clamped. For an effect starting at 1000, a slice from 400
  // puts the copy at 600, and one from 2000 puts it at 0; an open start keeps the present start
  // time.
  if (!VostIsOpenStart(from))
    copyStart = absolute > from ? absolute - from : 0;
  if (VostIsOpenStart(from) || from < absolute)
    from = absolute;
  if (to == kVostUndefinedTime || to > absoluteEnd)
    to = absoluteEnd;
  // A slice that ends before the effect begins (or starts after it ends) holds nothing of it.
  if (from >= to)
    return nullptr;
  // The copy is of this effect's document, as a container's copy is: a clipboard holding it
  // drops it when the document closes, with the clips inside it that share its media.
  auto* copy = new TVideoEffect(GetName(), GetDoc());
  copy->SetMuted(IsMutedFlag());
  copy->__SetPos(TVostWSObjPos{nullptr, GetPos().fInput, copyStart, GetPos().fVerticalPos});
  copy->_SetLength(to - from);
  copy->_SetCachedAbsoluteStartTime(from);
  copy->CopyEffectDescFrom(this);
  copy->SetVAORouting(GetVAORouting());
  return copy;
}

TVostWSObjMemento* TVideoEffect::GetMemento() const {
  auto* memento = new TVideoEffectMemento;
  _FillMemento(memento);
  return memento;
}

// A memento of another type gets only the base part. The description is copied, so later edits of
// the effect do not reach the memento.
void TVideoEffect::_FillMemento(TVostWSObjMemento* memento) const {
  if (auto* effect = dynamic_cast<TVideoEffectMemento*>(memento))
    ReplaceWithCopy(fEffectDesc, &effect->fEffectDesc);
  TVideoObject::_FillMemento(memento);
}

// The name is set last, so that it follows the restored description and not what the base
// restored.
void TVideoEffect::SetMemento(TVostWSObjMemento* memento) {
  if (auto* effect = dynamic_cast<TVideoEffectMemento*>(memento)) {
    ReplaceEffectDesc(effect->fEffectDesc);
    fEffectDescIsSet = true;
  }
  TVideoObject::SetMemento(memento);
  UpdateName();
}

TVideoEffectMemento::TVideoEffectMemento() : fEffectDesc(NewEmptyDesc()) {}

TVideoEffectMemento::TVideoEffectMemento(VostArchiveHandler* handler)
    : TVideoObjectMemento(handler), fEffectDesc(NewEmptyDesc()) {
  if (!handler->ReadQTAtomContainer(fEffectDesc)) {
    // The destructor will not run once this constructor throws, so the container is freed before
    // FailRead ends the read.
    DisposeDesc(fEffectDesc);
    ForgetArchivedObjects();
    handler->FailRead("an effect description");
  }
}

TVideoEffectMemento::~TVideoEffectMemento() { DisposeDesc(fEffectDesc); }

bool TVideoEffectMemento::WriteToArchive(VostArchiveHandler* handler) const {
  return TVideoObjectMemento::WriteToArchive(handler) && handler->WriteQTAtomContainer(fEffectDesc);
}
