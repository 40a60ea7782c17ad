#pragma once
// The document's video effects as the working movie reaches them: transitions between
// overlapping layers are those of the layers' container, and every chunk of an effect or
// transition gets the object's effect description cut to the chunk.

#include "Source/Vost/VostVideoDocumentServices.h"

class VostEffectDocumentServices;

class TVostDocVideoEffects : public VostVideoEffects {
public:
  explicit TVostDocVideoEffects(const VostEffectDocumentServices& services) : fServices(services) {}

  TVideoObject* GetTransitionFor(TVideoObject* parent, TVideoObject* first, TVideoObject* second) override;
  void CopyEffectIntoTrack(TVideoObject* effect, QTTrack& track, int64_t start, int64_t duration, int64_t from,
                           int64_t to) override;

private:
  const VostEffectDocumentServices& fServices;
};
