// Uniform white noise for tests and benchmarks: the same samples for the same seed.
#pragma once

#include <cstddef>
#include <random>
#include <vector>

inline std::vector<float> WhiteNoise(size_t n, unsigned seed, float amplitude = 1.0f)
{
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(-amplitude, amplitude);
  std::vector<float> x(n);
  for (float& v : x) {
    v = dist(gen);
  }
  return x;
}
