#pragma once

#include "DSP/DSPM/DSPMOverlapAddFrames.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

// Spectral noise reduction of interleaved stereo. Frames of N samples at 50 % overlap are
// compared bin by bin with a noise power spectrum made from one of eleven fixed shapes
// lifted to a threshold with low, mid and high adjustments; bins near or below the noise are
// attenuated, and each bin's gain is smoothed with its own attack and decay times.
//
// ProcessStereo gathers 512-frame blocks so that callers may pass any block size up to 512;
// the output lags the input by 512 + N frames whether reduction is on or off.
class DSPMNoiseReduction {
public:
  static constexpr int kProcessBufferIs512Frames = 512;
  static constexpr int kSignatureCount = 11;

  DSPMNoiseReduction();
  ~DSPMNoiseReduction();
  DSPMNoiseReduction(const DSPMNoiseReduction&) = delete;
  DSPMNoiseReduction& operator=(const DSPMNoiseReduction&) = delete;

  // Builds everything for a rate and a frame length N = 2^log2N; a call with the stored
  // values does nothing. Frame lengths outside 2^4 … 2^16 and rates of 4000 Hz or less are
  // refused and leave the module as it was.
  void Init(float sampleRate, int log2N);
  bool IsReady() const { return fFraming.Built(); }

  void InitNoiseSignatures();
  void InitNoiseSignature(int index, int count);
  // low, mid and high are levels in bels.
  void CookNoisePowerSpectrum(float low, float mid, float high);

  void Reset();

  // 1 to 512 interleaved stereo frames (longer calls are taken 512 frames at a time).
  // Before Init the output is silence.
  void ProcessStereo(const float* in, float* out, int nbFrames);
  void ProcessStereo_512(const float* in, float* out, int nbFrames);
  // One channel on the left frame pair, any number of samples, without the 512 block.
  void ProcessMono(const float* in, float* out, int nbFrames);

  int32_t FrameLength() const { return IsReady() ? fFraming.N() : 0; }
  const float* NoiseSignature(int index) const { return fSignatures[static_cast<size_t>(index)].get(); }
  const float* NoisePower() const { return fNoisePower.get(); }
  const float* SmoothedGains() const { return fSmoothedGains.get(); }

  // Settings, written by the owner at any time and read once per completed frame.
  std::atomic<int32_t> fEnable{0};
  std::atomic<float> fThreshold{0.0f};
  std::atomic<float> fLowAdjust{0.0f};
  std::atomic<float> fMidAdjust{0.0f};
  std::atomic<float> fHighAdjust{0.0f};
  std::atomic<float> fAttackTime{20.0f};
  std::atomic<float> fDecayTime{200.0f};
  std::atomic<float> fAttenuation{0.0f};
  std::atomic<int32_t> fSignatureIndex{0};

private:
  // Takes the settings for the next frame and returns whether reduction is on.
  bool ReadSettings();
  // Bin j's gain for a frame of the given power, moved towards it at the attack or decay
  // rate and stored.
  float SmoothedGain(int32_t j, float power);
  void ProcessFramePair(float* left, float* right);
  void ProcessFrameMono(float* frame);
  float BinCount() const { return static_cast<float>(fFraming.N() / 2 - 1); }

  int32_t _framesAccumulatedInSourceBuffer = 0;
  std::array<float, 2 * kProcessBufferIs512Frames> fOutputBlock{};
  std::array<float, 2 * kProcessBufferIs512Frames> fSourceBlock{};
  DSPMSpectralFraming fFraming;
  std::unique_ptr<float[]> fSmoothedGains;
  std::unique_ptr<float[]> fNoisePower;
  std::array<std::unique_ptr<float[]>, kSignatureCount> fSignatures;
  float fAttackCoefficient = 1.0f;
  float fDecayCoefficient = 1.0f;
  float fNegativeHopTime = 0.0f;
  std::unique_ptr<float[]> fScaledInverseNoise;
  float fCookedLow = 0.0f;
  float fCookedMid = 0.0f;
  float fCookedHigh = 0.0f;
  int32_t fCookedSignature = 0;
  float fSampleRate = 0.0f;
  int32_t fLog2N = 0;
  float fFloor = 1.0f;
};
