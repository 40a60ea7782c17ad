#pragma once

#include "DSP/DSPM/DSPMOverlapAddFrames.h"

#include <atomic>
#include <cstdint>
#include <memory>

// Frequency-dependent delay: every bin of each overlap-add frame is replaced by the same
// bin of an older frame, the age growing linearly from a low-frequency delay at bin 0 to a
// high-frequency delay at N/2, with a feedback path into the spectral delay line.
class DSPMDispersion {
public:
  DSPMDispersion() = default;
  ~DSPMDispersion() { Cleanup(); }
  DSPMDispersion(const DSPMDispersion&) = delete;
  DSPMDispersion& operator=(const DSPMDispersion&) = delete;

  // Frames of 2^fftOrder samples (4 … 16), spectral delay lines of 2^delayOrder floats (at
  // least one frame, at most 2^26). Does nothing when all three equal the stored values.
  void Init(float sampleRate, int fftOrder, int delayOrder);
  void Cleanup();
  bool IsReady() const { return fFraming.Built(); }

  void Reset();
  void CookGroupDelay();
  void ProcessSpectrum(float* spectrum, float* line);

  // n samples / n interleaved stereo frames; out is overwritten, N samples late before any
  // spectral delay. Before Init the output is silence.
  void ProcessMono(const float* in, float* out, int n);
  void ProcessStereo(const float* in, float* out, int n);

  int32_t FrameLength() const { return IsReady() ? fFraming.N() : 0; }
  const float* GroupDelays() const { return fGroupDelays.get(); }

  std::atomic<int32_t> fEnabled{1};
  // Delays in ms at the top bin (N/2) and at bin 0; feedback and mix as fractions.
  std::atomic<float> fHighFreqDelay{0.0f};
  std::atomic<float> fLowFreqDelay{0.0f};
  std::atomic<float> fFeedback{0.0f};
  std::atomic<float> fMix{1.0f};

private:
  void ProcessFrame(float* frame, float* line, bool enabled);

  DSPMSpectralFraming fFraming;
  float fSampleRate = 0.0f;
  int32_t fFFTOrder = 0;
  std::unique_ptr<float[]> fGroupDelays;
  int32_t fDelayMask = 0;
  int32_t fDelayOrder = 0;
  int32_t fWritePosition = 0;
  std::unique_ptr<float[]> fLeftLine;
  std::unique_ptr<float[]> fRightLine;
};
