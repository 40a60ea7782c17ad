#pragma once

// A transfer-table lookup with linear interpolation. The owner keeps the table alive
// (at least fMaxIndex + 2 entries) and sets the fields; all zero at construction.
template <typename T>
class DSP_WaveShaper {
public:
  // p = s·x + s held to [0, m]; the table interpolated between entries ⌊p⌋ and ⌊p⌋ + 1.
  T ProcessFrame(T x) const
  {
    T p = fScale * x + fScale;
    // Written so that a NaN input reads entry 0 instead of an undefined index.
    p = p > T(0) ? p : T(0);
    p = p < fMaxIndex ? p : fMaxIndex;
    const int i = static_cast<int>(p);
    return fTable[i] + (fTable[i + 1] - fTable[i]) * (p - static_cast<T>(i));
  }

  T fSize = 0;
  T fScale = 0;
  T fMaxIndex = 0;
  const T* fTable = nullptr;
};
