#pragma once

#include "DSP/ZIKUinterp8.h"
#include "DSP/ZIKUwavesync.h"

#include <cstdint>
#include <vector>

// The grain engine of the formant pitch shifter: a ring of input history from which
// grains are cut at whole periods and resampled. Its driver writes the input into the
// ring, measures the period with fSync, cross-fades the two grain slots and calls
// GrainTick and BuildGrain at each grain boundary.
class ZIKUformantpitchshift {
public:
  // Requires maxGrain > minGrain > 0 and searchMax > searchMin > 0 (smaller values are
  // raised to meet them). Allocates the ring (the smallest power of two not below
  // 16 × maxGrain, cleared) and two grain buffers of 2 × maxGrain.
  ZIKUformantpitchshift(long searchMin, long searchMax, long minGrain, long maxGrain);

  // Chooses the current slot's grain length and read position: the latest period-aligned
  // start behind the write index that leaves room for the whole grain, moved back (by less
  // than a period) onto the strongest peak of the period before it, so that every grain is
  // centred on the same point of the waveform.
  void GrainTick();

  // Fills the current slot's grain buffer from its read position, beginning early by the
  // other slot's length so that the two grains overlap.
  void BuildGrain();

  // Narrows the current slot's grain, where its fades are longer than one (resampled)
  // period, so that together with the driver's raised-cosine fades it is a raised-cosine
  // window reaching one period either side of its centre. A longer grain would hold several
  // periods and splice the input's own pitch back in; this keeps one pitch pulse per grain,
  // so grains laid further apart than a period lower the pitch.
  void WindowGrain();

  long RingLength() const { return static_cast<long>(fRing.size()); }

  std::vector<float> fRing;
  int32_t fWriteIndex = 0;
  uint32_t fMask = 0;
  std::vector<float> fGrain[2];
  int32_t fGrainOffset[2] = {100, 100};
  int32_t fCurrentGrain = 0;
  int32_t fGrainLength[2] = {100, 100};
  int32_t fPeriod = 100;
  int32_t fReadPosition[2] = {-100, -200};
  float fFormantRatio = 1.0f;
  float fPitchRatio = 1.0f;
  int32_t fCrossfadePosition = 0;
  float fFadeCos = 0.5f;
  float fFadeSin = 0.0f;
  float fFadeCosStep;
  float fFadeSinStep;
  ZIKUinterp8 fInterp;
  ZIKUwavesync fSync;
  int32_t fMaxGrain;
  int32_t fMinGrain;
  int32_t fMaxPeriod;
  int32_t fMinPeriod;
  bool fResample = true;
  int32_t fFrameCounter = 0;
  int32_t fMeasureInterval = 512;
  float fSmoothedPeriod = 200.0f;
  float fPeriodSmoothing = 0.1f;

private:
  int64_t OnPitchMark(int64_t start, int64_t write, int64_t limit, int64_t period) const;
};
