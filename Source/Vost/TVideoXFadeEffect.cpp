/*
 * Builds, archives and retires the effect that joins two video objects. The effect description is
 * either copied whole from a source or rebuilt from it with a given progress range. Use is counted
 * through AddRef and Release: the first reference registers the transition with its document, and
 * dropping the last one runs LeaveTree, which detaches it from its parent and gives the document a
 * TVideoXFadeEffectDesc. That record copies the effect, so it does not depend on the transition's
 * own container.
 */
#include "Source/Vost/TVideoXFadeEffect.h"

#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/_ME/MEApplicationServices.h"
#include "Source/Vost/VostEffectDesc.h"
#include "Zz/ZzException.h"

namespace {

// The effect a new transition gets when the application names no default: a cross-fade.
constexpr QTAtomType kDefaultTransitionEffect = QTMakeFourCC("dslv");

// The cast turns an archived object of another class into null, so callers get either a real video
// object or nothing.
TVideoObject* ReadJoinedObject(VostArchiveHandler* handler) {
  return dynamic_cast<TVideoObject*>(handler->ReadCPPObject());
}

}  // namespace

TVideoXFadeEffect::TVideoXFadeEffect(TVostDoc* doc, int kind, float from, float to)
    : TVideoEffect(doc, nullptr, nullptr), fFrom(from), fTo(to), fKind(kind) {
  CreateEffectDesc(kind, from, to);
  fEffectDescIsSet = true;
  UpdateName();
}

TVideoXFadeEffect::TVideoXFadeEffect(TVostDoc* doc, int kind, QTAtomContainer& desc, float from, float to,
                                     bool keep)
    : TVideoEffect(doc, nullptr, nullptr), fKeepParameters(keep), fFrom(from), fTo(to), fKind(kind) {
  // The description's own progress replaces the range passed in, so the copy made next from fFrom
  // and fTo keeps it.
  if (keep)
    GetFromAndToParamOfTransition(desc, fFrom, fTo);
  GetCopyOfTransitionEffect(desc, fEffectDesc, fFrom, fTo);
  fEffectDescIsSet = true;
  UpdateName();
}

TVideoXFadeEffect::TVideoXFadeEffect(VostArchiveHandler* handler) : TVideoEffect(handler) {
  try {
    fFirstObject = ReadJoinedObject(handler);
    fSecondObject = ReadJoinedObject(handler);
    // The two fields entered the format at different versions. A file of version 0x10023 has a
    // kind but no flag, and the && then skips the read so that the stream stays aligned; a still
    // older file has neither and gets kind 2 and false.
    fKind = handler->GetFileVer() >= kVostTransitionKindVersion ? static_cast<int32_t>(handler->ReadSInt32()) : 2;
    fKeepParameters = handler->GetFileVer() >= kVostTransitionKeepVersion && handler->ReadBool();
    GetFromAndToParamOfTransition(fEffectDesc, fFrom, fTo);
  } catch (ZzException* e) {
    // The exception arrives as a pointer, so the handler that swallows it must also delete it.
    delete e;
    ForgetArchivedObjects();
    handler->FailRead("a transition whose description holds no progress");
  } catch (...) {
    ForgetArchivedObjects();
    throw;
  }
}

TVideoXFadeEffect::~TVideoXFadeEffect() {
  if (TVostDoc* doc = GetDoc())
    doc->ForgetTransition(this);
}

void TVideoXFadeEffect::ForgetArchivedObjects() {
  fFirstObject = nullptr;
  fSecondObject = nullptr;
  TVideoEffect::ForgetArchivedObjects();
}

bool TVideoXFadeEffect::WriteToArchive(VostArchiveHandler* handler) const {
  // The order has to match the reading constructor. The chain stops at the first write that fails
  // and returns false.
  return TVideoEffect::WriteToArchive(handler) && handler->WriteCPPObject(fFirstObject) &&
         handler->WriteCPPObject(fSecondObject) && handler->WriteSInt32(fKind) &&
         handler->WriteBool(fKeepParameters);
}

void TVideoXFadeEffect::CreateEffectDesc(int, float from, float to) {
  const MEApplicationServices* services = TVostMediaEngine::ApplicationServices();
  const auto preferred = services != nullptr ? static_cast<QTAtomContainer>(services->GetDefaultTransition()) : nullptr;
  if (preferred != nullptr) {
    // The user's default transition: whole when its own parameters are kept, otherwise its
    // effect with the progress this transition needs.
    const bool keep = services->KeepDefaultTransitionParameters();
    if (keep) {
      // A plain copy: every value stays bit for bit as the user set it.
      QTAtomContainer copy = nullptr;
      ThrowOnOSStatus(QTCopyAtom(preferred, kParentAtomIsContainer, &copy));
      // The old container goes only once the copy exists, so a failing QTCopyAtom throws while
      // fEffectDesc is still valid.
      QTDisposeAtomContainer(fEffectDesc);
      fEffectDesc = copy;
    } else {
      GetCopyOfTransitionEffect(preferred, fEffectDesc, from, to);
    }
    fKeepParameters = keep;
    return;
  }
  QTAtomContainer base = nullptr;
  ThrowOnOSStatus(QTNewAtomContainer(&base));
  try {
    // Shifting stores the code with its most significant byte first whatever the host's byte
    // order, so the bytes go in as d, s, l, v.
    const uint8_t what[4] = {static_cast<uint8_t>(kDefaultTransitionEffect >> 24),
                             static_cast<uint8_t>(kDefaultTransitionEffect >> 16),
                             static_cast<uint8_t>(kDefaultTransitionEffect >> 8),
                             static_cast<uint8_t>(kDefaultTransitionEffect)};
    ThrowOnOSStatus(QTInsertChild(base, kParentAtomIsContainer, kVostEffectWhatAtom, 1, 0, 4, what, nullptr));
    GetCopyOfTransitionEffect(base, fEffectDesc, from, to);
  } catch (...) {
    // The base description is only scratch material for the copy, so it is disposed on this path
    // as well as on the normal one.
    QTDisposeAtomContainer(base);
    throw;
  }
  QTDisposeAtomContainer(base);
  fKeepParameters = false;
}

