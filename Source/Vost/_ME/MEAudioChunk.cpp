#include "Source/Vost/_ME/MEAudioChunk.h"

#include <cstring>

std::string MEAudioChunk::GetPathString() const {
  if (fDoc == nullptr || fFileIndex < 0) return {};
  return fDoc->GetChunkFilePath(fFileIndex);
}

bool MEAudioChunk::GetPath(char* buffer, long size) const {
  if (buffer == nullptr || size <= 0) return false;
  buffer[0] = '\0';
  const std::string path = GetPathString();
  if (path.empty() || long(path.size()) >= size) return false;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return true;
}
