#pragma once

#include "Effects/BuiltinEffectIO.h"

// The dry/wet mix of the delay effects: both gains move linearly across one call from the
// previous call's wet gain to the new target, the dry gain as its complement.
struct DelayMixRamp {
  DelayMixRamp(float previousWet, float targetWet, float inv)
      : wet(previousWet),
        dry(1.0f - previousWet),
        wetStep(inv * (targetWet - previousWet)),
        dryStep(inv * ((1.0f - targetWet) - (1.0f - previousWet))) {}

  void Advance() {
    dry += dryStep;
    wet += wetStep;
  }

  float wet;
  float dry;
  float wetStep;
  float dryStep;
};

// Linear crossfade between two taps at weight pos of the newer one.
inline BuiltinStereoFrame DelayCrossfade(const BuiltinStereoFrame& oldTap,
                                         const BuiltinStereoFrame& newTap, float pos) {
  return {oldTap.left + pos * (newTap.left - oldTap.left),
          oldTap.right + pos * (newTap.right - oldTap.right)};
}

// The tap of a delay line crossfading from oldDelay to newDelay at weight pos; one read
// when the two delays agree, which is the case in every call that changes no delay.
template <class Ring>
inline BuiltinStereoFrame DelayCrossfadeRead(const Ring& ring, float oldDelay, float newDelay,
                                             float pos) {
  if (oldDelay == newDelay) {
    return ring.Read(newDelay);
  }
  return DelayCrossfade(ring.Read(oldDelay), ring.Read(newDelay), pos);
}