void TVideoXFadeEffect::ReplaceTransitionDesc(QTAtomContainer desc) {
  fEffectDescIsSet = true;
  ReplaceEffectDesc(desc);
  // Reading into locals keeps fFrom and fTo a matching pair: if the read throws, neither has
  // changed, although the effect itself is already replaced.
  float from = fFrom;
  float to = fTo;
  try {
    GetFromAndToParamOfTransition(fEffectDesc, from, to);
  } catch (ZzException* e) {
    delete e;
    return;
  }
  fFrom = from;
  fTo = to;
}

void TVideoXFadeEffect::SetOuttaHierarchy() {
  if (GetParent() == nullptr)
    return;
  TVideoObject::SetOuttaHierarchy();
}

void TVideoXFadeEffect::AddRef() {
  // Only the step from 0 to 1 registers the transition, so further references do not add it again.
  if (fRefCount == 0 && GetDoc() != nullptr)
    GetDoc()->AddTransitionInUse(this);
  ++fRefCount;
}

void TVideoXFadeEffect::Release() {
  --fRefCount;
  // Reaching zero does not delete the object here; it is handed to the document as released.
  if (fRefCount == 0)
    LeaveTree();
}

void TVideoXFadeEffect::LeaveTree() {
  TVostDoc* doc = GetDoc();
  if (doc != nullptr)
    doc->AddReleasedTransition(this);
  if (TVostWSObj* parent = GetParent()) {
    parent->_RemoveChild(this);
    // Only the parent is cleared in this copy of the position, so the rest of it survives leaving
    // the container.
    TVostWSObjPos pos = GetPos();
    pos.fParent = nullptr;
    __SetPos(pos);
  }
  if (doc != nullptr)
    doc->AddToOldTransitionsDesc(
        new TVideoXFadeEffectDesc(fFirstObject, fSecondObject, fEffectDesc, fKind, fKeepParameters));
}

VostTime TVideoXFadeEffect::GetAbsoluteStartTimeOfVideoClip(bool includeHidden) const {
  // Callers that leave out hidden transitions must test for kVostUndefinedTime before calculating
  // with the result.
  if (!includeHidden && !IsVisible())
    return kVostUndefinedTime;
  return GetAbsoluteStartTime();
}

VostTime TVideoXFadeEffect::GetAbsoluteEndxTimeOfVideoClip(bool includeHidden) const {
  if (!includeHidden && !IsVisible())
    return kVostUndefinedTime;
  // The end is exclusive: a start of 100 and a duration of 40 give 140, the first time past the
  // transition.
  return GetAbsoluteStartTime() + GetDuration();
}

// ---- remembered transitions ----

TVideoXFadeEffectDesc::TVideoXFadeEffectDesc(TVideoObject* first, TVideoObject* second, QTAtomContainer& desc,
                                             int kind, bool keep)
    : fFirst(first), fSecond(second), fKind(kind), fKeepParameters(keep) {
  ThrowOnOSStatus(QTCopyAtom(desc, kParentAtomIsContainer, &fDesc));
}

TVideoXFadeEffectDesc::TVideoXFadeEffectDesc(VostArchiveHandler* handler) {
  fFirst = ReadJoinedObject(handler);
  fSecond = ReadJoinedObject(handler);
  ThrowOnOSStatus(QTNewAtomContainer(&fDesc));
  try {
    // The read fills the empty container made above, and a false result is turned into a read
    // failure so that no half-read record survives.
    if (!handler->ReadQTAtomContainer(fDesc))
      handler->FailRead("a remembered transition's effect description");
    fKind = static_cast<int32_t>(handler->ReadSInt32());
    fKeepParameters = handler->GetFileVer() >= kVostTransitionKeepVersion && handler->ReadBool();
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the container must be
    // disposed here.
    QTDisposeAtomContainer(fDesc);
    fDesc = nullptr;
    ForgetArchivedObjects();
    throw;
  }
}

TVideoXFadeEffectDesc::~TVideoXFadeEffectDesc() {
  if (fDesc != nullptr)
    QTDisposeAtomContainer(fDesc);
}

// The joined objects are not owned, so dropping the pointers is enough; fDesc is owned and stays
// for the destructor.
void TVideoXFadeEffectDesc::ForgetArchivedObjects() {
  fFirst = nullptr;
  fSecond = nullptr;
}

bool TVideoXFadeEffectDesc::WriteToArchive(VostArchiveHandler* handler) const {
  return handler->WriteCPPObject(fFirst) && handler->WriteCPPObject(fSecond) &&
         handler->WriteQTAtomContainer(fDesc) && handler->WriteSInt32(fKind) && handler->WriteBool(fKeepParameters);
}

bool TVideoXFadeEffectDesc::Joins(const TVideoObject* a, const TVideoObject* b) const {
  return (fFirst == a && fSecond == b) || (fFirst == b && fSecond == a);
}
