#pragma once

#include <cmath>

// Recursive states that decay through silence would otherwise crawl through the
// subnormal range, where every operation costs many times more. They are cut to zero once
// far below anything audible; called once per block, never per sample.
template <typename T>
inline T DSPMFlushTiny(T x)
{
  return std::fabs(x) < T(1e-20) ? T(0) : x;
}
