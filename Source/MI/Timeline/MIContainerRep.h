#pragma once
// The representation of a container (group), and of the processors and video effects that
// are containers too: handles on all four sides, no title-bar buttons, the group's (or the
// processor's) colours, and the four resize corners marked on its body unless collapsed.

#include "Source/MI/Timeline/MIImageController.h"
#include "Source/MI/Timeline/MIObjectRep.h"

class MIContainerRep : public MIKindedRep {
public:
  MIContainerRep(const MIPixelRect& frame, MITopLevelContainerRep* view, MIRepKind kind = MIRepKind::Group);
  void drawBaseBodyRect(MITimelinePainter& painter, const MIPixelRect& body, const MIPixelRect& clip) override;
  // The body starts a slice selection only with Option, at the press itself.
  MIRepPressAnswer bodyPressAnswer(MIPixelPoint local, uint32_t modifiers) const override;
};

class MIProcessorRep : public MIContainerRep {
public:
  MIProcessorRep(const MIPixelRect& frame, MITopLevelContainerRep* view)
      : MIContainerRep(frame, view, MIRepKind::Processor) {}
};

class MIVideoEffectRep : public MIContainerRep {
public:
  MIVideoEffectRep(const MIPixelRect& frame, MITopLevelContainerRep* view)
      : MIContainerRep(frame, view, MIRepKind::Processor) {}
};
