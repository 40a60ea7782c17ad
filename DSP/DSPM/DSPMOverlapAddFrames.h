#pragma once

#include "DSP/ZIKUrealFFTprocessor.h"

#include <cstdint>
#include <memory>

// The analysis and synthesis windows of the spectral modules: N values each, at angles
// accumulated in single precision. analysis = (0.505 − 0.475·cos φ)·scale and
// synthesis = (0.5 − 0.5·cos φ)/(0.505 − 0.475·cos φ)·scale, so their product is the
// periodic Hann window times scale².
struct DSPMWindow {
  std::unique_ptr<float[]> fValues;
  int32_t fCount = 0;
};

void DSPMMakeWindows(int32_t n, float scale, DSPMWindow& analysis, DSPMWindow& synthesis);

// One channel's pair of half-overlapping frames over one storage block of 2N floats. Every
// input sample is written, windowed, into both frames; every output sample is the
// overlap-add of the two, synthesis-windowed. A frame completes each N/2 samples, and the
// output lags the input by N samples.
struct DSPMOverlapAddFrames {
  DSPMOverlapAddFrames(const float* analysis, const float* synthesis, int32_t log2N);

  float* Current() { return fFrame[fCurrent]; }
  float* Other() { return fFrame[1 - fCurrent]; }

  // Frames that can be streamed before the current frame completes.
  int32_t Room() const { return fN - fInputPosition; }
  bool Complete() const { return fInputPosition >= fN; }

  // Streams count samples (count ≤ Room()), reading in and writing out with the given
  // stride; each output is taken before the same storage receives the new input, so in and
  // out may be the same buffer.
  void Stream(const float* in, float* out, int32_t stride, int32_t count);

  // After the completed frame went back to the time domain: the other frame becomes current.
  void NextFrame();
  void Clear();

  const float* fAnalysis;
  const float* fSynthesis;
  float* fFrame[2];
  std::unique_ptr<float[]> fStorage;
  int32_t fCurrent = 0;
  int32_t fInputPosition;
  int32_t fOutputPosition;
  int32_t fN;
  int32_t fLog2N;
  int32_t fHop;
  int32_t fQuarter;
};

// The transform, windows and the two channels' frame pairs that every spectral module
// carries. Built off the audio thread; streaming never allocates.
class DSPMSpectralFraming {
public:
  // The transform sizes the spectral modules take: 2^4 to 2^16 points.
  static constexpr int32_t kMinLog2N = 4;
  static constexpr int32_t kMaxLog2N = 16;
  static constexpr bool TakesLog2N(int32_t log2N) { return log2N >= kMinLog2N && log2N <= kMaxLog2N; }

  // scale multiplies both windows (1/√N for unit overlap-add gain).
  void Build(int32_t log2N, float windowScale);
  void Release();
  bool Built() const { return fTransform != nullptr; }
  void Clear();

  int32_t N() const { return fTransform->fN; }

  // Forward transform in place (half-complex layout) and the inverse sum back.
  void Forward(float* frame) const { fTransform->TimeToFrequency(frame); }
  void Inverse(float* frame) const { fTransform->FrequencyToTime(frame, frame); }

  // Streams n mono samples through the left pair; onFrame(float* frame) runs on every
  // completed frame, before it is returned to the time domain by the caller's callback.
  template <typename F>
  void StreamMono(const float* in, float* out, long n, F&& onFrame)
  {
    DSPMOverlapAddFrames& p = *fLeft;
    while (n > 0) {
      const int32_t count = static_cast<int32_t>(n < p.Room() ? n : p.Room());
      p.Stream(in, out, 1, count);
      in += count;
      out += count;
      n -= count;
      if (p.Complete()) {
        onFrame(p.Current());
        p.NextFrame();
      }
    }
  }

  // Streams n interleaved stereo frames; both channels' frames complete together and
  // onFrame(float* left, float* right) runs on each such pair.
  template <typename F>
  void StreamStereo(const float* in, float* out, long n, F&& onFrame)
  {
    DSPMOverlapAddFrames& l = *fLeft;
    DSPMOverlapAddFrames& r = *fRight;
    while (n > 0) {
      const int32_t count = static_cast<int32_t>(n < l.Room() ? n : l.Room());
      l.Stream(in, out, 2, count);
      r.Stream(in + 1, out + 1, 2, count);
      in += 2 * count;
      out += 2 * count;
      n -= count;
      if (l.Complete()) {
        onFrame(l.Current(), r.Current());
        l.NextFrame();
        r.NextFrame();
      }
    }
  }

  std::unique_ptr<ZIKUrealFFTprocessor> fTransform;
  DSPMWindow fAnalysis;
  DSPMWindow fSynthesis;
  std::unique_ptr<DSPMOverlapAddFrames> fLeft;
  std::unique_ptr<DSPMOverlapAddFrames> fRight;
};
