#pragma once
// What a sound file or a movie's sound stream from outside may claim about itself before
// anything is made from it. A damaged or hostile header can claim a rate of half a gigahertz,
// 65,535 channels or gigabytes of sound in a file of a few bytes; a reader or resampler built
// from such a claim spends seconds and gigabytes before it fails. Both readers of outside
// media (libsndfile for sound files read in place, FFmpeg for movies and converted sound)
// put every file through these checks where they first open it, first on the header's own
// words (WAVE and AIFF, whose libraries quietly repair a data size past the file's end) and
// then on what the library understood, so that one rule refuses the same files on both roads.
//
// Header-only: the two readers live in libraries that share nothing else.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/BigEndian.h"

// The sample rates the engine and its effects lay out for.
inline constexpr double kMediaLowestRate = 1000.0;
inline constexpr double kMediaHighestRate = 768000.0;
// The most channels a movie's sound may have and still be mixed down to the engine's stereo.
inline constexpr int64_t kMediaMostChannels = 64;
// Coded sound (compressed, or of a size that varies per frame) still needs some bytes per
// frame: even a lossless coder's block of silence spends a few bytes on thousands of frames.
inline constexpr int64_t kMediaMostCodedFramesPerByte = 16384;

// What a file says of one sound stream. Unknown values stay as initialised.
struct MediaSoundClaims {
  double sampleRate = 0.0;
  int64_t channels = 0;
  int64_t frames = -1;        // -1: not told
  int64_t bytesPerFrame = 0;  // 0: coded, of no fixed size per frame
};

inline std::string MediaClaimsNumber(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.0f", value);
  return text;
}

// Empty when the claims can be true of a file of `fileBytes` bytes; else the reason, in
// words a person reads in the log.
inline std::string MediaClaimsRefusal(const MediaSoundClaims& c, int64_t fileBytes) {
  if (!(c.sampleRate >= kMediaLowestRate && c.sampleRate <= kMediaHighestRate)) {
    return "its sample rate of " + MediaClaimsNumber(c.sampleRate) + " Hz is outside " +
           MediaClaimsNumber(kMediaLowestRate) + " to " + MediaClaimsNumber(kMediaHighestRate) + " Hz";
  }
  if (c.channels < 1 || c.channels > kMediaMostChannels) {
    return "its channel count of " + std::to_string(c.channels) + " is outside 1 to " +
           std::to_string(kMediaMostChannels);
  }
  if (c.frames < 0) return {};
  const int64_t bytes = fileBytes < 0 ? 0 : fileBytes;
  const bool fits = c.bytesPerFrame > 0
                        ? c.frames <= bytes / c.bytesPerFrame
                        : c.frames / kMediaMostCodedFramesPerByte <= bytes;
  if (fits) return {};
  return "it claims " + std::to_string(c.frames) + " sound frames, more than a file of " +
         std::to_string(bytes) + " bytes can hold";
}

