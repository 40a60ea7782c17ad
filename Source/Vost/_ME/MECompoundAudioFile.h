#pragma once
// Opens the file of a chunk with the right reader (internal audio file or external sound
// file, as the document's chunk file table says), remembers which chunk is open so that a
// reader of consecutive requests keeps it open, and forwards float-frame reads (and, for
// internal files, writes). One object belongs to one thread.
#include "Source/Vost/_ME/MEAudioChunk.h"
#include "Source/Vost/_ME/MEMTGAAudioFile.h"
#include "Source/Vost/_ME/MESFPAudioFile.h"
#include "Zz/ZzException.h"

class MECompoundAudioFile {
 public:
  enum OpenMode : long { kClosed = 0, kReading = 2, kWritingChunk = 4 };

  MECompoundAudioFile() = default;
  ~MECompoundAudioFile();
  MECompoundAudioFile(const MECompoundAudioFile&) = delete;
  MECompoundAudioFile& operator=(const MECompoundAudioFile&) = delete;

  // Only regular files are opened, without blocking on a FIFO or device node.
  VostErr OpenReadChunk(MEChunkFileDocument* doc, const MEAudioChunk& chunk);
  // External chunks are never written: kVostErrNYI.
  VostErr OpenSaveNewChunkFile(MEChunkFileDocument* doc, const MEAudioChunk& chunk, long channels);
  VostErr OpenReadMTGA(const char* path);

  long GetOpenMode() const { return fOpenMode; }
  const MEAudioChunk& GetOpenChunk() const { return fOpenChunk; }
  long long GetNbFrames() const;
  long GetNbChannels() const;

  VostErr Seek(long long frame);
  VostErr ReadFloat32Frames(float* buffer, long long* ioFrames);
  // Exactly `frames` frames, or an error with the frames that could not be read zeroed.
  VostErr ReadFloat32ContentToFlatBuffer(float* buffer, long long pos, long long frames);
  VostErr ReadFloat32ContentToRingBuffer(float* ring, long log2Frames, long long ringPos,
                                         long long filePos, long long frames);
  VostErr WriteFloat32Frames(const float* buffer, long long frames);
  VostErr WriteFloat32FramesFromFlatBuffer(const float* buffer, long long pos, long long frames);
  VostErr Close();

 private:
  bool fInternal = false;
  long fOpenMode = kClosed;
  MEAudioChunk fOpenChunk;
  MEMTGAAudioFile fMTGA;
  MESFPAudioFile fSFP;
};

// True when the path names a regular file; opens it without blocking to find out.
bool MEIsRegularFile(const std::string& path);
