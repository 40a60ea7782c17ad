#pragma once
// The output of one range of an audio clip: a new internal chunk file of the clip's
// document, with the clip's channel count, that the caller splices over the range once
// processing succeeded. Until then nothing refers to the file but the writer's chunk.
#include "OfflineProcessing/OfflineAudioChunkWriter.h"

class MEAudioClip;

class OfflineAudioClipWriter : public OfflineAudioChunkWriter {
 public:
  // For the range start .. start + length - 1 of the clip (the paired reader's range).
  // A document without a chunk file table or a project folder gives a writer whose
  // creation failed (kVostErrCannotOpenFileForWriting), and no new table entry.
  OfflineAudioClipWriter(MEAudioClip* clip, VostTime start, VostTime length);

  MEAudioClip* GetClip() const { return fClip; }
  VostTime GetRangeStart() const { return fStart; }

 private:
  static MEAudioChunk NewChunkOf(const MEAudioClip* clip);
  static long ChannelsOf(const MEAudioClip* clip);

  MEAudioClip* fClip;
  VostTime fStart;
};
