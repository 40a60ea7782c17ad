/*
 * Holds a movie's tracks on one shared time line and edits them together. The movie owns its
 * tracks, and their edits place media along its time scale. Editing calls go to the tracks one by
 * one, while the code here decides which take part and which get a gap; the duration is read back
 * from the tracks on each call. Track ids stay fixed, but indexes follow list order and shift when
 * a track is disposed.
 */
#include "Platform/Movie/QTMovie.h"

#include <algorithm>
#include <map>

// A scale of zero or less gives 600 to movie and clock alike; fTimeScale must stay declared before
// fClock, which is built from it.
QTMovie::QTMovie(QTTimeScale timeScale) : fTimeScale(timeScale > 0 ? timeScale : 600), fClock(fTimeScale) {}

QTMovie::~QTMovie() = default;

void QTMovie::SetTimeScale(QTTimeScale timeScale)
{
  if (timeScale <= 0 || timeScale == fTimeScale)
    return;
  // Rescales the running end of the edits, not each duration, so rounding can't pile up: two edits
  // of 30 going from scale 600 to 10 end at 0.5 and 1, and however the half rounds, their
  // durations sum to 1.
  for (auto& track : fTracks) {
    std::vector<QTEdit> edits = track->GetEdits();
    QTTimeValue before = 0;
    QTTimeValue placed = 0;
    for (QTEdit& edit : edits) {
      before += edit.duration;
      const QTTimeValue mapped = QTRescale(before, timeScale, fTimeScale);
      edit.duration = mapped - placed;
      placed = mapped;
    }
    // An edit shorter than one new unit can shrink to nothing; NextSampleInEdit divides by the
    // duration, so it must not stay.
    std::erase_if(edits, [](const QTEdit& edit) { return edit.duration <= 0; });
    track->SetEdits(std::move(edits));
  }
  fPosterTime = QTRescale(fPosterTime, timeScale, fTimeScale);
  fTimeScale = timeScale;
  fClock.SetScale(timeScale);
}

QTTimeValue QTMovie::GetDuration() const
{
  QTTimeValue duration = 0;
  for (const auto& track : fTracks)
    duration = std::max(duration, track->GetDuration());
  return duration;
}

QTTrack* QTMovie::NewTrack(double width, double height, double volume)
{
  return NewTrackWithID(fNextTrackID, width, height, volume);
}

QTTrack* QTMovie::NewTrackWithID(uint32_t id, double width, double height, double volume)
{
  if (id == 0 || GetTrack(id))
    return nullptr;
  fTracks.push_back(std::make_unique<QTTrack>(*this, id, width, height, volume));
  // Restoring ids 7 and then 3 into a new movie leaves 8 as the next id.
  fNextTrackID = std::max(fNextTrackID, id + 1);
  return fTracks.back().get();
}

void QTMovie::DisposeTrack(const QTTrack* track)
{
  std::erase_if(fTracks, [track](const std::unique_ptr<QTTrack>& t) { return t.get() == track; });
}

QTTrack* QTMovie::GetTrack(uint32_t id) const
{
  for (const auto& track : fTracks)
    if (track->GetID() == id)
      return track.get();
  return nullptr;
}

QTTrack* QTMovie::GetIndTrack(size_t index) const
{
  if (index < 1 || index > fTracks.size())
    return nullptr;
  return fTracks[index - 1].get();
}

QTTrack* QTMovie::GetIndTrackType(size_t index, QTFourCC mediaType) const
{
  size_t seen = 0;
  for (const auto& track : fTracks) {
    if (track->GetMedia() && track->GetMedia()->GetType() == mediaType && ++seen == index)
      return track.get();
  }
  return nullptr;
}

namespace {

// The first sample start strictly after `start` inside one edit, in movie time; -1 if none.
QTTimeValue NextSampleInEdit(const QTMedia& media, const QTEdit& edit, QTTimeValue editStart, QTTimeValue start)
{
  const QTTimeValue from = std::max(start, editStart);
  // Rounds down into media time: 120 in an edit at 100, lasting 50 over 100 units of media from 0,
  // gives 40.
  QTTimeValue media0 = edit.mediaTime + int64_t(__int128(from - editStart) * edit.mediaDuration / edit.duration);
  const QTTimeValue mediaEnd = edit.mediaTime + edit.mediaDuration;
  while (media0 < mediaEnd) {
    QTSampleLookup lookup;
    if (!media.FindSample(media0, lookup))
      return -1;
    const QTTimeValue boundary = lookup.sampleStart + lookup.sampleDuration;
    if (boundary >= mediaEnd)
      return -1;
    const __int128 scaled = __int128(boundary - edit.mediaTime) * edit.duration;
    // Rounds up so that mapping the answer back down can't land before the boundary. In the edit
    // above, a boundary at 61 gives 30.5, so 131, which maps back to 62.
    const QTTimeValue movie = editStart + int64_t((scaled + edit.mediaDuration - 1) / edit.mediaDuration);
    if (movie > start)
      return movie;
    media0 = boundary;
  }
  return -1;
}

} // namespace

