#include "Platform/AudioFile/AudioConverter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

constexpr bool kHostBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

// GCC's default cost model at -O2 vectorises only loops that need no scalar remainder; the
// loops below (a sample count of any size) are worth it. Clang vectorises them as they are.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

// Fixed-width loads in either byte order, written so that the loops below vectorise.
template <typename T>
inline T LoadSwapped(const uint8_t* p, bool swap) {
  T v;
  std::memcpy(&v, p, sizeof v);
  if (!swap) return v;
  if constexpr (sizeof(T) == 2) return T(__builtin_bswap16(uint16_t(v)));
  if constexpr (sizeof(T) == 4) return T(__builtin_bswap32(uint32_t(v)));
  if constexpr (sizeof(T) == 8) return T(__builtin_bswap64(uint64_t(v)));
  return v;
}

template <typename Int, bool Swap>
void IntegersToFloats(const uint8_t* __restrict src, size_t samples, float* __restrict out) {
  // Scaling by a power of two is exact, so each value is what Decode gives, v / 2^(bits-1).
  constexpr float kScale = 1.0f / float(uint64_t(1) << (8 * sizeof(Int) - 1));
  for (size_t i = 0; i < samples; ++i) {
    out[i] = float(Int(LoadSwapped<std::make_unsigned_t<Int>>(src + i * sizeof(Int), Swap))) * kScale;
  }
}

#if defined(__SSE2__)
// Byte swaps of each 16-bit and each 32-bit lane, in SSE2 alone.
inline __m128i SwapBytesOf16(__m128i v) { return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)); }
inline __m128i SwapBytesOf32(__m128i v) {
  v = SwapBytesOf16(v);
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
}
#endif

// 16-bit integers eight at a time where the processor has SSE2 (every x86-64 one): the
// compiler leaves the byte-swapping loop scalar. The same values as IntegersToFloats.
template <bool Swap>
void Int16ToFloats(const uint8_t* __restrict src, size_t samples, float* __restrict out) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128 scale = _mm_set1_ps(1.0f / 32768.0f);
  for (; i + 8 <= samples; i += 8) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i));
    if (Swap) v = SwapBytesOf16(v);
    // Each value in the high half of a 32-bit lane, shifted down with its sign.
    const __m128i low = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
    const __m128i high = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
    _mm_storeu_ps(out + i, _mm_mul_ps(_mm_cvtepi32_ps(low), scale));
    _mm_storeu_ps(out + i + 4, _mm_mul_ps(_mm_cvtepi32_ps(high), scale));
  }
#endif
  IntegersToFloats<int16_t, Swap>(src + 2 * i, samples - i, out + i);
}

// 32-bit floats in either byte order, four at a time with SSE2.
template <bool Swap>
void CopyFloat32s(const uint8_t* __restrict src, size_t samples, uint8_t* __restrict dst) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= samples; i += 4) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
    if (Swap) v = SwapBytesOf32(v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), v);
  }
#endif
  for (; i < samples; ++i) {
    const uint32_t bits = LoadSwapped<uint32_t>(src + 4 * i, Swap);
    std::memcpy(dst + 4 * i, &bits, 4);
  }
}

template <bool BigEndian>
void Int24ToFloats(const uint8_t* __restrict src, size_t samples, float* __restrict out) {
  constexpr float kScale = 1.0f / float(1 << 23);
  for (size_t i = 0; i < samples; ++i) {
    const uint8_t* p = src + 3 * i;
    const uint32_t bits = BigEndian ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8)
                                    : (uint32_t(p[2]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[0]) << 8);
    out[i] = float(int32_t(bits) >> 8) * kScale;
  }
}

