#include "Platform/AudioFile/AudioConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using Layout = AudioConverter::SampleLayout;

bool LayoutOf(const AudioStreamBasicDescription& d, Layout& layout) {
  if (d.formatID != kAudioStreamFormatLinearPCM || d.framesPerPacket != 1) return false;
  if (d.channelsPerFrame == 0 || d.bitsPerChannel % 8 != 0) return false;
  layout.bytes = d.bitsPerChannel / 8;
  layout.isFloat = (d.formatFlags & kAudioStreamFlagFloat) != 0;
  layout.isSigned = (d.formatFlags & kAudioStreamFlagSignedInteger) != 0;
  layout.bigEndian = (d.formatFlags & kAudioStreamFlagBigEndian) != 0;
  if (d.bytesPerFrame != layout.bytes * d.channelsPerFrame) return false;
  if (layout.isFloat) return layout.bytes == 4 || layout.bytes == 8;
  return layout.bytes >= 1 && layout.bytes <= 4;
}

// Reads `bytes` bytes as an unsigned integer in the given byte order.
inline uint64_t LoadBits(const uint8_t* p, uint32_t bytes, bool bigEndian) {
  uint64_t v = 0;
  for (uint32_t i = 0; i < bytes; ++i) {
    const uint32_t shift = bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
    v |= uint64_t(p[i]) << shift;
  }
  return v;
}

inline void StoreBits(uint8_t* p, uint64_t v, uint32_t bytes, bool bigEndian) {
  for (uint32_t i = 0; i < bytes; ++i) {
    const uint32_t shift = bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
    p[i] = uint8_t(v >> shift);
  }
}

inline double Decode(const uint8_t* p, const Layout& l) {
  const uint64_t bits = LoadBits(p, l.bytes, l.bigEndian);
  if (l.isFloat) {
    if (l.bytes == 4) {
      float f;
      const uint32_t b32 = uint32_t(bits);
      std::memcpy(&f, &b32, 4);
      return f;
    }
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  }
  const uint32_t width = 8 * l.bytes;
  const double scale = std::ldexp(1.0, int(width) - 1);
  if (!l.isSigned) return (double(bits) - scale) / scale;
  const int64_t value = int64_t(bits << (64 - width)) >> (64 - width);
  return double(value) / scale;
}

inline void Encode(double x, uint8_t* p, const Layout& l) {
  if (l.isFloat) {
    if (l.bytes == 4) {
      const float f = float(x);
      uint32_t b32;
      std::memcpy(&b32, &f, 4);
      StoreBits(p, b32, 4, l.bigEndian);
      return;
    }
    uint64_t b64;
    std::memcpy(&b64, &x, 8);
    StoreBits(p, b64, 8, l.bigEndian);
    return;
  }
  const uint32_t width = 8 * l.bytes;
  const double scale = std::ldexp(1.0, int(width) - 1);
  double scaled = std::nearbyint(x * scale);
  if (std::isnan(scaled)) scaled = 0.0;
  const int64_t value = int64_t(std::clamp(scaled, -scale, scale - 1.0));
  const uint64_t stored = l.isSigned ? uint64_t(value) : uint64_t(value + int64_t(scale));
  StoreBits(p, stored, l.bytes, l.bigEndian);
}

}  // namespace

AudioConverter::AudioConverter(const AudioStreamBasicDescription& source,
                               const AudioStreamBasicDescription& target, SampleLayout in,
                               SampleLayout out)
    : fSource(source), fTarget(target), fIn(in), fOut(out) {}

AudioFileStatus AudioConverter::Create(const AudioStreamBasicDescription& source,
                                       const AudioStreamBasicDescription& target,
                                       std::unique_ptr<AudioConverter>& converter) {
  converter.reset();
  SampleLayout in;
  SampleLayout out;
  if (!LayoutOf(source, in) || !LayoutOf(target, out)) return kAudioFileStatusUnsupportedDataFormat;
  if (source.channelsPerFrame != target.channelsPerFrame || source.sampleRate != target.sampleRate) {
    return kAudioFileStatusUnsupportedConversion;
  }
  converter.reset(new AudioConverter(source, target, in, out));
  return kAudioFileStatusOK;
}

AudioFileStatus AudioConverter::ConvertBuffer(uint32_t inputBytes, const void* input,
                                              uint32_t& outputBytes, void* output) const {
  if (input == nullptr || output == nullptr) return kAudioFileStatusBadParameter;
  const uint32_t frames =
      std::min(inputBytes / fSource.bytesPerFrame, outputBytes / fTarget.bytesPerFrame);
  const size_t samples = size_t(frames) * fSource.channelsPerFrame;
  const auto* src = static_cast<const uint8_t*>(input);
  auto* dst = static_cast<uint8_t*>(output);
  const bool nativeFloatOut = fOut.isFloat && fOut.bytes == 4 &&
                              fOut.bigEndian == (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__);
  if (nativeFloatOut) {
    // The common case of reading into the engine's buffers: write floats directly.
    for (size_t i = 0; i < samples; ++i) {
      const float f = float(Decode(src + i * fIn.bytes, fIn));
      std::memcpy(dst + i * 4, &f, 4);
    }
  } else {
    for (size_t i = 0; i < samples; ++i) {
      Encode(Decode(src + i * fIn.bytes, fIn), dst + i * fOut.bytes, fOut);
    }
  }
  outputBytes = frames * fTarget.bytesPerFrame;
  return kAudioFileStatusOK;
}
