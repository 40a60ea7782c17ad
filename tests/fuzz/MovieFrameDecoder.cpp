// The picture decoding of imported movies and stills on arbitrary bytes taken as a media
// file: the first byte picks the file's extension and the picture stream, the rest is the
// file. Opening it and asking for its pictures at several times (from the start, stepping on,
// far ahead, back again) must answer, never crash or hang; a picture it gives is the frame
// decoded there, converted whole.
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>

#include "Platform/Movie/QTFrameDecoder.h"
#include "tests/fuzz/FuzzScratch.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

namespace {

const std::string& DecoderFolder()
{
  static const FuzzScratchFolder folder("movie-frame-decoder-fuzz");
  return folder.path();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
  (void)quiet;
  if (size < 2)
    return 0;
  static const char* const kExtensions[] = {".mov", ".mp4", ".avi", ".dv", ".png", ".jpg", ".gif", ".bmp"};
  const std::string path = DecoderFolder() + "/input" + kExtensions[data[0] % std::size(kExtensions)];
  const int stream = 1 + (data[0] >> 7);
  if (!FuzzWriteFile(path, data + 1, size - 1))
    return 0;
  std::unique_ptr<QTFrameDecoder> decoder;
  if (QTFrameDecoder::Open(path, stream, decoder) == kQTNoErr) {
    if (!decoder)
      std::abort();
    // Times in 1/600 s: the start, a step on, far ahead, back to the middle, the same again.
    for (const int64_t at : {int64_t(0), int64_t(20), int64_t(6000), int64_t(300), int64_t(300), int64_t(-600)}) {
      const AVFrame* frame = decoder->FrameAt(at, 600);
      const int width = frame ? frame->width : 0, height = frame ? frame->height : 0;
      const QTImage picture = decoder->PictureAt(at, 600);
      if (!frame && !picture.IsNull())
        std::abort();
      if (!picture.IsNull() && (picture.Width() != width || picture.Height() != height || width <= 0 || height <= 0))
        std::abort();
    }
    decoder->Width();
    decoder->Height();
  }
  ::unlink(path.c_str());
  return 0;
}
