#pragma once

#include <string>
#include <utility>

#include "Platform/NewFile.h"
#include "Source/Vost/_ME/MEAudioChunk.h"
#include "Source/Vost/_ME/MEMTGAAudioFile.h"

// The chunk-file side of a document for tests: chunk files named by index in one folder,
// at one frame rate.
class TestChunkDocument : public MEChunkFileDocument {
 public:
  TestChunkDocument(std::string folder, unsigned long rate) : fFolder(std::move(folder)), fRate(rate) {}
  unsigned long GetAudioFrameRate() const override { return fRate; }
  std::string GetChunkFilePath(MEAudioChunkFileIndex index) const override {
    return MEMTGAAudioFile::GetChunkFilePath(fFolder, index);
  }
  int CreateChunkFile(MEAudioChunkFileIndex index) const override {
    return PlatformCreateNewFile(GetChunkFilePath(index));
  }

 private:
  std::string fFolder;
  unsigned long fRate;
};
