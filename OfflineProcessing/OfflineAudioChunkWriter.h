#pragma once
// A writer into a new internal audio chunk file (32-bit float frames) of a document. The
// file is created with its header when the writer is made and stays open for writing
// until CloseAudioFile, which takes the frame count the file ended with into the chunk.
#include <string>

#include "OfflineProcessing/OfflineAudioWriter.h"
#include "Source/Vost/_ME/MEMTGAAudioFile.h"

class OfflineAudioChunkWriter : public OfflineAudioWriter {
 public:
  // Creates the file of `chunk` (a new entry of the document's chunk file table) for
  // `channels` channels at the document's frame rate. A failure is kept: see GetCreateErr.
  OfflineAudioChunkWriter(MEChunkFileDocument* doc, const MEAudioChunk& chunk, long channels);
  ~OfflineAudioChunkWriter() override;

  long GetNbChannels() const override { return fChannels; }
  // Refused with kVostErrErrorWritingInFile when the file is not open for writing.
  VostErr WriteFrames(const float* src, VostTime start, VostTime n) override;
  VostErr CloseAudioFile() override;
  VostErr GetCreateErr() const override { return fCreateErr; }
  void DiscardOutput() override;

  // The chunk: the file's index, start 0, and after CloseAudioFile the frames written.
  const MEAudioChunk& GetChunk() const { return fChunk; }
  const std::string& GetPath() const { return fPath; }

 protected:
  std::filesystem::path GetScratchFolder() const override;

 private:
  MEChunkFileDocument* fDoc;
  MEAudioChunk fChunk;
  long fChannels;
  std::string fPath;
  MEMTGAAudioFile fFile;
  VostErr fCreateErr;
  bool fCreated = false;
};
