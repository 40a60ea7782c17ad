#pragma once
// Decodes one sound track of a movie or sound file into interleaved 32-bit float frames at
// a requested rate, in steps of a fixed number of frames, and converts a whole track into a
// new internal audio file of a document.
//
// Files are opened through the movie layer, which takes local files only. The track index
// counts the file's tracks from 1 as the movie model lists them (pictures and sound in
// stream order). Tracks of more than two channels are mixed down to stereo: the engine
// plays mono and stereo only.

#include <cstdint>
#include <memory>

#include "Zz/ZzException.h"

class MEAudioClip;
class MIProgressBarDlgManager;
class QTSoundReader;
class TVostDoc;
class ZzString;

class MEQTSCAudioReader {
public:
  static constexpr unsigned long kConversionFramesPerRead = 65536;
  static constexpr long kMaxChannels = 2;

  // A requested rate of 0 keeps the track's own rate. *err receives kVostOK,
  // kVostQuickTimeError with the movie layer's status when the file does not open,
  // kVostQuickTimeErrorNoMedia when the index names no sound track, or
  // kVostErrCantStartSoundConverter when the track cannot be decoded.
  MEQTSCAudioReader(const ZzString& moviePath, int trackIndex, unsigned long rate, unsigned long framesPerRead,
                    VostErr* err);
  ~MEQTSCAudioReader();
  MEQTSCAudioReader(const MEQTSCAudioReader&) = delete;
  MEQTSCAudioReader& operator=(const MEQTSCAudioReader&) = delete;

  long GetNbChannels() const { return fChannels; }
  unsigned long GetOutputRate() const { return fOutputRate; }
  // The track's length in its own time scale; 0 for a track without samples, which
  // delivers nothing.
  long long GetDuration() const { return fMediaDuration; }

  // One step: up to frames-per-read frames into the buffer (which holds frames-per-read x
  // channels floats), their count, whether the track has ended, and the part of the track
  // read before the step (0 to 1).
  VostErr ReadFloatFrames(bool* done, float* buffer, long* frames, float* progress);

private:
  VostErr StartDecoder(const ZzString& moviePath, int ordinal, unsigned long outputRate);

  std::unique_ptr<QTSoundReader> fReader;
  long long fMediaDuration = 0;
  unsigned long fOutputRate = 0;
  long fChannels = 0;
  unsigned long fFramesPerRead = 0;
  int64_t fExpectedFrames = 0;
  int64_t fDelivered = 0;
};

// Writes a whole sound track as a new internal audio file at the destination: Float32
// samples at the rate, the track's channel count. An existing file at the destination is
// never touched. Failures, and a cancel in the progress reporter, are thrown (as
// ZzException pointers) and leave no destination file behind.
void ME_ConvertQTAudioTrackToMTGAFile(const ZzString& moviePath, int trackIndex, const ZzString& destination,
                                      unsigned long rate, MIProgressBarDlgManager* progress);

// A new audio clip, named as given, over a new internal chunk file of the document holding
// the track converted at the document's rate. The caller owns the clip. On any failure the
// chunk file and its table entry are gone again and the exception passes on.
MEAudioClip* ME_NewAudioClipFromQTAudioTrack(const ZzString& name, const ZzString& moviePath, int trackIndex,
                                            TVostDoc* doc, MIProgressBarDlgManager* progress);
