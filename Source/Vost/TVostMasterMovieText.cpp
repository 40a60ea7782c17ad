// The text clips of the working movie: their rendered samples in the text master track.

#include "Source/Vost/TVostMasterMovie.h"

#include "Source/Vost/TVostTextClip.h"

void TVostMasterMovie::RenderTextClips(TVostWSObj* object) {
  if (auto* text = dynamic_cast<TVostTextClip*>(object); text && text->GetMasterMovie() == this)
    text->InsertMediaIntoMasterMovieMediaTrack(false);
  for (long i = 0; i < object->GetChildrenCount(); ++i)
    RenderTextClips(object->GetChild(i));
}
