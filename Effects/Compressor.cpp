/*
 * Cuts each call into consecutive slices of at most 64 frames and gives each slice one target
 * gain. Parameters become linear settings once per call; each slice is then stored in the delay
 * line, its peak drives the envelope, and the envelope sets the gain for the delayed frames added
 * to the output. Envelope, last peak and last gain carry over, so slices must run in order.
 */
#include "Effects/Compressor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "DSP/DSPM/DSPMDenormal.h"
#include "Effects/BuiltinEffectIO.h"

namespace {

constexpr QUEXParamInfo kCompressorParams[kCompressor_Params] = {
    {"Threshold (dB)", kUnitDecibel, -48.0f, 48.0f, -36.0f, 36.0f, -6.0f, 0, nullptr},
    // A plain ratio, though the editor is told decibels.
    {"Ratio", kUnitDecibel, 1.0f, 10000.0f, 1.0f, 10000.0f, 10.0f, 0, nullptr},
    {"Level (dB)", kUnitDecibel, -48.0f, 48.0f, -36.0f, 36.0f, 0.0f, 0, nullptr},
    {"Attack (ms)", kUnitMillisecond, 0.0f, 300.0f, 0.0f, 300.0f, 30.0f, 0, nullptr},
    {"Release (ms)", kUnitMillisecond, 0.0f, 1000.0f, 0.0f, 1000.0f, 60.0f, 0, nullptr},
};

using CompressorPreset = BuiltinFactoryPreset<kCompressor_Params>;

constexpr CompressorPreset kCompressorPresets[] = {
    {"Soft Limiter",
     {{{-3.0f, -6.0f, 0.0f, 2}, {10000.0f, 1.0f, 10000.0f, 0}, {3.0f, 0.0f, 6.0f, 1},
       {30.0f, 2.0f, 100.0f, 0}, {50.0f, 2.0f, 100.0f, 0}}},
     0.476316005f, 0.475524008f, 1.0f},
    {"Drum Fattener",
     {{{-36.0f, -48.0f, -6.0f, 0}, {6.0f, 4.0f, 20.0f, 0}, {20.0f, 0.0f, 36.0f, 0},
       {150.0f, 2.0f, 300.0f, 0}, {200.0f, 2.0f, 500.0f, 0}}},
     0.5f, 0.5f, 1.0f},
    {"Backwards",
     {{{-36.0f, -36.0f, 0.0f, 0}, {5.0f, 1.0f, 16.0f, 0}, {20.0f, 0.0f, 36.0f, 0},
       {20.0f, 0.0f, 36.0f, 0}, {95.0f, 0.0f, 1000.0f, 0}}},
     0.5f, 0.5f, 1.0f},
    {"Easy Mic",
     {{{-20.0f, -30.0f, 0.0f, 0}, {4.0f, 1.0f, 10.0f, 0}, {6.0f, -20.0f, 20.0f, 0},
       {100.0f, 1.0f, 200.0f, 0}, {200.0f, 20.0f, 200.0f, 0}}},
     0.5f, 0.5f, 1.0f},
    {"Guitar",
     {{{-30.0f, -36.0f, -12.0f, 0}, {10.0f, 10.0f, 100.0f, 0}, {18.0f, 0.0f, 20.0f, 0},
       {80.0f, 20.0f, 200.0f, 0}, {120.0f, 30.0f, 500.0f, 0}}},
     0.5f, 0.5f, 1.0f},
};

constexpr BuiltinEffectDescription<kCompressor_Params> kCompressorDescription{
    "Compressor", "kCompressor_Params", kCompressorParams, kCompressorPresets};

}  // namespace

CompressorPlugin::CompressorPlugin(const CompressorPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, pluginClass->GetDescription()) {}

void CompressorPlugin::ProcessBlock(const BuiltinBus& bus, long first, long len,
                                    const Settings& settings) {
  // Minus the slice length in milliseconds, so a short slice keeps the same time constants. 64
  // frames at 48 kHz give -1.333, and a 30 ms attack then closes 1 - exp(-0.0444), about 4.3%, of
  // the gap. A time of 0 gives exp(-infinity) = 0, hence a coefficient of 1 and an immediate jump.
  const float u = static_cast<float>(len) * -1000.0f / fSampleRate;
  const float attack = 1.0f - std::exp(u / std::fabs(settings.attackMs));
  const float release = 1.0f - std::exp(u / std::fabs(settings.releaseMs));

  float peak = 0.0f;
  for (long i = first; i < first + len; ++i) {
    const float left = bus.Left(i);
    const float right = bus.Right(i);
    fLine.Write(left, right);
    peak = std::max({peak, std::fabs(left), std::fabs(right)});
  }
  // The output runs 64 frames late, so the previous slice's peak still counts; otherwise the
  // envelope could start falling while that peak is being played.
  const float p = std::max(peak, fPreviousPeak);
  fEnvelope += (p > fEnvelope ? attack : release) * (p - fEnvelope);
  fEnvelope = DSPMFlushTiny(fEnvelope);
  // A soft knee: at the threshold the power is 1 and the gain 0.5, and far above it the output
  // grows as the envelope to the power 1 / ratio. With -6 dB, ratio 10 and an envelope of 1, the
  // power is 1.995^0.9 = 1.86 and the gain 0.35.
  const float gain =
      1.0f / (1.0f + std::pow(fEnvelope * settings.inverseThreshold, 1.0f - 1.0f / settings.ratio));

  // The phasor restarts in each slice and turns half a circle over it, so the old gain's weight,
  // fPhasorX + 0.5, runs from 1 towards 0. It would reach 0 at frame len, where the next slice
  // starts from this gain without a step.
  fPhasorX = 0.5f;
  fPhasorY = 0.0f;
  const double angle = std::numbers::pi / static_cast<double>(len);
  fPhasorCos = static_cast<float>(std::cos(angle));
  fPhasorSin = static_cast<float>(std::sin(angle));
  const uint32_t w = fLine.WriteIndex();
  for (long i = 0; i < len; ++i) {
    const uint32_t back = 2 * static_cast<uint32_t>(fLookAhead + len - 1 - i);
    const float g = fPreviousGain * (fPhasorX + 0.5f) + gain * (0.5f - fPhasorX);
    bus.Add(first + i, fLine.At(w - back, 0) * settings.level * g,
            fLine.At(w - back, 1) * settings.level * g);
    const float x = fPhasorX, y = fPhasorY;
    fPhasorY = x * fPhasorSin + y * fPhasorCos;
    fPhasorX = x * fPhasorCos - y * fPhasorSin;
  }
  fPreviousPeak = peak;
  fPreviousGain = gain;
}

void CompressorPlugin::ProcessFramesAdd(long n) {
  if (n <= 0) {
    return;
  }
  const auto p = HeldParams();
  // -6 dB becomes a factor of 10^0.3, about 2. Holding the ratio at 1 or more keeps the gain
  // curve's exponent from going negative.
  const Settings settings{std::pow(10.0f, -p[0] / 20.0f), std::pow(10.0f, p[2] / 20.0f),
                          std::max(p[1], 1.0f), p[3], p[4]};
  const BuiltinBus bus(*this);
  for (long first = 0; first < n; first += kBlock) {
    ProcessBlock(bus, first, std::min(kBlock, n - first), settings);
  }
}

CompressorPluginClass::CompressorPluginClass() : BuiltinEffectClass(kCompressorDescription) {}
