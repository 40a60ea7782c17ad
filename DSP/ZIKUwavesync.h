#pragma once

#include <cstdint>
#include <vector>

// Finds, by correlation, the offset at which a block of a circular search buffer best
// matches a reference block. Each point is the sum of fDecimation consecutive samples
// (for example the channels of one frame). Correlations are weighted by a tent that is
// fEdgeWeight at both ends of the search range and fCentreWeight at fBreakpoint.
class ZIKUwavesync {
public:
  // Allocates the work arrays for `points` reference points and 2·points search points.
  ZIKUwavesync(int32_t points, int32_t decimation, float centreWeight, float edgeWeight, int32_t breakpoint);

  // The first offset (in points) with the largest weighted correlation above 0, or 0 when
  // none is above 0. Indexes are masked with refMask / searchMask (−1: no wrapping).
  // fPoints beyond the size given at construction is treated as that size.
  long GetSyncOffsetCircular(const float* ref, const float* search, long refStart, long searchStart, long refMask,
                             long searchMask);

  int32_t fPoints;
  int32_t fDecimation;
  float fCentreWeight;
  float fEdgeWeight;
  int32_t fBreakpoint;
  std::vector<float> fSearchPoints;
  std::vector<float> fRefPoints;

private:
  std::vector<float> fCorrelation;
};
