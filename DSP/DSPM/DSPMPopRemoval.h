#pragma once

#include "DSP/DSPM/DSPMLinearPrediction.h"

#include <atomic>
#include <cstdint>

// Click and pop removal for one or two interleaved channels. The signal is delayed by 2048
// samples; a sign-preserving power measure, normalised by the energy of the surrounding
// 2048 samples, is watched for sudden jumps, and once a short event has been seen (and the
// signal has been quiet for longer than the event lasted) the damaged stretch of the
// delayed signal is replaced, before it is output, by a crossfade from a forward to a
// backward 16-pole linear prediction.
class DSPMPopRemoval {
public:
  static constexpr int32_t kHistoryLength = 2048;
  static constexpr int kPoles = 16;
  static constexpr int kFitLength = 128;
  static constexpr int kMaxStretch = 256;
  static constexpr int32_t kDropHoldOff = 64;
  static_assert(kFitLength >= kPoles);

  explicit DSPMPopRemoval(float sampleRate);

  void setThreshold(float threshold) { fThreshold.store(threshold, std::memory_order_relaxed); }
  float getThreshold() const { return fThreshold.load(std::memory_order_relaxed); }
  float SampleRate() const { return fSampleRate; }
  // s from 0 (least sensitive) to 1 (most): threshold = 10^((1 − s)·100/45)/2048.
  void setSensitivity(float s);

  // Clears the signal history: the next 2048 output samples are silent.
  void Reset();

  // nbChannels 1 or 2; any other count does nothing. in and out may be the same buffer.
  void Process(const float* in, float* out, short nbChannels, long nbFrames);

private:
  struct Channel {
    float fPreviousRatio;
    float fHistory[kHistoryLength];
    float fSquares[kHistoryLength];
    float fSignedSquares[kHistoryLength];
    // Accumulated in double: a float running sum drifts over hours of audio until it
    // misjudges quiet passages.
    double fEnergy;
    int32_t fCount;
    int32_t fSince;
    int32_t fRepair;
    // After an event too long to be a click, samples since the last jump; no new event
    // starts until the signal has been quiet for kDropHoldOff samples, so the tail of a
    // burst is not mistaken for a click of its own.
    int32_t fQuietAfterDrop;
    // The fit's input, then the register the backward prediction starts from.
    float fWork[kFitLength];
    float fCoefficients[kPoles];
    float fForward[kMaxStretch];
    float fBackward[kMaxStretch];
  };

  float Step(Channel& ch, float x, int32_t position, float threshold);
  void Detect(Channel& ch, float jump, float threshold);
  void Repair(Channel& ch, int32_t position);

  float fSampleRate;
  std::atomic<float> fThreshold;
  int32_t fPosition = 0;
  Channel fChannels[2];
  DSPMPredictionWork fPredictionWork;
};
