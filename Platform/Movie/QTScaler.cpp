/*
 * Prepares swscale contexts in two steps: the formats are reduced to plain ones to find or make
 * the context, then each side's range is set on it. The range is judged from the caller's formats,
 * since a reduced one no longer shows it.
 */
#include "Platform/Movie/QTScaler.h"

extern "C" {
#include <libswscale/swscale.h>
}

AVPixelFormat QTPlainPixelFormat(AVPixelFormat format)
{
  switch (format) {
  case AV_PIX_FMT_YUVJ420P:
    return AV_PIX_FMT_YUV420P;
  case AV_PIX_FMT_YUVJ422P:
    return AV_PIX_FMT_YUV422P;
  case AV_PIX_FMT_YUVJ444P:
    return AV_PIX_FMT_YUV444P;
  case AV_PIX_FMT_YUVJ440P:
    return AV_PIX_FMT_YUV440P;
  case AV_PIX_FMT_YUVJ411P:
    return AV_PIX_FMT_YUV411P;
  default:
    return format;
  }
}

bool QTIsFullRange(AVPixelFormat format, AVColorRange range)
{
  // A format that the reduction changes is full range whatever its tag says; YUV420P needs the
  // JPEG tag.
  return range == AVCOL_RANGE_JPEG || QTPlainPixelFormat(format) != format;
}

SwsContext* QTGetScaler(SwsContext* cached, int srcWidth, int srcHeight, AVPixelFormat srcFormat,
                        AVColorRange srcRange, int dstWidth, int dstHeight, AVPixelFormat dstFormat,
                        AVColorRange dstRange, int flags)
{
  SwsContext* scaler =
      sws_getCachedContext(cached, srcWidth, srcHeight, QTPlainPixelFormat(srcFormat), dstWidth, dstHeight,
                           QTPlainPixelFormat(dstFormat), flags, nullptr, nullptr, nullptr);
  if (!scaler)
    return nullptr;
  // The scaler ignores the range of an RGB side itself.
  const int fullSource = QTIsFullRange(srcFormat, srcRange) ? 1 : 0;
  const int fullDestination = QTIsFullRange(dstFormat, dstRange) ? 1 : 0;
  int* inverse = nullptr;
  int* table = nullptr;
  int source = 0, destination = 0, brightness = 0, contrast = 0, saturation = 0;
  if (sws_getColorspaceDetails(scaler, &inverse, &source, &table, &destination, &brightness, &contrast,
                               &saturation) < 0)
    return scaler;
  // The cache lookup knows nothing of range, so a reused context may still carry an earlier
  // call's. The other details go back as they were read.
  if (source != fullSource || destination != fullDestination)
    sws_setColorspaceDetails(scaler, inverse, fullSource, table, fullDestination, brightness, contrast, saturation);
  return scaler;
}
