/*
 * Shapes a signal by looking up a gain per sample, smoothing it and multiplying. ProcessFramesAdd
 * calls PrepareBlock once to pick the table and turn the parameters into targets; then, frame by
 * frame, UpdateSmoothing moves the live gain and envelope coefficients towards those targets
 * before the two channels run. Envelopes, oversamplers and the high-pass keep state between
 * blocks, so samples must arrive in time order.
 */
#include "Effects/TubeTape.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include "DSP/DSPM/DSPMDenormal.h"
#include "Effects/BuiltinEffect.h"

namespace {

constexpr QUEXParamInfo kTubeTapeParams[kTubeTape_Params] = {
    {"Warmth (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 100.0f, 0, nullptr},
    {"Gain (%)", kUnitPercent, -50.0f, 50.0f, -50.0f, 50.0f, 6.0f, 0, nullptr},
    {"Tube vs. Tape (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 0.0f, 0, nullptr},
    {"Quality Level (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 0.0f, 0, nullptr},
};

constexpr BuiltinFactoryPreset<kTubeTape_Params> Preset(const char* name, float warmth,
                                                        float gain, float gainMax, float type,
                                                        float quality, float h, float v) {
  return {name,
          {{{warmth, 0.0f, 100.0f, 1},
            {gain, 0.0f, gainMax, 2},
            {type, 0.0f, 100.0f, 0},
            {quality, 0.0f, 100.0f, 0}}},
          h,
          v,
          1.0f};
}

// The type values fall in the bands of SaturationType: 20, 40, 60 and 80 give types 1 to 4. A
// quality of 100 selects 4× oversampling and 0 selects none.
constexpr BuiltinFactoryPreset<kTubeTape_Params> kTubeTapePresets[] = {
    Preset("Tube Type 1", 100.0f, 6.0f, 24.0f, 20.0f, 0.0f, 0.5f, 0.5f),
    Preset("Tube Type 2", 100.0f, 8.0f, 24.0f, 40.0f, 0.0f, 0.5f, 0.5f),
    Preset("Tape Type 1", 100.0f, 10.0f, 24.0f, 60.0f, 0.0f, 0.5f, 0.5f),
    Preset("Tape Type 2", 100.0f, 12.0f, 24.0f, 80.0f, 0.0f, 0.5f, 0.5f),
    Preset("To Hot To Handle", 50.0f, 40.0f, 50.0f, 0.0f, 100.0f, 0.507895f, 0.797203f),
    Preset("Smooth Tube", 100.0f, 7.0f, 12.0f, 0.0f, 100.0f, 1.0f, 0.583916f),
    Preset("Warm Tape", 90.0f, 9.0f, 15.0f, 60.0f, 0.0f, 0.9f, 0.601399f),
    Preset("Saturated Tube", 95.0f, 12.0f, 20.0f, 40.0f, 0.0f, 0.95f, 0.601399f),
    Preset("Saturated Tape", 90.0f, 14.0f, 20.0f, 70.0f, 0.0f, 0.9f, 0.702797f),
    Preset("Subtle Warmth", 60.0f, 6.0f, 6.0f, 0.0f, 0.0f, 0.6f, 1.0f),
};

constexpr BuiltinEffectDescription<kTubeTape_Params> kTubeTapeDescription{
    "Tube/Tape Saturation", "kTubeTape_Params", kTubeTapeParams, kTubeTapePresets};

// Chebyshev weights for orders 0 to 9. The even orders make the curve asymmetric, yet at u = 0
// they cancel to about -0.000001, so y / x stays finite near the middle of the table.
constexpr double kTubeCurve[] = {0.2531727125, 0.832706739,  0.06237946379, -0.2435881633,
                                 -0.07763880835, 0.1309134636, 0.04679180229, -0.06516339762,
                                 -0.06636352398, 0.05075074097};
// Odd orders 1, 3, ..., 19.
constexpr double kTapeCurveOdd[] = {1.166487169,   -0.2634719677, 0.1132209618,  -0.06306845562,
                                    0.03665275126, -0.0260377888, 0.01591991165, -0.0138851257,
                                    0.007512189943, -0.009466342091};

// Sums c[k] * T_k(u) by the recurrence T_k = 2u * T_(k-1) - T_(k-2), from T_0 = 1 and T_1 = u. The
// series needs at least one term, because c[0] is read without a check.
double Chebyshev(std::span<const double> c, double u) {
  double previous = 1.0, current = u;
  double y = c[0] * previous + (c.size() > 1 ? c[1] * current : 0.0);
  for (size_t k = 2; k < c.size(); ++k) {
    const double next = 2.0 * u * current - previous;
    previous = current;
    current = next;
    y += c[k] * current;
  }
  return y;
}

// Maps index 0 to -1 and 2047 to 1. No index gives 0, as 1023 and 1024 land at about -0.0005 and
// 0.0005, so MakeTable can divide by the level.
double Level(int i) { return (i - 1023.5) / 1023.5; }

TubeTapePlugin::GainTable MakeTable(bool tube) {
  double tape[20] = {};
  for (int k = 0; k < 10; ++k) {
    tape[2 * k + 1] = kTapeCurveOdd[k];
  }
  TubeTapePlugin::GainTable table{};
  for (int i = 0; i < TubeTapePlugin::kTableSize; ++i) {
    const double x = Level(i);
    // The tube curve is evaluated only from about -0.936 to 0.897. Beyond that its output holds
    // while x keeps growing, so the gain falls off as 1 / x.
    const double u = tube ? Level(std::clamp(i, 65, 1942)) : x;
    const double y = tube ? Chebyshev(kTubeCurve, u) : Chebyshev(tape, u);
    table[i] = static_cast<float>(y / x);
  }
  return table;
}

}  // namespace

const TubeTapePlugin::GainTable& TubeTapePlugin::TubeTable() {
  // Built on the first call and then kept. The constructor calls both table functions so that the
  // work is done before any audio runs.
  static const GainTable table = MakeTable(true);
  return table;
}

const TubeTapePlugin::GainTable& TubeTapePlugin::TapeTable() {
  static const GainTable table = MakeTable(false);
  return table;
}

int TubeTapePlugin::SaturationType(float tubeVsTape) {
  if (tubeVsTape < 25.0f) {
    return 1;
  }
  if (tubeVsTape < 50.0f) {
    return 2;
  }
  return tubeVsTape < 75.0f ? 3 : 4;
}

int TubeTapePlugin::OversamplingFactor(float quality) {
  if (quality < 33.0f) {
    return 1;
  }
  return quality < 66.0f ? 2 : 4;
}

TubeTapePlugin::TubeTapePlugin(const TubeTapePluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, kTubeTapeDescription) {
  SetParamValue(0, 75.0f);
  SetParamValue(1, 6.0f);
  SetParamValue(2, 3.0f);
  SetParamValue(3, 1.0f);
  TubeTable();
  TapeTable();
  for (DSP_OverSample<float>& overSample : fOverSample) {
    overSample.Rewind();
  }
  fHighPass.fType = 1;
  // The sample rate may not be set yet, so 44100 fills in; PrepareBlock sets the rate again for
  // each block.
  fHighPass.SetSampleRate(fSampleRate > 0.0f ? fSampleRate : 44100.0f);
  fHighPass.SetFilterParametersNS(5.0f);
  fHighPass.ClearState();
}

TubeTapePlugin::Setup TubeTapePlugin::PrepareBlock() {
  const auto p = Params();
  fRate = fSampleRate;
  fHighPass.SetSampleRate(fRate);
  fHighPass.SetFilterParametersNS(5.0f);

  const int factor = OversamplingFactor(p[3]);
  const int type = SaturationType(p[2]);
  const bool tube = type <= 2;
  const GainTable& table = tube ? TubeTable() : TapeTable();
  fShaper.fSize = kTableSize;
  fShaper.fScale = 1023.5f;
  fShaper.fMaxIndex = kTableSize - 2;
  fShaper.fTable = table.data();
  // The entries are output divided by x, so at x = 1 the gain is the output itself and at x = -1
  // it is the output negated, hence the minus sign below.
  fTopValue = table[kTableSize - 1];
  fBottomValue = -table[0];

  // Gain is read in decibels whatever its unit says; held to its range so that the
  // product stays finite.
  const float gainDb = BuiltinClamp(p[1], -50.0f, 50.0f);
  // At 6 dB this is 1.995 * 0.28, about 0.56, for tube and 0.40 for tape. The tape table has the
  // higher gain around zero, about 4.3 against 3.1, so quiet signals come out at similar levels.
  fGainTarget = static_cast<float>(std::pow(10.0, gainDb / 20.0)) * (tube ? 0.28f : 0.2f);

  const float warmth = p[0] / 100.0f;
  const float oversampledRate = fRate * static_cast<float>(factor);
  // One-pole coefficient for a cutoff of 20000 * d * d Hz, at the oversampled rate because
  // Saturate steps the envelope once per oversampled sample. Full warmth with depth 0.9 gives d =
  // 0.1, a cutoff of 200 Hz and about 0.028 at 44.1 kHz without oversampling; zero warmth gives
  // about 0.94, so the envelope follows almost at once.
  const auto coefficient = [&](float depth) {
    const float d = 1.0f - depth * warmth;
    const float c = static_cast<float>(
        1.0 - std::exp(-2.0 * std::numbers::pi * 20000.0 * d * d / oversampledRate));
    return BuiltinClamp(c, 0.0f, 1.0f);
  };
  fReleaseTarget = coefficient(0.9f);
  fAttackTarget = coefficient(type == 1 || type == 3 ? 0.7f : 0.6f);
  return {factor, type == 1 || type == 3, tube};
}

void TubeTapePlugin::UpdateSmoothing() {
  if (fCountdown > 0) {
    --fCountdown;
    return;
  }
  // Counting 44 down to 0 gives one update in 45 frames. Each closes 2.5% of the remaining
  // distance, so a change takes about 1800 frames, or 41 ms at 44.1 kHz, to get roughly 63% of the
  // way.
  fCountdown = 44;
  fAttack = 0.025f * fAttackTarget + 0.975f * fAttack;
  fRelease = 0.025f * fReleaseTarget + 0.975f * fRelease;
  fGain = 0.025f * fGainTarget + 0.975f * fGain;
  fAttackComplement = 1.0f - fAttack;
  fReleaseComplement = 1.0f - fRelease;
}

float TubeTapePlugin::TableGain(float s) const {
  if (s > 1.0f) {
    // Past the table's ends the output is held: at s = 2 the gain is half of fTopValue, so s times
    // the gain is still fTopValue.
    return fTopValue / s;
  }
  if (s < -1.0f) {
    return fBottomValue / s;
  }
  return fShaper.ProcessFrame(s);
}

float TubeTapePlugin::Saturate(int channel, float s) {
  const float g = TableGain(s);
  float& e = fEnvelope[channel];
  // A falling gain moves at the attack coefficient and a rising one at the release, whose target
  // is the slower of the two whenever warmth is above zero.
  e = g <= e ? g * fAttack + e * fAttackComplement : g * fRelease + e * fReleaseComplement;
  return s * e;
}

namespace {

// The polynomial peaks at about 0.9996 near s = 1.44, and its slope around zero is about 1.04. The
// clamp bounds the much larger values it reaches further out.
float Cubic(float s) {
  const float z = 0.4f * s;
  const float v = 2.597f * (z - z * z * z);
  return std::clamp(v, -1.0f, 1.0f);
}

}  // namespace

template <int kFactor>
void TubeTapePlugin::ProcessChannelFrame(int channel, float& sample, bool cubic) {
  float up[kFactor];
  if constexpr (kFactor == 1) {
    up[0] = sample;
  } else if constexpr (kFactor == 2) {
    fOverSample[channel].ProcessFrameUS2(sample, up[0], up[1]);
  } else {
    fOverSample[channel].ProcessFrameUS4(sample, up[0], up[1], up[2], up[3]);
  }
  // The samples must go through in time order, since each one moves the channel's envelope for the
  // next.
  for (float& s : up) {
    s = Saturate(channel, s);
    if (cubic) {
      s = Cubic(s);
    }
  }
  if constexpr (kFactor == 1) {
    sample = up[0];
  } else if constexpr (kFactor == 2) {
    fOverSample[channel].ProcessFrameDS2(up[0], up[1], sample);
  } else {
    fOverSample[channel].ProcessFrameDS4(up[0], up[1], up[2], up[3], sample);
  }
}

void TubeTapePlugin::ProcessFramesAdd(long n) {
  if (n <= 0) {
    return;
  }
  const Setup setup = PrepareBlock();
  const float* in = fInBufferPtr[0];
  float* out = fOutBufferPtr[0];
  // With mono input both reads below hit the same sample: frame 5 reads in[5] twice, while stereo
  // reads in[10] and in[11].
  const int inStep = fNbInChannels[0] == 1 ? 1 : 2;
  const bool monoOut = fNbOutChannels[0] == 1;
  for (long i = 0; i < n; ++i) {
    UpdateSmoothing();
    float left = in[i * inStep] * fGain;
    float right = in[i * inStep + inStep - 1] * fGain;
    // The oversamplers interleave left and right positions the same way for every factor,
    // so the channels can run one after the other.
    switch (setup.factor) {
      case 1:
        ProcessChannelFrame<1>(0, left, setup.cubic);
        ProcessChannelFrame<1>(1, right, setup.cubic);
        break;
      case 2:
        ProcessChannelFrame<2>(0, left, setup.cubic);
        ProcessChannelFrame<2>(1, right, setup.cubic);
        break;
      default:
        ProcessChannelFrame<4>(0, left, setup.cubic);
        ProcessChannelFrame<4>(1, right, setup.cubic);
        break;
    }
    if (setup.highPass) {
      left = static_cast<float>(fHighPass.ProcessFrame(0, left));
      right = static_cast<float>(fHighPass.ProcessFrame(1, right));
    }
    if (monoOut) {
      out[i] += 0.5f * left + 0.5f * right;
    } else {
      out[2 * i] += left;
      out[2 * i + 1] += right;
    }
  }
  // Flushing the decayed filter state once per block keeps very small numbers from lingering in
  // the feedback during silence.
  for (int c = 0; c < 2; ++c) {
    fHighPass.fX1[c] = DSPMFlushTiny(fHighPass.fX1[c]);
    fHighPass.fY1[c] = DSPMFlushTiny(fHighPass.fY1[c]);
  }
}

TubeTapePluginClass::TubeTapePluginClass() : BuiltinEffectClass(kTubeTapeDescription) {}
