/*
 * Gives a MIDI clip its Bright colour and title bar once, at construction, since its
 * setImagesAndColor() override does nothing.
 */
#include "Source/MI/Timeline/MIClipRep.h"

MIMidiClipRep::MIMidiClipRep(const MIPixelRect& frame, MITopLevelContainerRep* view)
    : MIClipRep(frame, view, MIRepKind::MidiClip) {
  const MIImageController& images = MIMainImageController();
  setBackgroundColor(images.representationColor(MIRepKind::MidiClip, MIRepState::Bright));
  setTitleImages(images.titleBar(MIRepKind::MidiClip, MIRepState::Bright));
}
