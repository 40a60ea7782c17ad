#pragma once
// Decodes pictures of one video stream of a media file at given times. Keeps its
// place, so that stepping forward decodes on instead of seeking again.

#include "Platform/Movie/QTImage.h"
#include "Platform/Movie/QTTypes.h"

#include <memory>
#include <string>

class QTFrameDecoder {
public:
  ~QTFrameDecoder();
  QTFrameDecoder(const QTFrameDecoder&) = delete;
  QTFrameDecoder& operator=(const QTFrameDecoder&) = delete;

  // `streamOrdinal` counts the file's video streams from 1.
  static QTStatus Open(const std::string& path, int streamOrdinal, std::unique_ptr<QTFrameDecoder>& decoder);

  // The frame shown at value/scale seconds: the last one that starts at or before it (the
  // first frame for earlier times). A null picture when nothing can be decoded.
  QTImage PictureAt(int64_t value, int32_t scale);
  // The same frame as decoded, before any conversion: valid until the next call; null when
  // nothing can be decoded. Pictures are converted to RGBA only when asked for, so that a
  // caller taking the decoded frames pays no conversion.
  const struct AVFrame* FrameAt(int64_t value, int32_t scale);

  // The stream's picture size; 0 while unknown (a DV stream tells it with its first frame).
  int Width() const;
  int Height() const;

private:
  struct State;
  explicit QTFrameDecoder(std::unique_ptr<State> state);
  std::unique_ptr<State> fState;
};
