#pragma once
// The mixed sound of a movie's enabled sound tracks as interleaved float frames at a
// requested rate: inline 'fl32' samples (what the engine adds to a sound media) and sound
// referred to in media files.

#include "Platform/Movie/QTTypes.h"

#include <map>
#include <memory>
#include <string>

class QTMovie;
class QTSoundReader;

class QTMovieSound {
public:
  QTMovieSound(const QTMovie& movie, int rate, int channels);
  ~QTMovieSound();
  QTMovieSound(const QTMovieSound&) = delete;
  QTMovieSound& operator=(const QTMovieSound&) = delete;

  bool HasSound() const;
  // Frames from `first` (at the output rate, from movie time 0); silence where no track sounds.
  void Mix(int64_t first, int64_t count, float* out);

private:
  struct Cursor;
  Cursor& CursorFor(const std::string& path, int streamOrdinal);
  // The frame's channels from a source reader, followed in memory by those of the frames
  // after it: `available` frames in all (at most `wanted`). Null where the source has none.
  const float* SourceFrames(Cursor& cursor, int64_t frame, int64_t wanted, int64_t& available);

  const QTMovie& fMovie;
  int fRate;
  int fChannels;
  std::map<std::pair<std::string, int>, std::unique_ptr<Cursor>> fReaders;
};
