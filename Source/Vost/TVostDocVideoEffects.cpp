/*
 * Finds the transition between two layers through their parent, and writes an effect's description
 * into a track for one chunk. The description container is held here from GetEffectDescFor until
 * it is disposed of, on the normal path and when the copy throws alike.
 */
#include "Source/Vost/TVostDocVideoEffects.h"

#include "Source/Vost/TVideoXFadeEffect.h"
#include "Source/Vost/VostEffectDesc.h"

TVideoObject* TVostDocVideoEffects::GetTransitionFor(TVideoObject* parent, TVideoObject* first,
                                                     TVideoObject* second) {
  if (parent == nullptr || first == nullptr || second == nullptr || first == second)
    return nullptr;
  return parent->GetTransitionFor(first, second);
}

void TVostDocVideoEffects::CopyEffectIntoTrack(TVideoObject* object, QTTrack& track, int64_t start,
                                               int64_t duration, int64_t from, int64_t to) {
  auto* effect = dynamic_cast<TVideoEffect*>(object);
  if (effect == nullptr)
    return;
  QTAtomContainer desc = effect->GetEffectDescFor(from, to);
  try {
    CopyEffectDescIntoTrackAt(fServices, &track, desc, start, duration);
  } catch (...) {
    QTDisposeAtomContainer(desc);
    throw;
  }
  QTDisposeAtomContainer(desc);
}
