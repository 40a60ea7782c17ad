/*
 * Walks FFmpeg's demuxers and gathers each non-empty extension list as declared, without splitting
 * it at the commas.
 */
#include "Platform/Movie/QTImporterExtensions.h"

extern "C" {
#include <libavformat/avformat.h>
}

std::vector<std::string> QTImporterExtensionDeclarations() {
  std::vector<std::string> declarations;
  // av_demuxer_iterate keeps its place here; null starts from the first demuxer.
  void* opaque = nullptr;
  while (const AVInputFormat* format = av_demuxer_iterate(&opaque))
    if (format->extensions != nullptr && format->extensions[0] != '\0')
      declarations.emplace_back(format->extensions);
  return declarations;
}
