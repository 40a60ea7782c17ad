#pragma once
// A movie: a time scale, tracks with stable 32-bit ids, and the clock that plays it.

#include "Platform/Movie/QTMovieClock.h"
#include "Platform/Movie/QTTrack.h"
#include "Platform/Movie/QTTypes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Flags of GetNextInterestingTime.
constexpr uint32_t kQTNextTimeMediaSample = 1;
constexpr uint32_t kQTNextTimeTrackEdit = 4;
constexpr uint32_t kQTNextTimeVisualOnly = 0x10000; // only tracks that show pictures ('eyes')

// Called during long operations with the fraction done; a non-zero answer stops the
// operation, which then answers kQTProgressProcAborted.
using QTProgressProc = std::function<QTStatus(double fraction)>;

class QTMovie {
public:
  explicit QTMovie(QTTimeScale timeScale = 600);
  ~QTMovie();
  QTMovie(const QTMovie&) = delete;
  QTMovie& operator=(const QTMovie&) = delete;

  QTTimeScale GetTimeScale() const { return fTimeScale; }
  // Existing edits keep their place in seconds.
  void SetTimeScale(QTTimeScale timeScale);
  QTTimeValue GetDuration() const;

  QTTrack* NewTrack(double width, double height, double volume);
  // The file reader restores tracks under their saved ids.
  QTTrack* NewTrackWithID(uint32_t id, double width, double height, double volume);
  void DisposeTrack(const QTTrack* track);
  QTTrack* GetTrack(uint32_t id) const;
  QTTrack* GetIndTrack(size_t index) const; // 1-based
  size_t GetTrackCount() const { return fTracks.size(); }
  uint32_t GetNextTrackID() const { return fNextTrackID; }
  void SetNextTrackID(uint32_t id) { fNextTrackID = id; }
  // Tracks whose media type is `type`, in track order; index from 1.
  QTTrack* GetIndTrackType(size_t index, QTFourCC mediaType) const;

  // The next sample start or edit boundary strictly after `start`; -1 when there is none.
  QTTimeValue GetNextInterestingTime(uint32_t flags, QTTimeValue start) const;

  // Movie editing: every track takes part. Tracks of the source are matched to tracks of
  // this movie by index and media type; missing ones are made (with their references
  // re-pointed at the new ids); tracks that receive nothing get an empty segment.
  QTStatus InsertSegmentFrom(const QTMovie& source, QTTimeValue sourceIn, QTTimeValue sourceDuration,
                             QTTimeValue destIn);
  QTStatus DeleteSegment(QTTimeValue start, QTTimeValue duration);
  QTStatus InsertEmptySegment(QTTimeValue start, QTTimeValue duration);

  // Re-points every data reference equal to oldPath; answers how many changed.
  int ReplaceMediaReferences(const std::string& oldPath, const std::string& newPath);

  QTMovieClock& GetClock() { return fClock; }
  const QTMovieClock& GetClock() const { return fClock; }
  // True once the clock has reached the end of the movie.
  bool IsDone() const { return fClock.GetValue() >= GetDuration(); }
  QTTimeValue GetPosterTime() const { return fPosterTime; }
  void SetPosterTime(QTTimeValue time) { fPosterTime = time; }

  void SetProgressProc(QTProgressProc proc) { fProgress = std::move(proc); }
  const QTProgressProc& GetProgressProc() const { return fProgress; }

  // Compares the model (ids, layers, edits, media, references) with another movie.
  bool SameModelAs(const QTMovie& other) const;

private:
  QTTimeScale fTimeScale;
  uint32_t fNextTrackID = 1;
  std::vector<std::unique_ptr<QTTrack>> fTracks;
  QTMovieClock fClock;
  QTTimeValue fPosterTime = 0;
  QTProgressProc fProgress;
};
