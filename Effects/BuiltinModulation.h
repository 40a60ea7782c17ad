#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

// Small pieces the modulation effects share: their sine/cosine oscillator and the bounds on
// the rates and levels they otherwise take as given. Values that recirculate through a
// delay line are flushed with DSPMFlushTiny.

// A cosine/sine pair advanced by a step in radians per frame with both new values taken
// from the old ones. The update grows the amplitude by sqrt(1 + step^2) per frame; the
// clamp to [-1, 1], not the update, holds it at 1, so fast oscillators have flat peaks.
struct BuiltinOscillator {
  float c = 1.0f;
  float s = 0.0f;

  void Advance(float step) {
    const float c0 = c;
    const float s0 = s;
    c = std::clamp(c0 + step * s0, -1.0f, 1.0f);
    s = std::clamp(s0 - step * c0, -1.0f, 1.0f);
  }
};

// A rate in hertz that the effect uses without a clamp of its own, as a step in radians
// per frame. Beyond the sample rate a step only aliases, so the rate is held to
// [-sampleRate, sampleRate]; this keeps an infinite or absurd rate out of the oscillator.
inline float BuiltinRateStep(float hz, float sampleRate) {
  const float held = std::clamp(hz, -sampleRate, sampleRate);
  return held * 2.0f * std::numbers::pi_v<float> / sampleRate;
}

// A level in decibels that the effect takes without a clamp of its own, as a linear gain
// (the power in double precision, stored as a float). Held to +-200 dB so that no value,
// infinite ones included, turns into an infinite gain.
inline float BuiltinDecibelsToGain(float dB) {
  constexpr double kLimit = 200.0;
  const double held = std::clamp(static_cast<double>(dB), -kLimit, kLimit);
  return static_cast<float>(std::pow(10.0, held / 20.0));
}