QTTimeValue QTMovie::GetNextInterestingTime(uint32_t flags, QTTimeValue start) const
{
  QTTimeValue best = -1;
  const auto offer = [&best, start](QTTimeValue candidate) {
    if (candidate > start && (best < 0 || candidate < best))
      best = candidate;
  };
  for (const auto& track : fTracks) {
    if (!track->IsEnabled() || ((flags & kQTNextTimeVisualOnly) && !track->IsVisual()))
      continue;
    QTTimeValue position = 0;
    for (const QTEdit& edit : track->GetEdits()) {
      const QTTimeValue end = position + edit.duration;
      // Non-empty edits offer both ends whatever the flags; empty ones only with
      // kQTNextTimeTrackEdit.
      if (end > start && !edit.IsEmpty()) {
        offer(position);
        offer(end);
        if ((flags & kQTNextTimeMediaSample) && track->GetMedia())
          offer(NextSampleInEdit(*track->GetMedia(), edit, position, start));
      } else if (end > start && (flags & kQTNextTimeTrackEdit)) {
        offer(position);
        offer(end);
      }
      position = end;
    }
  }
  return best;
}

QTStatus QTMovie::InsertSegmentFrom(const QTMovie& source, QTTimeValue sourceIn, QTTimeValue sourceDuration,
                                   QTTimeValue destIn)
{
  // sourceIn and sourceDuration count in the source's time scale, destIn in this movie's. A movie
  // can't be its own source, as the loop would walk the list it appends to.
  if (&source == this || sourceIn < 0 || sourceDuration < 0 || destIn < 0)
    return kQTParamErr;
  std::map<uint32_t, uint32_t> newIDs;
  std::vector<QTTrack*> made;
  std::vector<const QTTrack*> served;
  for (size_t i = 1; i <= source.GetTrackCount(); ++i) {
    const QTTrack* from = source.GetIndTrack(i);
    if (!from->GetMedia())
      continue;
    QTTrack* to = GetIndTrack(i);
    // Tracks made here join the list, so a later index can meet one. With one video track here and
    // two sound tracks in the source, the second finds the first's new track at index 2, already
    // served, and gets its own.
    if (!to || (to->GetMedia() && to->GetMedia()->GetType() != from->GetMedia()->GetType()) ||
        std::find(served.begin(), served.end(), to) != served.end()) {
      to = NewTrack(from->GetWidth(), from->GetHeight(), from->GetVolume());
      to->SetLayer(from->GetLayer());
      to->SetEnabled(from->IsEnabled());
      to->SetMatrix(from->GetMatrix());
      to->NewMedia(from->GetMedia()->GetType(), from->GetMedia()->GetTimeScale());
      to->GetMedia()->SetPlayHints(from->GetMedia()->GetPlayHints(), ~0u);
      made.push_back(to);
    }
    newIDs[from->GetID()] = to->GetID();
    served.push_back(to);
    const QTStatus status = to->InsertSegmentFrom(*from, sourceIn, sourceDuration, destIn);
    if (status != kQTNoErr)
      return status;
  }
  // References wait for a second pass because they can name tracks later in the source. A track
  // that was not copied maps to 0, which NewTrackWithID never gives out.
  for (QTTrack* track : made) {
    const QTTrack* from = nullptr;
    for (const auto& [oldID, newID] : newIDs)
      if (newID == track->GetID())
        from = source.GetTrack(oldID);
    for (const auto& [type, ids] : from->GetReferences()) {
      std::vector<uint32_t> mapped;
      for (uint32_t id : ids)
        mapped.push_back(newIDs.count(id) ? newIDs[id] : 0);
      track->SetReferences(type, mapped);
    }
    track->SetInputMap(from->GetInputMap());
  }
  const QTTimeValue inserted = QTRescale(sourceDuration, fTimeScale, source.GetTimeScale());
  // Tracks that got nothing are pushed back by the inserted length to stay in step; those ending
  // at or before destIn have nothing to move.
  for (const auto& track : fTracks) {
    if (std::find(served.begin(), served.end(), track.get()) == served.end() && destIn < track->GetDuration())
      track->InsertEmptySegment(destIn, inserted);
  }
  return kQTNoErr;
}

QTStatus QTMovie::DeleteSegment(QTTimeValue start, QTTimeValue duration)
{
  for (const auto& track : fTracks) {
    const QTStatus status = track->DeleteSegment(start, duration);
    if (status != kQTNoErr)
      return status;
  }
  return kQTNoErr;
}

QTStatus QTMovie::InsertEmptySegment(QTTimeValue start, QTTimeValue duration)
{
  for (const auto& track : fTracks) {
    if (start >= track->GetDuration())
      continue;
    const QTStatus status = track->InsertEmptySegment(start, duration);
    if (status != kQTNoErr)
      return status;
  }
  return kQTNoErr;
}

int QTMovie::ReplaceMediaReferences(const std::string& oldPath, const std::string& newPath)
{
  int changed = 0;
  for (const auto& track : fTracks)
    if (track->GetMedia())
      changed += track->GetMedia()->ReplaceDataRef(oldPath, newPath);
  return changed;
}

bool QTMovie::SameModelAs(const QTMovie& other) const
{
  // The next id counts too: adding a track and disposing it again makes otherwise equal movies
  // differ.
  if (fTimeScale != other.fTimeScale || fTracks.size() != other.fTracks.size() ||
      fNextTrackID != other.fNextTrackID)
    return false;
  for (size_t i = 0; i < fTracks.size(); ++i)
    if (!fTracks[i]->SameAs(*other.fTracks[i]))
      return false;
  return true;
}
