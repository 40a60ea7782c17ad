#pragma once
// Decodes DV frames into small RGBA pictures for a live preview (360×270 by default: a
// quarter of the PAL picture at square pixels). One decoder serves one stream; frames of
// either system may come.

#include <memory>

#include "Platform/Capture/DvFrame.h"
#include "Platform/Movie/QTImage.h"

class DvPreviewDecoder {
public:
  explicit DvPreviewDecoder(int width = 360, int height = 270);
  ~DvPreviewDecoder();
  DvPreviewDecoder(const DvPreviewDecoder&) = delete;
  DvPreviewDecoder& operator=(const DvPreviewDecoder&) = delete;

  // The picture of one whole DV frame; false (and `picture` untouched) when it does not decode.
  bool Decode(const uint8_t* frame, size_t size, QTImage& picture);

private:
  struct State;
  std::unique_ptr<State> fState;
  int fWidth;
  int fHeight;
};
