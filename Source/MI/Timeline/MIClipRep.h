#pragma once
// The representations of clips: the base of every clip kind, with the colours and title bar
// of its kind. Video, text and MIDI clips draw as plain clips (body and title) until they
// have pictures of their own; the audio clip draws its waveform (MIAudioClipRep).

#include "Source/MI/Timeline/MIImageController.h"
#include "Source/MI/Timeline/MIObjectRep.h"

class MIClipRep : public MIKindedRep {
public:
  MIClipRep(const MIPixelRect& frame, MITopLevelContainerRep* view, MIRepKind kind) : MIKindedRep(frame, view, kind) {}
  // The body starts a slice selection at the press, or at the far edge of a slice holding
  // the clip when pressed within 5 pixels of one of its edges; the title band answers 0.
  MIRepPressAnswer bodyPressAnswer(MIPixelPoint local, uint32_t modifiers) const override;
};

class MIVideoClipRep : public MIClipRep {
public:
  MIVideoClipRep(const MIPixelRect& frame, MITopLevelContainerRep* view) : MIClipRep(frame, view, MIRepKind::VideoClip) {}
  bool isAudioOrVideoClipRep() const override { return true; }
};

class MITextClipRep : public MIClipRep {
public:
  MITextClipRep(const MIPixelRect& frame, MITopLevelContainerRep* view) : MIClipRep(frame, view, MIRepKind::TextClip) {}
  // A text clip's body starts nothing.
  MIRepPressAnswer bodyPressAnswer(MIPixelPoint, uint32_t) const override { return {}; }
};

// A MIDI clip keeps its Bright look in every state.
class MIMidiClipRep : public MIClipRep {
public:
  MIMidiClipRep(const MIPixelRect& frame, MITopLevelContainerRep* view);
  void setImagesAndColor() override {}
};
