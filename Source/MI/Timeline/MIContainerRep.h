#pragma once
// The representation of a container (group), and of the processors and video effects that
// are containers too: handles on all four sides, no title-bar buttons, the group's (or the
// processor's) colours, and the four resize corners marked on its body unless collapsed.

#include <QPointer>
#include <QWidget>

#include "Source/MI/Timeline/MIImageController.h"
#include "Source/MI/Timeline/MIObjectRep.h"


class MIContainerRep : public MIKindedRep {
public:
  MIContainerRep(const MIPixelRect& frame, MITopLevelContainerRep* view, MIRepKind kind = MIRepKind::Group);
  void drawBaseBodyRect(MITimelinePainter& painter, const MIPixelRect& body, const MIPixelRect& clip) override;
  // The body starts a slice selection only with Option, at the press itself.
  MIRepPressAnswer bodyPressAnswer(MIPixelPoint local, uint32_t modifiers) const override;
};

// An audio processor: a container whose plug-in's parameter editor opens in a floating panel
// of its own, one per representation, from a double click in the title band or the
// properties request.
class MIProcessorRep : public MIContainerRep {
public:
  MIProcessorRep(const MIPixelRect& frame, MITopLevelContainerRep* view);
  // Closes the panel first, so that no panel outlives the representation it reports to.
  ~MIProcessorRep() override;

  bool doubleClick(MIPixelPoint local, uint32_t modifiers) override;
  // A processor's automation strip is not filled.
  void refreshCachedAutomationImage(bool) override { dropAutomationPicture(); }
  // Opens the panel, or brings the open one to the front.
  void showProperties() override;
  // The panel is closing: the host forgets the view (unless the engine has gone), the panel
  // is given up.
  void windowWillClose();
  void closeAndDeleteRuroVudori();
  QWidget* ruroVudori() const { return fRuroVudori.data(); }
  void* ruroVudoriView() const { return fRuroVudoriView; }

  // Whether the engine still runs (TVostMediaEngine::IsAlive unless a test says otherwise).
  static void setEngineAliveProbe(bool (*probe)());

private:
  QPointer<QWidget> fRuroVudori;
  void* fRuroVudoriView = nullptr;
};

// A video effect looks like a processor; its settings open through the window's
// "configureVideoEffect" command.
class MIVideoEffectRep : public MIContainerRep {
public:
  MIVideoEffectRep(const MIPixelRect& frame, MITopLevelContainerRep* view)
      : MIContainerRep(frame, view, MIRepKind::Processor) {}
  bool doubleClick(MIPixelPoint local, uint32_t modifiers) override;
  void showProperties() override;
};
