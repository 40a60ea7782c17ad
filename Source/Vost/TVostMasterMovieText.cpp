// Text in the working movie. Every text clip is rendered into the text master track, a
// disabled track holding one sample per video frame of each clip. An unkeyed clip is a
// layer like any video (a node of kind 1 in its chunk's tree). A keyed clip is laid over
// everything instead: each chunk puts its keyed clips, in tree order, into the text tracks
// (the first into track 0, the second into track 1, ...), which lie in front of every other
// track.

#include <algorithm>
#include <functional>
#include <vector>

#include "Platform/Movie/QTTrack.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostMasterMovieParts.h"
#include "Source/Vost/TVostTextClip.h"
#include "Zz/ZzException.h"

// ---- rendering ----

void TVostMasterMovie::RenderTextClips(TVostWSObj* object, bool& cancelled) {
  // A text longer than the whole movie (from a damaged document) is not rendered: its
  // samples would run for hours past anything the movie can show.
  if (auto* text = dynamic_cast<TVostTextClip*>(object);
      text && text->GetMasterMovie() == this && text->GetFullDuration() <= fEnd) {
    // The movie was emptied: whatever samples the clip named are gone with it.
    if (cancelled) {
      text->MarkTitlePending();
    } else {
      try {
        text->InsertMediaIntoMasterMovieMediaTrack(true);
      } catch (ZzExceptionCancel* exception) {
        // The user stopped the titles, not the layout (nor the opening of the document).
        delete exception;
        cancelled = true;
      }
    }
  }
  for (long i = 0; i < object->GetChildrenCount(); ++i)
    RenderTextClips(object->GetChild(i), cancelled);
}

bool TVostMasterMovie::HasPendingTitles() const {
  bool pending = false;
  ForEachObjectInTree([&](TVostWSObj* object) {
    if (auto* text = dynamic_cast<TVostTextClip*>(object); text && text->GetMasterMovie() == this)
      pending = pending || text->IsTitlePending();
  });
  return pending;
}

bool TVostMasterMovie::RenderPendingTitles() {
  // In tree order, as the layout renders them.
  std::vector<TVostTextClip*> pending;
  std::function<void(TVostWSObj*)> collect = [&](TVostWSObj* object) {
    if (auto* text = dynamic_cast<TVostTextClip*>(object);
        text && text->GetMasterMovie() == this && text->IsTitlePending())
      pending.push_back(text);
    for (long i = 0; i < object->GetChildrenCount(); ++i)
      collect(object->GetChild(i));
  };
  if (TVostWSObj* tlc = GetTLC())
    collect(tlc);
  for (TVostTextClip* text : pending) {
    try {
      text->InsertMediaIntoMasterMovieMediaTrack(true);
    } catch (ZzExceptionCancel* exception) {
      delete exception;
      return false;
    }
    UpdateSubMovie(text);
  }
  return true;
}

TVostMasterMovie::TextMediaStarts TVostMasterMovie::GetTextMediaStarts() const {
  TextMediaStarts starts;
  ForEachObjectInTree([&](TVostWSObj* object) {
    if (auto* text = dynamic_cast<TVostTextClip*>(object); text && text->GetMasterMovie() == this)
      starts.emplace_back(text, text->GetMediaStartTime());
  });
  return starts;
}

void TVostMasterMovie::SetTextMediaStarts(const TextMediaStarts& starts) {
  for (const auto& [text, start] : starts)
    text->SetMediaStartTime(start);
}

// ---- text tracks ----

TVostMasterMovieTextTrack* TVostMasterMovie::CreateNewTextTrack() {
  fTextTracks.push_back(std::make_unique<TVostMasterMovieTextTrack>(this));
  return fTextTracks.back().get();
}

TVostMasterMovieTextTrack* TVostMasterMovie::GetOrCreateTextTrack(long index) {
  if (TVostMasterMovieTextTrack* track = GetTextTrack(index))
    return track;
  return CreateNewTextTrack();
}

void TVostMasterMovie::RemoveTextTrack(TVostMasterMovieTextTrack* track) {
  std::erase_if(fTextTracks, [track](const auto& t) { return t.get() == track; });
}

void TVostMasterMovieTextTrack::AddTextClip(const TVostTextClip* clip, VostTime start, VostTime end) {
  QTTrack* track = GetQTTrack();
  const int64_t s = fMovie->TimeValueFromVostTime(start);
  const int64_t d = fMovie->TimeValueFromVostTime(end - start);
  if (d >= 1 && track->GetDuration() > s)
    track->DeleteSegment(s, std::min(d, track->GetDuration() - s));
  // A chunk not yet cut at the clip's edges (a new movie's single chunk over a whole tree)
  // shows the clip over its own span only; elsewhere the track stays empty.
  const VostTime from = std::max(start, clip->GetAbsoluteStartTimeOfVideoClip(false));
  const VostTime to = std::min(end, clip->GetAbsoluteEndxTimeOfVideoClip(false));
  if (from > start)
    fMovie->CopyBackgroundInTrack(*track, start, std::min(from, end));
  if (from < to)
    clip->CopyMediaIntoTrack(*track, from, to);
  if (to < end)
    fMovie->CopyBackgroundInTrack(*track, std::max(to, start), end);
}

void TVostMasterMovieTextTrack::Clean(VostTime start, VostTime end) {
  fMovie->CopyBackgroundInTrack(*GetQTTrack(), start, end);
}

// ---- chunks ----

void TVostMasterMovieChunk::AddTextClip(TVostTextClip* clip) {
  const long index = static_cast<long>(fTextClips.size());
  fMovie->GetOrCreateTextTrack(index)->AddTextClip(clip, fStart, fEnd);
  fTextClips.push_back(clip);
  if (fHoldsUses)
    clip->AddRef();
}

void TVostMasterMovieChunk::AddRefOnTextClipOwner(TVideoObject* owner) {
  fTextClipOwners.push_back(owner);
  if (fHoldsUses)
    owner->AddRef();
}

void TVostMasterMovieChunk::RemoveAllTextClips() {
  for (size_t i = 0; i < fTextClips.size(); ++i) {
    if (TVostMasterMovieTextTrack* track = fMovie->GetTextTrack(static_cast<long>(i)))
      track->Clean(fStart, fEnd);
    if (fHoldsUses)
      fTextClips[i]->Release();
  }
  fTextClips.clear();
  for (TVideoObject* owner : fTextClipOwners)
    if (fHoldsUses)
      owner->Release();
  fTextClipOwners.clear();
}

bool TVostMasterMovieChunk::CompareTextClips(const TVostMasterMovieChunk* other) const {
  return fTextClips == other->fTextClips;
}

// ---- hierarchy elements ----

bool TVostMasterMovieHierarchyElement::ContainsTextClips() const {
  return (fSourceA && fSourceA->ContainsTextClips()) || (fSourceB && fSourceB->ContainsTextClips()) ||
         fTrack->GetKind() == VostMasterTrackKind::kTextLayer;
}
