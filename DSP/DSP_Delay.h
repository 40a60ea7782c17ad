#pragma once

#include <memory>

// A fixed delay line: each frame reads the sample stored `length` frames ago and stores
// the new one in its place. The owner allocates it once (outside real time).
template <typename T>
class DSP_Delay {
public:
  DSP_Delay() = default;

  // Allocates `length` cleared entries, replacing any earlier buffer.
  void Allocate(long length);
  void Clear();

  // Returns the oldest sample and stores x in its place; an unallocated line passes x.
  T ProcessFrame(T x)
  {
    if (fLength <= 0) {
      return x;
    }
    const T y = *fPointer;
    *fPointer = x;
    fPointer = fPointer == fBuffer.get() ? fBuffer.get() + fLength - 1 : fPointer - 1;
    return y;
  }

  std::unique_ptr<T[]> fBuffer;
  // Moves down one entry per frame and wraps from the first entry to the last.
  T* fPointer = nullptr;
  long fLength = 0;
};

extern template class DSP_Delay<float>;
extern template class DSP_Delay<double>;
