#pragma once
// Basic values of the movie layer: four-character codes, statuses, times and matrices.

#include <cstdint>
#include <string>

#include "Platform/FourCharCode.h"

using QTFourCC = uint32_t;

constexpr QTFourCC QTMakeFourCC(const char (&code)[5])
{
  return MakeFourCharCode(code);
}

std::string QTFourCCText(QTFourCC code);

// Movie time, media time and durations are 64-bit counts of time-scale units.
using QTTimeValue = int64_t;
using QTTimeScale = int32_t;

// Statuses answered by the movie layer; the engine turns non-zero ones into exceptions.
using QTStatus = int32_t;
constexpr QTStatus kQTNoErr = 0;
constexpr QTStatus kQTDiskFullErr = -34;
constexpr QTStatus kQTIOErr = -36;
constexpr QTStatus kQTFileNotFoundErr = -43;
constexpr QTStatus kQTParamErr = -50;
constexpr QTStatus kQTUserCanceledErr = -128;
constexpr QTStatus kQTInvalidMediaErr = -2008;
constexpr QTStatus kQTInvalidTrackErr = -2009;
constexpr QTStatus kQTProgressProcAborted = -2019;
constexpr QTStatus kQTInvalidDataRefErr = -2050;
constexpr QTStatus kQTBadMovieFileErr = -2048;
constexpr QTStatus kQTUnsupportedPathErr = -2051;
constexpr QTStatus kQTCantFindHandlerErr = -2003;
constexpr QTStatus kQTInvalidDurationErr = -2014;
constexpr QTStatus kQTEncoderErr = -8960;

constexpr QTFourCC kQTVideoMediaType = QTMakeFourCC("vide");
constexpr QTFourCC kQTSoundMediaType = QTMakeFourCC("soun");
constexpr QTFourCC kQTTextMediaType = QTMakeFourCC("text");
constexpr QTFourCC kQTSourceReference = QTMakeFourCC("ssrc");

// A track matrix: x' = a·x + c·y + tx, y' = b·x + d·y + ty (the file stores 16.16 fixed).
struct QTMatrix {
  double a = 1.0;
  double b = 0.0;
  double c = 0.0;
  double d = 1.0;
  double tx = 0.0;
  double ty = 0.0;
  bool operator==(const QTMatrix&) const = default;
};

// value · toScale / fromScale without intermediate overflow, rounded half away from zero.
int64_t QTRescale(int64_t value, int64_t toScale, int64_t fromScale);