// The common layouts decoded into native floats in one tight loop each; false for a layout
// left to the general path. Every value equals the general path's.
bool FastToNativeFloats(const uint8_t* __restrict src, const Layout& in, size_t samples, float* __restrict out) {
  const bool swap = in.bigEndian != kHostBigEndian;
  if (in.isFloat) {
    if (in.bytes == 4) {
      auto* bytes = reinterpret_cast<uint8_t*>(out);
      swap ? CopyFloat32s<true>(src, samples, bytes) : CopyFloat32s<false>(src, samples, bytes);
    } else {
      for (size_t i = 0; i < samples; ++i) {
        out[i] = float(std::bit_cast<double>(LoadSwapped<uint64_t>(src + 8 * i, swap)));
      }
    }
    return true;
  }
  if (in.bytes == 1) {
    if (in.isSigned) {
      for (size_t i = 0; i < samples; ++i) out[i] = float(int8_t(src[i])) * (1.0f / 128.0f);
    } else {
      for (size_t i = 0; i < samples; ++i) out[i] = float(int(src[i]) - 128) * (1.0f / 128.0f);
    }
    return true;
  }
  if (!in.isSigned) return false;
  switch (in.bytes) {
    case 2:
      swap ? Int16ToFloats<true>(src, samples, out) : Int16ToFloats<false>(src, samples, out);
      return true;
    case 3:
      in.bigEndian ? Int24ToFloats<true>(src, samples, out) : Int24ToFloats<false>(src, samples, out);
      return true;
    case 4:
      swap ? IntegersToFloats<int32_t, true>(src, samples, out) : IntegersToFloats<int32_t, false>(src, samples, out);
      return true;
    default:
      return false;
  }
}

// Whether every sample of a layout is a float exactly (its value as Decode gives it): 32-bit
// floats and integers of up to 24 bits.
bool FloatExact(const Layout& l) { return l.isFloat ? l.bytes == 4 : l.bytes <= 3; }

// Clamped to the integer bounds first (rounding keeps a value within them where it was, so
// the result is the same), then rounded to nearest, ties to even, by adding and taking away
// 1.5 x 2^23: exact below 2^22, and a loop of plain arithmetic that vectorises.
template <bool Swap>
void FloatsToInt16(const float* __restrict in, size_t samples, uint8_t* __restrict dst) {
  constexpr float kRound = 12582912.0f;
  size_t i = 0;
#if defined(__SSE2__)
  // Eight at a time: NaN made 0, clamped, then rounded to nearest, ties to even, by the
  // conversion (the processor's default rounding, as the additions below use).
  const __m128 scale = _mm_set1_ps(32768.0f);
  const __m128 lowest = _mm_set1_ps(-32768.0f);
  const __m128 highest = _mm_set1_ps(32767.0f);
  const auto convert = [&](const float* at) {
    __m128 x = _mm_mul_ps(_mm_loadu_ps(at), scale);
    x = _mm_and_ps(x, _mm_cmpord_ps(x, x));
    return _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(x, lowest), highest));
  };
  for (; i + 8 <= samples; i += 8) {
    __m128i v = _mm_packs_epi32(convert(in + i), convert(in + i + 4));
    if (Swap) v = SwapBytesOf16(v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), v);
  }
#endif
  for (; i < samples; ++i) {
    float scaled = in[i] * 32768.0f;
    scaled = scaled == scaled ? scaled : 0.0f;
    scaled = std::min(std::max(scaled, -32768.0f), 32767.0f);
    scaled = (scaled + kRound) - kRound;
    uint16_t bits = uint16_t(int16_t(scaled));
    if (Swap) bits = __builtin_bswap16(bits);
    std::memcpy(dst + 2 * i, &bits, 2);
  }
}

// Native floats into a layout whose samples are floats exactly (FloatExact): each value
// equals what Encode gives for the same value as a double. False for other layouts.
bool FastFromNativeFloats(const float* __restrict in, size_t samples, const Layout& out, uint8_t* __restrict dst) {
  const bool swap = out.bigEndian != kHostBigEndian;
  if (!FloatExact(out)) return false;
  if (out.isFloat) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(in);
    swap ? CopyFloat32s<true>(bytes, samples, dst) : CopyFloat32s<false>(bytes, samples, dst);
    return true;
  }
  if (out.bytes == 2 && out.isSigned) {
    swap ? FloatsToInt16<true>(in, samples, dst) : FloatsToInt16<false>(in, samples, dst);
    return true;
  }
  // 8 and 24-bit integers, and unsigned 16-bit ones: scaling by a power of two is exact.
  const float scale = float(1 << (8 * out.bytes - 1));
  for (size_t i = 0; i < samples; ++i) {
    float scaled = std::nearbyint(in[i] * scale);
    scaled = scaled != scaled ? 0.0f : std::clamp(scaled, -scale, scale - 1.0f);
    const int32_t value = int32_t(scaled);
    StoreBits(dst + i * out.bytes, uint64_t(out.isSigned ? value : value + int32_t(scale)), out.bytes, out.bigEndian);
  }
  return true;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

