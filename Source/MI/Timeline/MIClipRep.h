#pragma once
// The representations of clips: the base of every clip kind, with the colours and title bar
// of its kind. Video, text and MIDI clips draw as plain clips (body and title) until they
// have pictures of their own; the audio clip draws its waveform (MIAudioClipRep).

#include "Source/MI/Timeline/MIImageController.h"
#include "Source/MI/Timeline/MIObjectRep.h"

class MIClipRep : public MIKindedRep {
public:
  MIClipRep(const MIPixelRect& frame, MITopLevelContainerRep* view, MIRepKind kind) : MIKindedRep(frame, view, kind) {}
};

class MIVideoClipRep : public MIClipRep {
public:
  MIVideoClipRep(const MIPixelRect& frame, MITopLevelContainerRep* view) : MIClipRep(frame, view, MIRepKind::VideoClip) {}
  bool isAudioOrVideoClipRep() const override { return true; }
};

class MITextClipRep : public MIClipRep {
public:
  MITextClipRep(const MIPixelRect& frame, MITopLevelContainerRep* view) : MIClipRep(frame, view, MIRepKind::TextClip) {}
};

// A MIDI clip keeps its Bright look in every state.
class MIMidiClipRep : public MIClipRep {
public:
  MIMidiClipRep(const MIPixelRect& frame, MITopLevelContainerRep* view);
  void setImagesAndColor() override {}
};
