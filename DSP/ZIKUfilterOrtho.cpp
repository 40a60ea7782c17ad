/*
 * Takes magnitudes before limiting, so a frequency of −0.2 becomes 0.2, not 0.0001.
 */
#include "DSP/ZIKUfilterOrtho.h"

#include <algorithm>
#include <cmath>

void ZIKUfilterOrtho::checkBounds(float& frequency, float& damping)
{
  const float upper = 0.5f - 0.0001f;
  frequency = std::clamp(std::fabs(frequency), 0.0001f, upper);
  damping = std::max(std::fabs(damping), 1.1f);
}