// Converts `samples` samples of one layout into another, through floats a block at a time
// where both layouts hold floats exactly, else sample by sample through doubles. The two
// buffers do not overlap.
void ConvertSamples(const uint8_t* src, const Layout& in, size_t samples, uint8_t* dst, const Layout& out) {
  if (FloatExact(in) && FloatExact(out)) {
    constexpr size_t kBlock = 1024;
    float floats[kBlock];
    for (size_t done = 0; done < samples; done += kBlock) {
      const size_t n = std::min(kBlock, samples - done);
      if (!FastToNativeFloats(src + done * in.bytes, in, n, floats)) break;
      FastFromNativeFloats(floats, n, out, dst + done * out.bytes);
      if (done + n == samples) return;
    }
  }
  for (size_t i = 0; i < samples; ++i) Encode(Decode(src + i * in.bytes, in), dst + i * out.bytes, out);
}

}  // namespace

AudioConverter::AudioConverter(const AudioStreamBasicDescription& source,
                               const AudioStreamBasicDescription& target, SampleLayout in,
                               SampleLayout out)
    : fSource(source), fTarget(target), fIn(in), fOut(out), fFrame(source.channelsPerFrame) {
  BuildKernel();
}

AudioFileStatus AudioConverter::Create(const AudioStreamBasicDescription& source,
                                       const AudioStreamBasicDescription& target,
                                       std::unique_ptr<AudioConverter>& converter) {
  converter.reset();
  SampleLayout in;
  SampleLayout out;
  if (!LayoutOf(source, in) || !LayoutOf(target, out)) return kAudioFileStatusUnsupportedDataFormat;
  if (source.channelsPerFrame != target.channelsPerFrame || !(source.sampleRate > 0.0) ||
      !(target.sampleRate > 0.0)) {
    return kAudioFileStatusUnsupportedConversion;
  }
  converter.reset(new AudioConverter(source, target, in, out));
  return kAudioFileStatusOK;
}

AudioFileStatus AudioConverter::ConvertBuffer(uint32_t inputBytes, const void* input,
                                              uint32_t& outputBytes, void* output) const {
  if (input == nullptr || output == nullptr) return kAudioFileStatusBadParameter;
  if (fSource.sampleRate != fTarget.sampleRate) return kAudioFileStatusUnsupportedConversion;
  const uint32_t frames =
      std::min(inputBytes / fSource.bytesPerFrame, outputBytes / fTarget.bytesPerFrame);
  const size_t samples = size_t(frames) * fSource.channelsPerFrame;
  const auto* src = static_cast<const uint8_t*>(input);
  auto* dst = static_cast<uint8_t*>(output);
  const bool nativeFloatOut = fOut.isFloat && fOut.bytes == 4 && fOut.bigEndian == kHostBigEndian;
  const auto inAt = reinterpret_cast<uintptr_t>(input);
  const auto outAt = reinterpret_cast<uintptr_t>(output);
  // The loops take the buffers as apart, as they are when a file is read into the engine's.
  const bool apart = outAt + samples * 4 <= inAt || inAt + samples * fIn.bytes <= outAt;
  const bool fast = nativeFloatOut && apart && outAt % alignof(float) == 0;
  if (fast && FastToNativeFloats(src, fIn, samples, static_cast<float*>(output))) {
    // Done: the common case of reading into the engine's buffers.
  } else if (nativeFloatOut) {
    for (size_t i = 0; i < samples; ++i) {
      const float f = float(Decode(src + i * fIn.bytes, fIn));
      std::memcpy(dst + i * 4, &f, 4);
    }
  } else if (apart) {
    ConvertSamples(src, fIn, samples, dst, fOut);
  } else {
    for (size_t i = 0; i < samples; ++i) {
      Encode(Decode(src + i * fIn.bytes, fIn), dst + i * fOut.bytes, fOut);
    }
  }
  outputBytes = frames * fTarget.bytesPerFrame;
  return kAudioFileStatusOK;
}

