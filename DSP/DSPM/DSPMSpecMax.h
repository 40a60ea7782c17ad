#pragma once

#include "DSP/DSPM/DSPMOverlapAddFrames.h"

#include <atomic>
#include <cstdint>
#include <memory>

// Spectral distortion: the magnitude of every bin of each half-overlapped frame is driven
// by a gain curve tilted around a reference bin, soft-limited towards 2, scaled by a second
// tilted curve and mixed with the unprocessed spectrum. The windows are scaled so that the
// overlap-added output is half the input when every gain is 1.
class DSPMSpecMax {
public:
  DSPMSpecMax() = default;
  ~DSPMSpecMax() { Cleanup(); }
  DSPMSpecMax(const DSPMSpecMax&) = delete;
  DSPMSpecMax& operator=(const DSPMSpecMax&) = delete;

  void Cleanup();
  // Frames of 2^log2N samples (4 … 16); does nothing when both equal the stored values.
  void Init(float sampleRate, int log2N);
  bool IsReady() const { return fFraming.Built(); }
  void Reset();

  bool ParamsChanged() const;
  void CookGainData();
  void CookGainDataUnconditional();
  void ProcessEnvelope();

  // out is overwritten, N frames late. Before Init the output is silence.
  void ProcessStereo(const float* in, float* out, int nbFrames);
  void ProcessMono(const float* in, float* out, int nbFrames);

  int32_t FrameLength() const { return IsReady() ? fFraming.N() : 0; }
  const float* DriveCurve() const { return fDriveCurve.get(); }
  const float* PostCurve() const { return fPostCurve.get(); }
  int32_t BinCount() const { return fBinCount; }
  // Magnitudes before ProcessEnvelope, gains after it, one per bin.
  float* Envelope() { return fEnvelope.get(); }
  // Builds of the curves since Init, so that callers can see a rebuild was skipped.
  int32_t CurveBuilds() const { return fCurveBuilds; }

  std::atomic<int32_t> fEnable{1};
  // Share of the unprocessed spectrum in the output, 0 … 1.
  std::atomic<float> fDryProportion{0.0f};
  // dB per octave and dB.
  std::atomic<float> fDriveSlope{0.0f};
  std::atomic<float> fPostSlope{0.0f};
  std::atomic<float> fDriveGain{0.0f};
  std::atomic<float> fPostGain{0.0f};

private:
  void ProcessChannel(float* x);

  DSPMSpectralFraming fFraming;
  float fSampleRate = 0.0f;
  int32_t fLog2N = 0;
  std::unique_ptr<float[]> fDrySpectrum;
  std::unique_ptr<float[]> fDriveCurve;
  std::unique_ptr<float[]> fPostCurve;
  std::unique_ptr<float[]> fEnvelope;
  int32_t fBinCount = 0;
  float fCookedDriveSlope = 0.0f;
  float fCookedPostSlope = 0.0f;
  float fCookedDriveGain = 0.0f;
  float fCookedPostGain = 0.0f;
  int32_t fCurveBuilds = 0;
};
