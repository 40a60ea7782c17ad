/*
 * Sizes and zeroes the delay buffer. Clear leaves the pointer where it is, since with every entry
 * zero the starting position makes no difference.
 */
#include "DSP/DSP_Delay.h"

#include <algorithm>

template <typename T>
void DSP_Delay<T>::Allocate(long length)
{
  fLength = std::max(length, 0L);
  fBuffer = fLength > 0 ? std::make_unique<T[]>(static_cast<size_t>(fLength)) : nullptr;
  fPointer = fLength > 0 ? fBuffer.get() + fLength - 1 : nullptr;
}

template <typename T>
void DSP_Delay<T>::Clear()
{
  if (fLength > 0) {
    std::fill(fBuffer.get(), fBuffer.get() + fLength, T(0));
  }
}

template class DSP_Delay<float>;
template class DSP_Delay<double>;
