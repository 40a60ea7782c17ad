#pragma once
// Reads the sound of a media file as interleaved float frames at a requested rate and
// channel count (resampled and remixed as needed).

#include "Platform/Movie/QTTypes.h"

#include <memory>
#include <string>

class QTSoundReader {
public:
  ~QTSoundReader();
  QTSoundReader(const QTSoundReader&) = delete;
  QTSoundReader& operator=(const QTSoundReader&) = delete;

  // `streamIndex` counts the file's sound streams from 1 (the sound tracks of LoadMovie in order).
  static QTStatus Open(const std::string& path, int streamIndex, int rate, int channels,
                       std::unique_ptr<QTSoundReader>& reader);

  int Rate() const;
  int Channels() const;
  // The channel count of the stream as stored.
  int SourceChannels() const;
  // Frames of the stream at the output rate (an estimate from the file's duration).
  int64_t DurationFrames() const;
  // Moves to a frame at the output rate.
  QTStatus Seek(int64_t frame);
  // Fills up to `frames` frames; answers how many were read (fewer only at the end).
  int64_t Read(float* out, int64_t frames);

private:
  struct State;
  explicit QTSoundReader(std::unique_ptr<State> state);
  std::unique_ptr<State> fState;
};
