#pragma once

#include <cmath>

// Recursive states that decay through silence would otherwise crawl through the
// subnormal range, where every operation costs many times more. They are cut to zero once
// far below anything audible; called once per block, never per sample. A state that is no
// longer a finite number (a NaN or an infinity that reached the filter) is reset too: kept,
// it would ring through every later block.
template <typename T>
inline T DSPMFlushTiny(T x)
{
  return !std::isfinite(x) || std::fabs(x) < T(1e-20) ? T(0) : x;
}

// The crossover's all-pass states can fall by many decades within one block, so they are
// cut per frame.
template <typename C>
inline void DSPMFlushCrossoverChannel(C& crossover, int channel)
{
  crossover.fS1[channel] = DSPMFlushTiny(crossover.fS1[channel]);
  crossover.fS2[channel] = DSPMFlushTiny(crossover.fS2[channel]);
  crossover.fS3[channel] = DSPMFlushTiny(crossover.fS3[channel]);
}
