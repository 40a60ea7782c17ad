#include "OfflineProcessing/OfflineAudioChunkWriter.h"

#include <system_error>

OfflineAudioChunkWriter::OfflineAudioChunkWriter(MEChunkFileDocument* doc, const MEAudioChunk& chunk,
                                                 long channels)
    : fDoc(doc), fChunk(chunk), fChannels(channels), fPath(chunk.GetPathString()) {
  fChunk.SetStart(0);
  fChunk.SetDuration(0);
  std::error_code ignored;
  const bool existed = !fPath.empty() && std::filesystem::exists(fPath, ignored);
  fCreateErr = fFile.OpenSaveNewChunkFile(doc, fChunk, channels);
  // The file is ours once the open replaced it, or when the open failed after making it
  // (the header could not be written); a file that was there and could not be opened is not.
  fCreated = !fPath.empty() && (fCreateErr.IsOK() || !existed);
  if (!fCreateErr.IsOK()) DiscardOutput();
}

OfflineAudioChunkWriter::~OfflineAudioChunkWriter() = default;

VostErr OfflineAudioChunkWriter::WriteFrames(const float* src, VostTime start, VostTime n) {
  if (fFile.GetOpenMode() != MEMTGAAudioFile::kWritingChunk) return OfflineErr(kVostErrErrorWritingInFile);
  return fFile.WriteFloat32FramesFromFlatBuffer(src, start, n);
}

VostErr OfflineAudioChunkWriter::CloseAudioFile() {
  if (!fCreateErr.IsOK()) return fCreateErr;
  VostErr err = fFile.Close();
  if (!err.IsOK()) return err;
  MEMTGAAudioFile check;
  err = check.OpenReadChunk(fDoc, fChunk);
  if (!err.IsOK()) return err;
  fChunk.SetDuration(check.GetNbFrames());
  return check.Close();
}

void OfflineAudioChunkWriter::DiscardOutput() {
  fFile.Close();
  if (!fCreated) return;
  std::error_code ignored;
  std::filesystem::remove(fPath, ignored);
  fCreated = false;
}

std::filesystem::path OfflineAudioChunkWriter::GetScratchFolder() const {
  const std::filesystem::path folder = std::filesystem::path(fPath).parent_path();
  return folder.empty() ? OfflineAudioWriter::GetScratchFolder() : folder;
}
