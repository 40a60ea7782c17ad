#pragma once
// Picture conversions with the scaler, range included. FFmpeg's full-range JPEG formats
// (YUVJ420P and its kin) are the plain YUV formats with the full range; the scaler takes
// the plain format and is told the range, as the deprecated formats would otherwise be
// guessed at (and reported on standard error for every picture).

extern "C" {
#include <libavutil/pixfmt.h>
}

struct SwsContext;

// The plain format of a full-range JPEG format; any other format as it is.
AVPixelFormat QTPlainPixelFormat(AVPixelFormat format);
// Whether pictures of `format` tagged with `range` hold full-range values.
bool QTIsFullRange(AVPixelFormat format, AVColorRange range);

// A scaler from (source size, format, range) to (destination size, format, range), reusing
// `cached` when it fits (sws_getCachedContext's rules; the old one is freed otherwise). The
// formats may be full-range JPEG ones. Null when no scaler converts between them.
SwsContext* QTGetScaler(SwsContext* cached, int srcWidth, int srcHeight, AVPixelFormat srcFormat,
                        AVColorRange srcRange, int dstWidth, int dstHeight, AVPixelFormat dstFormat,
                        AVColorRange dstRange, int flags);
