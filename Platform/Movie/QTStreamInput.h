#pragma once
// One stream of a media file opened for decoding: the file, the stream's decoder, and a
// packet and a frame to decode with, all released together.

#include "Platform/Movie/QTTypes.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <string>

struct QTStreamInput {
  QTStreamInput() = default;
  QTStreamInput(const QTStreamInput&) = delete;
  QTStreamInput& operator=(const QTStreamInput&) = delete;
  ~QTStreamInput();

  // Opens the file and its `ordinal`-th stream (counting from 1) of the given type with a
  // single-threaded decoder. Answers the open error of the file, `missingStream` when the
  // file has no such stream, and kQTCantFindHandlerErr when no decoder takes it.
  QTStatus Open(const std::string& path, AVMediaType type, int ordinal, QTStatus missingStream);

  // Gives the decoder the next packet of the stream, or tells it once that the file has
  // ended; false when the end was already told.
  bool FeedDecoder();

  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  bool ended = false;
};