namespace {

constexpr int kKernelStepsPerUnit = 256;

double Blackman(double z) {  // z in [0, 1]: the right half of the window
  return 0.42 + 0.5 * std::cos(M_PI * z) + 0.08 * std::cos(2.0 * M_PI * z);
}

}  // namespace

AudioFileStatus AudioConverter::SetQuality(uint32_t quality) {
  if (quality > kMaxQuality) return kAudioFileStatusBadParameter;
  fQuality = quality;
  BuildKernel();
  Reset();
  return kAudioFileStatusOK;
}

// The kernel is tabulated over zero-crossings of the sinc, so one table serves any ratio:
// a lower cutoff only stretches it over more source frames.
void AudioConverter::BuildKernel() {
  const int zeroCrossings = 8 + int(fQuality) * 24 / int(kMaxQuality);
  const double ratio = fTarget.sampleRate / fSource.sampleRate;
  fCutoff = ratio < 1.0 ? ratio * 0.97 : 1.0;
  fHalfWidth = int(std::ceil(zeroCrossings / fCutoff));
  fKernel.assign(size_t(zeroCrossings) * kKernelStepsPerUnit + 2, 0.0);
  for (size_t i = 0; i + 1 < fKernel.size(); ++i) {
    const double u = double(i) / kKernelStepsPerUnit;
    const double sinc = i == 0 ? 1.0 : std::sin(M_PI * u) / (M_PI * u);
    const bool onZeroCrossing = i % kKernelStepsPerUnit == 0 && i != 0;
    fKernel[i] = onZeroCrossing ? 0.0 : sinc * Blackman(u / zeroCrossings);
  }
  BuildPhaseTable();
}

// Between common rates a target frame falls on one of few positions between two source
// frames (147 from 48 kHz to 44.1 kHz): their weights are computed once instead of per
// frame. The weights are those Kernel gives at the same distances.
void AudioConverter::BuildPhaseTable() {
  constexpr int64_t kMostPhases = 4096;
  fStepNum = 0;
  fStepDen = 0;
  fPhases.clear();
  const double source = fSource.sampleRate;
  const double target = fTarget.sampleRate;
  if (source == target || source != std::floor(source) || target != std::floor(target) || source > 1e9 ||
      target > 1e9) {
    return;
  }
  const int64_t divisor = std::gcd(int64_t(source), int64_t(target));
  const int64_t den = int64_t(target) / divisor;
  if (den > kMostPhases) return;
  fStepNum = int64_t(source) / divisor;
  fStepDen = den;
  const size_t taps = size_t(2 * fHalfWidth);
  fPhases.resize(size_t(den) * taps);
  for (int64_t phase = 0; phase < den; ++phase) {
    const double fraction = double(phase) / double(den);
    for (size_t j = 0; j < taps; ++j) {
      fPhases[size_t(phase) * taps + j] = Kernel(fraction + double(fHalfWidth - 1) - double(j));
    }
  }
}

const double* AudioConverter::PhaseWeights(int64_t n, int64_t& center) const {
  if (fStepDen == 0) return nullptr;
  const int64_t position = n * fStepNum;
  center = position / fStepDen;
  return fPhases.data() + size_t(position % fStepDen) * size_t(2 * fHalfWidth);
}

double AudioConverter::Kernel(double distance) const {
  const double position = std::fabs(distance) * fCutoff * kKernelStepsPerUnit;
  const size_t index = size_t(position);
  if (index + 1 >= fKernel.size()) return 0.0;
  const double frac = position - double(index);
  return fCutoff * (fKernel[index] + frac * (fKernel[index + 1] - fKernel[index]));
}

void AudioConverter::Reset() {
  fPending.clear();
  fPendingBase = 0;
  fSourceFrames = 0;
  fSourceEnded = false;
  fOutputFrames = 0;
}

