#pragma once

// The resonant two-pole filter behind the equaliser-type effects. Only its parameter
// bounds live here; the effects design and run the filter themselves.
class ZIKUfilterOrtho {
public:
  // Both values made positive; the normalised frequency (cycles per sample) held to
  // [0.0001, 0.4999]; a damping below 1.1 raised to 1.1.
  static void checkBounds(float& frequency, float& damping);
};
