// Full-range JPEG pictures through the scaler: the plain formats with the range set, so that
// a Motion JPEG movie decodes and exports with its values as they are and FFmpeg says nothing
// about deprecated formats on standard error.

#include "Platform/Movie/QTScaler.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "Platform/Movie/QTFrameDecoder.h"
#include "Platform/Movie/QTMediaFile.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTMovieExporter.h"
#include "support/TestFolder.h"

namespace {

// FFmpeg's messages while it lives, as they would reach standard error.
class LogCapture {
public:
  LogCapture()
  {
    av_log_set_level(AV_LOG_WARNING);
    av_log_set_callback(&LogCapture::Receive);
    Lines().clear();
  }
  ~LogCapture()
  {
    av_log_set_callback(av_log_default_callback);
    av_log_set_level(AV_LOG_ERROR);
  }
  static std::vector<std::string> Deprecated()
  {
    const std::lock_guard<std::mutex> lock(Mutex());
    std::vector<std::string> found;
    for (const std::string& line : Lines())
      if (line.find("deprecated pixel format") != std::string::npos)
        found.push_back(line);
    return found;
  }

private:
  static void Receive(void* object, int level, const char* format, va_list args)
  {
    if (level > av_log_get_level())
      return;
    char line[1024];
    int prefix = 1;
    av_log_format_line(object, level, format, args, line, sizeof line, &prefix);
    const std::lock_guard<std::mutex> lock(Mutex());
    Lines().push_back(line);
  }
  static std::mutex& Mutex()
  {
    static std::mutex mutex;
    return mutex;
  }
  static std::vector<std::string>& Lines()
  {
    static std::vector<std::string> lines;
    return lines;
  }
};

// The grey of the middle pixel of the picture at `seconds`; -1 without one.
int GreyAt(const std::string& path, double seconds)
{
  std::unique_ptr<QTFrameDecoder> decoder;
  if (QTFrameDecoder::Open(path, 1, decoder) != kQTNoErr)
    return -1;
  const QTImage picture = decoder->PictureAt(int64_t(seconds * 1000), 1000);
  if (picture.IsNull())
    return -1;
  const QTPixel p = picture.At(picture.Width() / 2, picture.Height() / 2);
  return (p.r + p.g + p.b) / 3;
}

TEST(QTScalerTest, TheJpegFormatsAreThePlainOnesWithTheFullRange)
{
  const struct {
    AVPixelFormat jpeg, plain;
  } pairs[] = {{AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV420P},
               {AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUV422P},
               {AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUV444P},
               {AV_PIX_FMT_YUVJ440P, AV_PIX_FMT_YUV440P},
               {AV_PIX_FMT_YUVJ411P, AV_PIX_FMT_YUV411P}};
  for (const auto& pair : pairs) {
    EXPECT_EQ(QTPlainPixelFormat(pair.jpeg), pair.plain);
    EXPECT_TRUE(QTIsFullRange(pair.jpeg, AVCOL_RANGE_UNSPECIFIED));
    EXPECT_EQ(QTPlainPixelFormat(pair.plain), pair.plain);
    EXPECT_FALSE(QTIsFullRange(pair.plain, AVCOL_RANGE_MPEG));
    EXPECT_TRUE(QTIsFullRange(pair.plain, AVCOL_RANGE_JPEG));
  }
  EXPECT_EQ(QTPlainPixelFormat(AV_PIX_FMT_RGBA), AV_PIX_FMT_RGBA);
}

// A dark grey (16) is where the two ranges part: read as limited range it would be black.
TEST(QTScalerTest, AMotionJpegMovieDecodesAndExportsWithItsValuesAndNoDeprecationNoise)
{
  TestFolder folder("scaler");
  const std::string source = folder.File("grey.mov");
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i color=c=0x101010:size=64x48:rate=25 -frames:v 6 "
                         "-c:v mjpeg -pix_fmt yuvj420p -q:v 2 '" + source + "'").c_str()),
            0);
  LogCapture log;
  for (double seconds : {0.0, 0.1, 0.2})
    EXPECT_NEAR(GreyAt(source, seconds), 16, 3) << seconds;

  std::unique_ptr<QTMovie> movie;
  ASSERT_EQ(QTMediaFile::LoadMovie(source, movie), kQTNoErr);
  const struct {
    const char* name;
    int workingCodecType;
  } exports[] = {{"mjpa.mov", 2}, {"jpeg.mov", 8}, {"dv.mov", 10}};
  for (const auto& e : exports) {
    const std::string out = folder.File(e.name);
    ASSERT_EQ(QTMovieExporter::Export(*movie, out, e.workingCodecType), kQTNoErr) << e.name;
    EXPECT_NEAR(GreyAt(out, 0.1), 16, 4) << e.name;
  }
  EXPECT_EQ(LogCapture::Deprecated(), std::vector<std::string>{});
}

}  // namespace