AudioFileStatus AudioConverter::PullSource(AudioConverterInputProc proc, void* userData,
                                           int64_t wantedFrames) {
  // Asked in one go, so that a procedure that renders what it is asked for renders in
  // large blocks; capped so that the byte count cannot overflow.
  const int64_t most = std::min<int64_t>(int64_t(1) << 20, UINT32_MAX / fSource.bytesPerFrame);
  const int64_t askFrames = std::clamp<int64_t>(wantedFrames, 1, most);
  uint32_t bytes = uint32_t(askFrames) * fSource.bytesPerFrame;
  void* data = nullptr;
  const AudioFileStatus status = proc(this, &bytes, &data, userData);
  if (status != kAudioFileStatusOK) return status;
  const uint32_t frames = data != nullptr ? bytes / fSource.bytesPerFrame : 0;
  if (frames == 0) {
    fSourceEnded = true;
    return kAudioFileStatusOK;
  }
  const size_t samples = size_t(frames) * fSource.channelsPerFrame;
  const auto* src = static_cast<const uint8_t*>(data);
  const size_t old = fPending.size();
  fPending.resize(old + samples);
  for (size_t i = 0; i < samples; ++i) fPending[old + i] = Decode(src + i * fIn.bytes, fIn);
  fSourceFrames += frames;
  return kAudioFileStatusOK;
}

bool AudioConverter::SourceFrameAt(int64_t frame, uint32_t channel, double& value) const {
  const int64_t pendingFrames = int64_t(fPending.size() / fSource.channelsPerFrame);
  if (frame < fPendingBase || frame >= fPendingBase + pendingFrames) return false;
  value = fPending[size_t(frame - fPendingBase) * fSource.channelsPerFrame + channel];
  return true;
}

// Target frame n sits at source time n x (source rate / target rate). Source frames before
// the start or after the end count as silence.
bool AudioConverter::ComputeFrame(double* frame) {
  const uint32_t channels = fSource.channelsPerFrame;
  const double time = double(fOutputFrames) * fSource.sampleRate / fTarget.sampleRate;
  if (fSourceEnded && time >= double(fSourceFrames)) return false;
  const int64_t center = int64_t(std::floor(time));
  for (uint32_t c = 0; c < channels; ++c) frame[c] = 0.0;
  int64_t phaseCenter = 0;
  const double* weights = PhaseWeights(fOutputFrames, phaseCenter);
  if (weights != nullptr) {
    const int64_t first = phaseCenter - fHalfWidth + 1;
    const int64_t taps = 2 * fHalfWidth;
    const int64_t pendingFrames = int64_t(fPending.size() / channels);
    if (first >= fPendingBase && first + taps <= fPendingBase + pendingFrames) {
      // The whole window is at hand: no bounds to check per tap.
      const double* src = fPending.data() + size_t(first - fPendingBase) * channels;
      for (uint32_t c = 0; c < channels; ++c) {
        double sum = 0.0;
        for (int64_t j = 0; j < taps; ++j) sum += weights[j] * src[size_t(j) * channels + c];
        frame[c] = sum;
      }
      return true;
    }
    for (int64_t j = 0; j < taps; ++j) {
      for (uint32_t c = 0; c < channels; ++c) {
        double value = 0.0;
        if (SourceFrameAt(first + j, c, value)) frame[c] += weights[j] * value;
      }
    }
    return true;
  }
  for (int64_t k = center - fHalfWidth + 1; k <= center + fHalfWidth; ++k) {
    const double weight = Kernel(time - double(k));
    if (weight == 0.0) continue;
    for (uint32_t c = 0; c < channels; ++c) {
      double value = 0.0;
      if (SourceFrameAt(k, c, value)) frame[c] += weight * value;
    }
  }
  return true;
}

