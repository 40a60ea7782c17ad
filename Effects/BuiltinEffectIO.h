#pragma once

#include <type_traits>

#include "Source/QUEX/VQUEXPlugin.h"

// The channel rule most built-in effects follow on their one bus: a mono input feeds the
// left and right inputs with the same sample; a stereo result is added to a stereo output
// channel by channel, or to a mono output as half of each channel.

struct BuiltinStereoFrame {
  float left;
  float right;
};

// For effects that write their own per-frame loop: reads and adds of one frame of bus 0 for
// a layout fixed at compile time. A mono input gives the same sample to both channels; on a
// mono output both channels' results land in the one sample, so a stereo result scaled by
// kWetScale arrives as the average of its channels.
template <bool kMonoIn, bool kMonoOut>
struct BuiltinFrameIO {
  static constexpr float kWetScale = kMonoOut ? 0.5f : 1.0f;
  static constexpr long kInChannels = kMonoIn ? 1 : 2;
  static constexpr long kOutChannels = kMonoOut ? 1 : 2;

  static float In(const float* in, long k, int channel) {
    return kMonoIn ? in[k] : in[2 * k + channel];
  }
  static void Add(float* out, long k, int channel, float value) {
    if constexpr (kMonoOut) {
      out[k] += value;
    } else {
      out[2 * k + channel] += value;
    }
  }
  // Adds a whole stereo result: channel by channel, or half of each into a mono output.
  static void AddFrame(float* out, long k, BuiltinStereoFrame result) {
    if constexpr (kMonoOut) {
      out[k] += 0.5f * result.left + 0.5f * result.right;
    } else {
      out[2 * k] += result.left;
      out[2 * k + 1] += result.right;
    }
  }
};

// Calls body(BuiltinFrameIO<monoIn, monoOut>{}) for bus 0's channel counts, so that a
// per-frame loop is compiled once per layout.
template <class Body>
inline void BuiltinWithFrameIO(const VQUEXPlugin& plugin, Body&& body) {
  const bool monoIn = plugin.fNbInChannels[0] == 1;
  const bool monoOut = plugin.fNbOutChannels[0] == 1;
  if (monoIn) {
    monoOut ? body(BuiltinFrameIO<true, true>{}) : body(BuiltinFrameIO<true, false>{});
  } else {
    monoOut ? body(BuiltinFrameIO<false, true>{}) : body(BuiltinFrameIO<false, false>{});
  }
}

// Runs perFrame(left, right) -> BuiltinStereoFrame over n frames of bus 0, adding each
// result into the output. Frames are visited in order, so perFrame may carry state.
// Nothing is read or written for n <= 0.
// The overload with `first` covers frames first .. first + n - 1 of the buffers, for
// effects that work through a call in sub-blocks.
template <class PerFrame>
inline void BuiltinAddStereoFrames(VQUEXPlugin& plugin, long first, long n, PerFrame&& perFrame) {
  if (n <= 0) {
    return;
  }
  BuiltinWithFrameIO(plugin, [&](auto io) {
    using IO = decltype(io);
    const float* in = plugin.fInBufferPtr[0] + first * IO::kInChannels;
    float* out = plugin.fOutBufferPtr[0] + first * IO::kOutChannels;
    for (long i = 0; i < n; ++i) {
      IO::AddFrame(out, i, perFrame(IO::In(in, i, 0), IO::In(in, i, 1)));
    }
  });
}

template <class PerFrame>
inline void BuiltinAddStereoFrames(VQUEXPlugin& plugin, long n, PerFrame&& perFrame) {
  BuiltinAddStereoFrames(plugin, 0, n, perFrame);
}

// Bus 0 read and written frame by frame, for effects that do not visit their frames in one
// pass (block look-ahead, work buffers). The same channel rule as above.
class BuiltinBus {
 public:
  explicit BuiltinBus(const VQUEXPlugin& plugin)
      : fIn(plugin.fInBufferPtr[0]),
        fOut(plugin.fOutBufferPtr[0]),
        fInChannels(plugin.fNbInChannels[0] == 1 ? 1 : 2),
        fOutChannels(plugin.fNbOutChannels[0] == 1 ? 1 : 2) {}

  float Left(long frame) const { return fIn[frame * fInChannels]; }
  float Right(long frame) const { return fIn[frame * fInChannels + fInChannels - 1]; }

  void Add(long frame, float left, float right) const {
    if (fOutChannels == 1) {
      fOut[frame] += 0.5f * left + 0.5f * right;
      return;
    }
    fOut[2 * frame] += left;
    fOut[2 * frame + 1] += right;
  }

  bool MonoIn() const { return fInChannels == 1; }
  bool MonoOut() const { return fOutChannels == 1; }

 private:
  const float* fIn;
  float* fOut;
  long fInChannels;
  long fOutChannels;
};
