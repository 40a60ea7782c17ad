/*
 * Gives callers one object for audio that lies either in an internal audio file or in an external
 * sound file. An open call picks the reader and records the choice in fInternal; reads, seeks and
 * size queries then go to fMTGA or fSFP by that flag. fOpenMode gates the transfers: reads need
 * kReading, writes need kWritingChunk and an internal file. The mode is set only after the chosen
 * reader has opened, and it returns to kClosed once that reader has closed without error.
 */
#include "Source/Vost/_ME/MECompoundAudioFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "Source/Vost/_ME/MEAudioChunkFileManager.h"

// The type is asked of the open descriptor, so it describes the very file that was opened.
// O_NONBLOCK matters for a FIFO with no writer, where a plain read-only open would wait. A
// directory can be opened this way too, and S_ISREG then turns it down.
bool MEIsRegularFile(const std::string& path) {
  if (path.empty()) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular;
}

MECompoundAudioFile::~MECompoundAudioFile() {
  if (fOpenMode != kClosed && fInternal) fMTGA.Close();
  if (fSFP.IsOpen()) fSFP.Close();
}

VostErr MECompoundAudioFile::OpenReadChunk(MEChunkFileDocument* doc, const MEAudioChunk& chunk) {
  MEChunkFileDocument* owner = doc != nullptr ? doc : chunk.GetDoc();
  const MEAudioChunkFileManager* manager = owner == nullptr ? nullptr : owner->GetAudioChunkFileManager();
  // The chunk file table is asked only when there is one: a chunk with neither a document nor a
  // manager counts as internal.
  const bool internal = manager == nullptr || manager->IsChunkFileMTGA(chunk);
  if (internal) {
    const VostErr err = fMTGA.OpenReadChunk(owner, chunk);
    if (!err.IsOK()) {
      // The reader is itself an MEAudioChunk; resetting that base part after a failed open keeps
      // it from naming a chunk that is not open.
      static_cast<MEAudioChunk&>(fMTGA) = MEAudioChunk();
      return err;
    }
  } else {
    const std::string path = chunk.GetSFPPath();
    if (!MEIsRegularFile(path)) return VostErr{kVostAudioFileCannotOpen};
    const VostErr err = fSFP.OpenRead(path.c_str());
    if (!err.IsOK()) return err;
  }
  // Recorded only after the reader has opened, so a failed open leaves the chunk, the flag and the
  // mode as they were.
  fOpenChunk = chunk;
  fInternal = internal;
  fOpenMode = kReading;
  return VostErr{kVostOK};
}

VostErr MECompoundAudioFile::OpenSaveNewChunkFile(MEChunkFileDocument* doc, const MEAudioChunk& chunk,
                                                  long channels) {
  MEChunkFileDocument* owner = doc != nullptr ? doc : chunk.GetDoc();
  const MEAudioChunkFileManager* manager = owner == nullptr ? nullptr : owner->GetAudioChunkFileManager();
  // Without a manager nothing marks the chunk as external, so the save goes on to the internal
  // writer.
  if (manager != nullptr && !manager->IsChunkFileMTGA(chunk)) return VostErr{kVostErrNYI};
  const VostErr err = fMTGA.OpenSaveNewChunkFile(owner, chunk, channels);
  if (!err.IsOK()) {
    static_cast<MEAudioChunk&>(fMTGA) = MEAudioChunk();
    return err;
  }
  fOpenChunk = chunk;
  fInternal = true;
  fOpenMode = kWritingChunk;
  return err;
}

VostErr MECompoundAudioFile::OpenReadMTGA(const char* path) {
  const VostErr err = fMTGA.OpenReadMTGA(path);
  if (!err.IsOK()) return err;
  fInternal = true;
  fOpenMode = kReading;
  return err;
}

long long MECompoundAudioFile::GetNbFrames() const {
  return fInternal ? fMTGA.GetNbFrames() : fSFP.GetNbFrames();
}

long MECompoundAudioFile::GetNbChannels() const {
  return static_cast<long>(fInternal ? fMTGA.GetNbChannels() : fSFP.GetNbChannels());
}

VostErr MECompoundAudioFile::Seek(long long frame) { return fInternal ? fMTGA.Seek(frame) : fSFP.Seek(frame); }

VostErr MECompoundAudioFile::ReadFloat32Frames(float* buffer, long long* ioFrames) {
  if (fOpenMode != kReading) return VostErr{kVostErrErrorReadingInFile};
  return fInternal ? fMTGA.ReadFloat32Frames(buffer, ioFrames) : fSFP.ReadFloat32Frames(buffer, ioFrames);
}

VostErr MECompoundAudioFile::ReadFloat32ContentToFlatBuffer(float* buffer, long long pos, long long frames) {
  if (frames <= 0) return VostErr{kVostOK};
  // The sample count is needed only for the zeroing below: 10 stereo frames make 20 floats, or 80
  // bytes. The floor of 1 covers a reader that reports no channels, so at least one float per
  // frame is cleared.
  const size_t samples = static_cast<size_t>(frames) * static_cast<size_t>(std::max(1L, GetNbChannels()));
  if (fOpenMode != kReading) {
    std::memset(buffer, 0, samples * sizeof(float));
    return VostErr{kVostErrErrorReadingInFile};
  }
  return fInternal ? fMTGA.ReadFloat32ContentToFlatBuffer(buffer, pos, frames)
                   : fSFP.ReadFloat32ContentToFlatBuffer(buffer, pos, frames);
}

VostErr MECompoundAudioFile::ReadFloat32ContentToRingBuffer(float* ring, long log2Frames, long long ringPos,
                                                            long long filePos, long long frames) {
  if (fOpenMode != kReading) return VostErr{kVostErrErrorReadingInFile};
  return fInternal ? fMTGA.ReadFloat32ContentToRingBuffer(ring, log2Frames, ringPos, filePos, frames)
                   : fSFP.ReadFloat32ContentToRingBuffer(ring, log2Frames, ringPos, filePos, frames);
}

VostErr MECompoundAudioFile::WriteFloat32Frames(const float* buffer, long long frames) {
  if (fOpenMode != kWritingChunk || !fInternal) return VostErr{kVostErrErrorWritingInFile};
  return fMTGA.WriteFloat32Frames(buffer, frames);
}

VostErr MECompoundAudioFile::WriteFloat32FramesFromFlatBuffer(const float* buffer, long long pos, long long frames) {
  if (fOpenMode != kWritingChunk || !fInternal) return VostErr{kVostErrErrorWritingInFile};
  return fMTGA.WriteFloat32FramesFromFlatBuffer(buffer, pos, frames);
}

VostErr MECompoundAudioFile::Close() {
  // Closing twice is harmless: the second call finds kClosed and reports success without touching
  // a reader.
  if (fOpenMode == kClosed) return VostErr{kVostOK};
  VostErr err;
  if (fInternal) {
    fInternal = false;
    err = fMTGA.Close();
  } else {
    err = fSFP.Close();
  }
  if (err.IsOK()) {
    fOpenMode = kClosed;
    // A closed reader holds no reference on the file it read.
    fOpenChunk = MEAudioChunk();
    static_cast<MEAudioChunk&>(fMTGA) = MEAudioChunk();
  }
  return err;
}