// At one rate the frames the procedure hands over are converted a block at a time, straight
// into the output; frames it handed beyond what was asked wait, decoded, in the pending store
// (source frames fPendingBase up to fSourceFrames) for the next call.
AudioFileStatus AudioConverter::FillSameRate(AudioConverterInputProc proc, void* userData, uint32_t& ioOutputBytes,
                                             void* output) {
  const uint32_t wanted = ioOutputBytes / fTarget.bytesPerFrame;
  ioOutputBytes = 0;
  const uint32_t channels = fSource.channelsPerFrame;
  auto* dst = static_cast<uint8_t*>(output);
  uint32_t produced = 0;
  while (produced < wanted) {
    if (fOutputFrames < fSourceFrames) {
      const int64_t n = std::min<int64_t>(fSourceFrames - fOutputFrames, wanted - produced);
      const double* waiting = fPending.data() + size_t(fOutputFrames - fPendingBase) * channels;
      for (size_t i = 0; i < size_t(n) * channels; ++i) {
        Encode(waiting[i], dst + (size_t(produced) * channels + i) * fOut.bytes, fOut);
      }
      produced += uint32_t(n);
      fOutputFrames += n;
      if (fOutputFrames == fSourceFrames) {
        fPending.clear();
        fPendingBase = fSourceFrames;
      }
      continue;
    }
    if (fSourceEnded) break;
    const int64_t most = std::min<int64_t>(int64_t(1) << 20, UINT32_MAX / fSource.bytesPerFrame);
    uint32_t bytes = uint32_t(std::min<int64_t>(wanted - produced, most)) * fSource.bytesPerFrame;
    void* data = nullptr;
    const AudioFileStatus status = proc(this, &bytes, &data, userData);
    if (status != kAudioFileStatusOK) {
      ioOutputBytes = produced * fTarget.bytesPerFrame;
      return status;
    }
    const uint32_t frames = data != nullptr ? bytes / fSource.bytesPerFrame : 0;
    if (frames == 0) {
      fSourceEnded = true;
      break;
    }
    const auto* src = static_cast<const uint8_t*>(data);
    const uint32_t take = std::min(frames, wanted - produced);
    ConvertSamples(src, fIn, size_t(take) * channels, dst + size_t(produced) * fTarget.bytesPerFrame, fOut);
    produced += take;
    fOutputFrames += take;
    fSourceFrames += frames;
    fPendingBase = fOutputFrames;
    const size_t rest = size_t(frames - take) * channels;
    fPending.resize(rest);
    const uint8_t* restAt = src + size_t(take) * fSource.bytesPerFrame;
    for (size_t i = 0; i < rest; ++i) fPending[i] = Decode(restAt + i * fIn.bytes, fIn);
  }
  ioOutputBytes = produced * fTarget.bytesPerFrame;
  return kAudioFileStatusOK;
}

AudioFileStatus AudioConverter::FillBuffer(AudioConverterInputProc proc, void* userData,
                                           uint32_t& ioOutputBytes, void* output) {
  if (proc == nullptr || output == nullptr) return kAudioFileStatusBadParameter;
  if (fSource.sampleRate == fTarget.sampleRate) return FillSameRate(proc, userData, ioOutputBytes, output);
  const uint32_t wanted = ioOutputBytes / fTarget.bytesPerFrame;
  ioOutputBytes = 0;
  const uint32_t channels = fSource.channelsPerFrame;
  double* frame = fFrame.data();
  auto* dst = static_cast<uint8_t*>(output);
  uint32_t produced = 0;
  const double step = fSource.sampleRate / fTarget.sampleRate;
  const int64_t reach = fHalfWidth + 1;  // source frames past a frame's time
  while (produced < wanted) {
    const double time = double(fOutputFrames) * step;
    const int64_t needed = int64_t(std::floor(time)) + reach;
    while (!fSourceEnded && fSourceFrames < needed) {
      const double lastTime = double(fOutputFrames + (wanted - produced) - 1) * step;
      const int64_t neededForAll = int64_t(std::floor(lastTime)) + reach;
      const AudioFileStatus status = PullSource(proc, userData, neededForAll - fSourceFrames);
      if (status != kAudioFileStatusOK) {
        ioOutputBytes = produced * fTarget.bytesPerFrame;
        return status;
      }
    }
    if (!ComputeFrame(frame)) break;
    for (uint32_t c = 0; c < channels; ++c) {
      Encode(frame[c], dst + (size_t(produced) * channels + c) * fOut.bytes, fOut);
    }
    ++produced;
    ++fOutputFrames;
    // Source frames no later frame can reach are dropped, keeping the pending store small.
    const int64_t keepFrom = int64_t(std::floor(time)) - fHalfWidth - 1;
    if (keepFrom - fPendingBase > 65536) {
      const size_t drop = size_t(keepFrom - fPendingBase);
      fPending.erase(fPending.begin(), fPending.begin() + ptrdiff_t(drop * channels));
      fPendingBase += int64_t(drop);
    }
  }
  ioOutputBytes = produced * fTarget.bytesPerFrame;
  return kAudioFileStatusOK;
}