namespace media_claims_detail {

inline uint32_t LoadLE32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint16_t LoadLE16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint64_t LoadLE64(const uint8_t* p) { return uint64_t(LoadLE32(p)) | (uint64_t(LoadLE32(p + 4)) << 32); }

// An 80-bit IEEE extended value (AIFF's sample rate) as a double; 0 for a zero or a value
// no rate can have.
inline double LoadExtended80(const uint8_t* p) {
  const int exponent = ((p[0] & 0x7F) << 8) | p[1];
  const uint64_t mantissa = LoadBE64(p + 2);
  if (mantissa == 0 || exponent == 0x7FFF) return 0.0;
  const double value = std::ldexp(double(mantissa), exponent - 16383 - 63);
  return (p[0] & 0x80) != 0 ? -value : value;
}

// Size fields that writers of streams leave for "not known yet": no claim at all.
inline bool UnknownSize(uint64_t size) { return size == 0 || size == 0xFFFFFFFFu; }

inline std::string DataRefusal(uint64_t declared, int64_t dataOffset, int64_t fileBytes) {
  if (UnknownSize(declared) || int64_t(declared) <= fileBytes - dataOffset) return {};
  return "its sound data claims " + std::to_string(declared) + " bytes, but the file ends " +
         std::to_string(fileBytes - dataOffset) + " bytes after the data starts";
}

inline bool WaveFormatIsPCM(uint16_t tag) { return tag == 1 || tag == 3 || tag == 0xFFFE; }

inline std::string WaveRefusal(const uint8_t* head, size_t n, int64_t fileBytes) {
  const bool big = head[3] == 'X';  // RIFX
  const bool rf64 = head[0] == 'R' && head[1] == 'F';
  auto load32 = [&](const uint8_t* p) { return big ? LoadBE32(p) : LoadLE32(p); };
  auto load16 = [&](const uint8_t* p) { return big ? LoadBE16(p) : LoadLE16(p); };
  MediaSoundClaims claims;
  bool haveFormat = false;
  uint16_t formatTag = 0;
  uint16_t blockAlign = 0;
  uint64_t ds64Data = 0;
  for (size_t at = 12; at + 8 <= n;) {
    const uint8_t* chunk = head + at;
    const uint64_t size = load32(chunk + 4);
    const uint8_t* body = chunk + 8;
    const size_t inHead = n - at - 8;
    if (std::memcmp(chunk, "ds64", 4) == 0 && inHead >= 16) {
      ds64Data = LoadLE64(body + 8);
    } else if (std::memcmp(chunk, "fmt ", 4) == 0 && inHead >= 16) {
      formatTag = load16(body);
      claims.channels = load16(body + 2);
      claims.sampleRate = load32(body + 4);
      blockAlign = load16(body + 12);
      haveFormat = true;
      const std::string refusal = MediaClaimsRefusal(claims, fileBytes);
      if (!refusal.empty()) return refusal;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      const uint64_t declared = rf64 && size == 0xFFFFFFFFu ? ds64Data : size;
      const int64_t offset = int64_t(at + 8);
      std::string refusal = DataRefusal(declared, offset, fileBytes);
      if (refusal.empty() && haveFormat && WaveFormatIsPCM(formatTag) && blockAlign > 0 && !UnknownSize(declared)) {
        claims.frames = int64_t(declared / blockAlign);
        claims.bytesPerFrame = blockAlign;
        refusal = MediaClaimsRefusal(claims, fileBytes);
      }
      return refusal;
    }
    at += 8 + size + (size & 1);
    if (size > uint64_t(fileBytes)) break;  // a chunk past the end: the library says the rest
  }
  return {};
}

inline std::string AiffRefusal(const uint8_t* head, size_t n, int64_t fileBytes) {
  const bool compressed = std::memcmp(head + 8, "AIFC", 4) == 0;
  for (size_t at = 12; at + 8 <= n;) {
    const uint8_t* chunk = head + at;
    const uint64_t size = LoadBE32(chunk + 4);
    const uint8_t* body = chunk + 8;
    const size_t inHead = n - at - 8;
    if (std::memcmp(chunk, "COMM", 4) == 0 && inHead >= 18) {
      MediaSoundClaims claims;
      claims.channels = LoadBE16(body);
      claims.frames = LoadBE32(body + 2);
      const uint32_t bits = LoadBE16(body + 6);
      claims.sampleRate = LoadExtended80(body + 8);
      const bool plain = !compressed || (inHead >= 22 && (std::memcmp(body + 18, "NONE", 4) == 0 ||
                                                          std::memcmp(body + 18, "twos", 4) == 0 ||
                                                          std::memcmp(body + 18, "sowt", 4) == 0));
      if (plain && bits >= 1 && bits <= 64) claims.bytesPerFrame = claims.channels * int64_t((bits + 7) / 8);
      const std::string refusal = MediaClaimsRefusal(claims, fileBytes);
      if (!refusal.empty()) return refusal;
    } else if (std::memcmp(chunk, "SSND", 4) == 0) {
      return DataRefusal(size, int64_t(at + 8), fileBytes);
    }
    at += 8 + size + (size & 1);
    if (size > uint64_t(fileBytes)) break;
  }
  return {};
}

}  // namespace media_claims_detail

// The claims a WAVE (RIFF, RIFX, RF64) or AIFF/AIFC header makes in its first bytes, put
// to the rule; empty for other files, which their library describes.
inline std::string MediaHeaderRefusal(const uint8_t* head, size_t headBytes, int64_t fileBytes) {
  using namespace media_claims_detail;
  if (headBytes < 12) return {};
  const bool riff = std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RIFX", 4) == 0 ||
                    std::memcmp(head, "RF64", 4) == 0;
  if (riff && std::memcmp(head + 8, "WAVE", 4) == 0) return WaveRefusal(head, headBytes, fileBytes);
  if (std::memcmp(head, "FORM", 4) == 0 &&
      (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0)) {
    return AiffRefusal(head, headBytes, fileBytes);
  }
  return {};
}

// The header rule on an open file (its first 64 KB), without moving its offset.
inline std::string MediaFileHeaderRefusal(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  std::vector<uint8_t> head(65536);
  const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
  if (got <= 0) return {};
  return MediaHeaderRefusal(head.data(), size_t(got), int64_t(st.st_size));
}

// One line on standard error, the application's log: which file was refused and why.
inline void LogMediaRefusal(const std::string& path, const std::string& reason) {
  std::fprintf(stderr, "Refused media file %s: %s\n", path.c_str(), reason.c_str());
}
