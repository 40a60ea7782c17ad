/*
 * Implements an audio restoration effect that removes rumble, hum, pops and noise and can then
 * enhance the result, along with the tables and class objects of two variants sharing one
 * parameter list. SetParamValue stores a value and marks a bit; before each block the processing
 * side collects the bits, and ApplyParam converts the values into core settings. FormatChange has
 * to build the cores before anything is output, and it pushes the cached values into them.
 * ProcessFramesAdd cuts a request into blocks, and ProcessBlock sends each through the stages by
 * swapping two work buffers.
 */
#include "Effects/ZeptorPro.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "Source/QUEX/QUEXHostServices.h"

// The position is the signature value: presets store 6 for white noise, for example, so reordering
// the names would change what existing presets appear to select.
const char* const g_noiseSigNames[kZeptorNoiseSignatureCount] = {
    "Vinyl (33/45 rpm)",     "Vinyl (78 rpm)",      "Tape (Type I Ferro)",
    "Tape (Type II Chrome)", "FM Radio (USA)",      "FM Radio (Europe)",
    "White noise",           "-3 dB/octave (pink)", "-6 dB/octave (red)",
    "+3 dB/octave (blue)",   "+6 dB/octave (purple)",
};

// Rows are indexed by ZeptorProParam, and Held takes its limits and default from here, so editing
// a limit also changes what reaches the cores. Row 0 is a placeholder that puts the first real
// parameter at index 1.
const QUEXParamInfo g_paramInfos[kZeptorPro_Params] = {
    {"", kUnitNone, 0, 0, 0, 0, 0, 0, nullptr},
    {"Noise Enable", kUnitNone, 0, 1, 0, 1, 1, 0, nullptr},
    {"Noise Signature", kUnitChoice, 0, 10, 0, 10, 0, kZeptorNoiseSignatureCount, g_noiseSigNames},
    {"Noise Threshold", kUnitDecibel, -96, 0, -96, 0, -96, 0, nullptr},
    {"Noise Adjust Low", kUnitDecibel, -18, 18, -18, 18, 0, 0, nullptr},
    {"Noise Adjust Mid", kUnitDecibel, -18, 18, -18, 18, 0, 0, nullptr},
    {"Noise Adjust High", kUnitDecibel, -18, 18, -18, 18, 0, 0, nullptr},
    {"Noise Attenuation", kUnitDecibel, -96, 0, -96, 0, -96, 0, nullptr},
    {"Noise Attack", kUnitPercent, 0, 1, 0, 1, 0, 0, nullptr},
    {"Noise Decay", kUnitPercent, 0, 1, 0, 1, 0, 0, nullptr},
    {"Rumble Enable", kUnitNone, 0, 1, 0, 1, 1, 0, nullptr},
    {"Rumble Freq.", kUnitHertz, 5, 100, 5, 100, 53, 0, nullptr},
    {"Rumble Peak", kUnitDecibel, -6, 6, -6, 6, 0, 0, nullptr},
    {"Hum Enable", kUnitNone, 0, 1, 0, 1, 1, 0, nullptr},
    {"Hum Freq.", kUnitHertz, 40, 70, 40, 70, 60, 0, nullptr},
    {"Hum Freq. Fine", kUnitHertz, -1, 1, -1, 1, 0, 0, nullptr},
    {"Hum Sensitivity", kUnitPercent, 0, 1, 0, 1, 0, 0, nullptr},
    {"Pop Enable", kUnitNone, 0, 1, 0, 1, 1, 0, nullptr},
    {"Pop Sensitivity", kUnitPercent, 0, 1, 0, 1, 0, 0, nullptr},
    {"Enhancement Enable", kUnitNone, 0, 1, 0, 1, 1, 0, nullptr},
    {"Enhancement Treble", kUnitPercent, 0, 1, 0, 1, 0, 0, nullptr},
    {"Enhancement Bass", kUnitPercent, 0, 1, 0, 1, 0, 0, nullptr},
    {"Enhancement Stereo", kUnitPercent, 0, 1, 0, 1, 0, 0, nullptr},
};

namespace {

using Values = std::array<float, kZeptorPro_Params>;
using ZeptorProPreset = BuiltinFactoryPreset<kZeptorPro_Params>;

// What a new instance holds before anything is set.
constexpr Values kInitialValues = {0, 0,  6, -36,  0, 0,    0, -24,  0.3f, 0.5f, 0, 40,
                                   0, 0, 60,   0, 0.3f, 0, 0.5f,   0,  0,    0,    0};

// Every parameter of every factory preset spans 0 to 1 with no pad source; the pad rests
// at its centre with full pressure.
constexpr ZeptorProPreset MakePreset(const char* name, const Values& values) {
  ZeptorProPreset preset{name, {}, 0.5f, 0.5f, 1.0f};
  // Values are copied by position, so a preset's list has to follow the parameter table's order.
  for (size_t i = 0; i < values.size(); ++i) {
    preset.params[i] = {values[i], 0.0f, 1.0f, QUEXRuroVudoriParamState::kSourceNone};
  }
  return preset;
}

// Slot 0 is the unused parameter. The first two presets differ in slot 14 alone, the hum frequency
// of 60 or 50 Hz, and all five leave slot 19, the enhancement switch, at 0.
constexpr ZeptorProPreset kVanillaPresets[] = {
    MakePreset("Zeptor Basic - 60Hz",
               {0.5f, 1, 6, -48, 0, 0, 0, -36, 0.600917f, 0.802752f, 1, 52.5f, -2.53211f, 1, 60, 0,
                0.197248f, 1, 0.5f, 0, 0, 0, 0}),
    MakePreset("Zeptor Basic - 50Hz",
               {0.5f, 1, 6, -48, 0, 0, 0, -36, 0.600917f, 0.802752f, 1, 52.5f, -2.53211f, 1, 50, 0,
                0.197248f, 1, 0.5f, 0, 0, 0, 0}),
    MakePreset("Mild Noise Attenuation",
               {0.5f, 1, 6, -48, 0, 0, 0, -18.165136f, 0.600917f, 0.802752f, 1, 52.5f, -2.53211f, 1,
                60, 0, 0.197248f, 1, 0.5f, 0, 0, 0, 0}),
    MakePreset("Low Noise, High Rumble",
               {0.5f, 1, 6, -59.889908f, 0, 0, 0, -36, 0.600917f, 0.802752f, 1, 90.41284f,
                -2.53211f, 1, 60, 0, 0.197248f, 1, 0.798165f, 0, 0, 0, 0}),
    MakePreset("Strong Noise Reduction",
               {0.5f, 1, 6, -36.110092f, 0, 0, 0, -36, 0.600917f, 0.802752f, 1, 89.1055f, 6, 1,
                59.678898f, 0, 0.197248f, 1, 0.802752f, 0, 0, 0, 0}),
};

// Two of these five turn the enhancement on. The others still carry treble, bass and stereo
// amounts, which become audible once the user sets that switch.
constexpr ZeptorProPreset kProPresets[] = {
    MakePreset("Slow Noise Dynamics",
               {0.5f, 1, 0, -40.073395f, 5.614679f, 0.5f, 2.311927f, -36, 0.743119f, 0.738532f, 1,
                42.912846f, -6, 1, 60.091743f, 0, 0.197248f, 1, 0.495413f, 0, 0.568807f,
                0.655963f, 0.701835f}),
    MakePreset("Vinyl + 60Hz + Mild Enhance",
               {0.5f, 1, 0, -54.16514f, 0, 0, 0, -36, 0.055046f, 0.90367f, 1, 42.041283f, -6, 1,
                60.091743f, -0.018349f, 0.197248f, 1, 0.495413f, 1, 0.243119f, 0.211009f,
                0.334862f}),
    MakePreset("Rumble + White Noise + 50Hz",
               {0.5f, 1, 6, -54.16514f, 0, 0, 0, -36, 0.055046f, 0.90367f, 1, 95.642204f,
                -2.53211f, 1, 50.04587f, 0, 0.197248f, 1, 0.495413f, 0, 0.211009f, 0.243119f,
                0.334862f}),
    MakePreset("Noisy Drums + Strong Enhance",
               {0.5f, 1, 2, -37.87156f, -1.155963f, 6.770642f, -0.825688f, -36, 0.993151f, 0, 1,
                52.5f, -2.53211f, 0, 60.091743f, 0, 0.197248f, 0, 0.495413f, 1, 0.610092f,
                0.495413f, 0.509174f}),
    MakePreset("Mild High Frequency Hiss",
               {0.5f, 1, 10, -54.16514f, 1.155963f, 3.46789f, 15.357799f, -23.944954f, 0.224771f,
                0.651376f, 0, 42.041283f, -6, 0, 60.091743f, -0.018349f, 0.197248f, 0, 0.495413f,
                0, 0.211009f, 0.243119f, 0.334862f}),
};

constexpr const char* kParamCountName = "kZeptorPro_Params";

// Both descriptions point at the same parameter table and differ in their name and preset list.
const BuiltinEffectDescription<kZeptorPro_Params> kVanillaDescription{
    "Zeptor 1.6", kParamCountName, std::span<const QUEXParamInfo, kZeptorPro_Params>(g_paramInfos),
    kVanillaPresets};
const BuiltinEffectDescription<kZeptorPro_Params> kProDescription{
    "Zeptor Pro", kParamCountName, std::span<const QUEXParamInfo, kZeptorPro_Params>(g_paramInfos),
    kProPresets};

// The enhancement cores' settings that no parameter drives.
constexpr float kExciterDynamics = 100.0f;
constexpr float kExciterCrossoverHz = 2500.0f;
constexpr float kExciterSpectralMixDb = 0.0f;
constexpr int32_t kExciterHarmonicType = 1;
constexpr int32_t kExciterQualityLevel = 1;
constexpr float kBassCompression = 5.0f;
constexpr float kBassCrossoverHz = 150.0f;
constexpr float kBassLowCutHz = 40.0f;
constexpr float kBassResonance = 0.707f;
constexpr float kBassMix = 50.0f;
constexpr int32_t kBassMode = 1;
constexpr float kQuasiStereoDelayMs = 10.0f;

// One bit per parameter: the 23 in the table give 0x7FFFFF. The count has to stay below 32, the
// width of the pending word.
constexpr uint32_t kAllPending = (1u << kZeptorPro_Params) - 1;

// Yields null when no view factory is installed, and both CreateView methods hand that on to their
// caller.
void* CreateLayoutView(const char* layoutName, const VQUEXPluginClass& pluginClass, void* object) {
  QUEXViewFactory* factory = QUEXViewFactory::Installed();
  return factory != nullptr ? factory->CreateLayoutView(layoutName, pluginClass, object) : nullptr;
}

}  // namespace

int32_t ZeptorProConvert::Signature(float v) {
  // The test comes before the cast because converting a float that does not fit an integer is
  // undefined; NaN fails it too. 10.9 gives 10, 11 gives 0, and -0.5 truncates to 0.
  if (!(v > -1.0f && v < static_cast<float>(kZeptorNoiseSignatureCount))) {
    return 0;
  }
  return std::max(0, static_cast<int32_t>(v));
}

float ZeptorProConvert::AttackMs(float v) {
  return static_cast<float>(5.0 * std::pow(40.0, static_cast<double>(Held(kZeptorNoiseAttack, v))));
}

// The same shape as the attack over a wider range: 20 ms at 0, about 141 ms at 0.5 and 1000 ms at
// 1.
float ZeptorProConvert::DecayMs(float v) {
  return static_cast<float>(20.0 * std::pow(50.0, static_cast<double>(Held(kZeptorNoiseDecay, v))));
}

// Higher sensitivity means a narrower width: 0 gives 5, 0.3 gives 3.65 and 1 gives 0.5, so the
// width does not reach 0.
float ZeptorProConvert::HumWidth(float sensitivity) {
  return (1.0f - Held(kZeptorHumSensitivity, sensitivity)) * 4.5f + 0.5f;
}

// Maps 0 to 1 onto 8 to 100, so some harmonics remain at the lowest setting; 0.5 gives 54.
float ZeptorProConvert::TrebleHarmonics(float v) {
  return Held(kZeptorEnhancementTreble, v) * 92.0f + 8.0f;
}

float ZeptorProConvert::Percent(float v) { return BuiltinClamp(v, 0.0f, 1.0f) * 100.0f; }

// Any nonzero number counts as on, negative ones included. NaN also compares unequal to 0, hence
// the explicit test that turns it into off.
bool ZeptorProConvert::On(float v) { return v != 0.0f && !std::isnan(v); }

// Clamps to the row's absolute limits and passes its default along with them. There is no check on
// index, which must be a valid row.
float ZeptorProConvert::Held(long index, float v) {
  const QUEXParamInfo& info = g_paramInfos[index];
  return BuiltinClamp(v, info.absMinVal, info.absMaxVal, info.defVal);
}

// The base setter is called directly, so no pending bits are raised while there are no cores to
// receive them; FormatChange later pushes the whole cache. All five enable switches start at 0.
ZeptorProPlugin::ZeptorProPlugin(const VQUEXPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, kProDescription) {
  for (long i = 0; i < kZeptorPro_Params; ++i) {
    BuiltinEffectPlugin::SetParamValue(i, kInitialValues[static_cast<size_t>(i)]);
  }
}

ZeptorProPlugin::~ZeptorProPlugin() = default;

// The value is stored before its bit is released, so the acquire in ApplyPendingParams is sure to
// see it. Several sets before one block collapse into a single update. The shift needs index to be
// 0 to 31.
bool ZeptorProPlugin::SetParamValue(long index, float value) {
  BuiltinEffectPlugin::SetParamValue(index, value);
  fPending.fetch_or(1u << index, std::memory_order_release);
  return true;
}

bool ZeptorProPlugin::FormatChange() {
  // A failure half-way leaves the instance without cores; it then outputs nothing until a
  // later FormatChange succeeds.
  fCoresBuilt = false;
  // All the old cores go before the rate is checked, so that no exit below leaves one running at
  // the previous rate.
  fNoise.reset();
  fRumble.reset();
  fHum.reset();
  fPop.reset();
  fExciter.reset();
  fBassMax.reset();
  fQuasiStereo.reset();
  // The filters divide by the rate; without a usable one the instance stays silent.
  if (!(fSampleRate > 0.0f && std::isfinite(fSampleRate))) {
    // This still reports success; ProcessFramesAdd returns early for as long as fCoresBuilt is
    // false.
    return true;
  }

  fNoise = std::make_unique<DSPMNoiseReduction>();
  fNoise->Init(fSampleRate, kSpectrumOrder);
  fRumble = std::make_unique<DSPMFilterRumble>(fSampleRate);
  fHum = std::make_unique<DSPMFilterHum>(fSampleRate);
  fPop = std::make_unique<DSPMPopRemoval>(fSampleRate);
  fExciter = std::make_unique<DSPMExciter>(fSampleRate);
  // The cores are new objects on each format change and no parameter carries these constants, so
  // they have to be written again each time.
  fExciter->fDynamics.store(kExciterDynamics, std::memory_order_relaxed);
  fExciter->fCrossover.store(kExciterCrossoverHz, std::memory_order_relaxed);
  fExciter->fSpectralMix.store(kExciterSpectralMixDb, std::memory_order_relaxed);
  fExciter->fHarmonicType.store(kExciterHarmonicType, std::memory_order_relaxed);
  fExciter->fQualityLevel.store(kExciterQualityLevel, std::memory_order_relaxed);
  fBassMax = std::make_unique<DSPMBassMax>(fSampleRate);
  fBassMax->fCompression.store(kBassCompression, std::memory_order_relaxed);
  fBassMax->fCrossover.store(kBassCrossoverHz, std::memory_order_relaxed);
  fBassMax->fLowCut.store(kBassLowCutHz, std::memory_order_relaxed);
  fBassMax->fResonance.store(kBassResonance, std::memory_order_relaxed);
  fBassMax->fMix.store(kBassMix, std::memory_order_relaxed);
  fBassMax->fCurveSelect.store(kBassMode, std::memory_order_relaxed);
  fQuasiStereo = std::make_unique<DSPMQuasiStereo>(fSampleRate);
  fQuasiStereo->fDelay.store(kQuasiStereoDelayMs, std::memory_order_relaxed);

  // Raised after the last allocation, so an exception on the way leaves it false. The sync then
  // replaces the settings the new cores start with by the cached parameters.
  fCoresBuilt = true;
  SyncSubModulesFromParamCache();
  return true;
}

void ZeptorProPlugin::SyncSubModulesFromParamCache() {
  // Cleared before the loop and not after it: a change that arrives meanwhile keeps its bit and is
  // applied again at the next block.
  fPending.store(0, std::memory_order_relaxed);
  // Slot 0 drives nothing, so the loop starts at 1. The cores must exist by now, since ApplyParam
  // uses them without a null check.
  for (long i = 1; i < kZeptorPro_Params; ++i) {
    ApplyParam(i, Param(i));
  }
}

void ZeptorProPlugin::ApplyPendingParams() {
  // Reading and clearing the word in one atomic step means that a bit set during the loop waits
  // for the next block instead of being lost.
  const uint32_t pending = fPending.exchange(0, std::memory_order_acquire) & kAllPending;
  // In increasing index order, so that the hum filter ends tuned to base + fine.
  for (uint32_t bits = pending; bits != 0; bits &= bits - 1) {
    // countr_zero finds the lowest set bit and bits & (bits - 1) removes it: 0xC000 handles 14 and
    // then 15.
    const long index = std::countr_zero(bits);
    ApplyParam(index, Param(index));
  }
}

// Expects built cores. It runs both from the full sync and from the per-block update, so a case
// has to give the same result when it is applied twice with one value.
void ZeptorProPlugin::ApplyParam(long index, float v) {
  using C = ZeptorProConvert;
  constexpr auto relaxed = std::memory_order_relaxed;
  switch (static_cast<ZeptorProParam>(index)) {
    case kZeptorUnused:
      return;
    // This switch goes into the core because ProcessBlock runs the noise stage unconditionally.
    // The other four become flags that decide whether ProcessBlock calls their stages at all.
    case kZeptorNoiseEnable:
      fNoise->fEnable.store(C::On(v) ? 1 : 0, relaxed);
      return;
    case kZeptorNoiseSignature:
      fNoise->fSignatureIndex.store(C::Signature(v), relaxed);
      return;
    case kZeptorNoiseThreshold:
      fNoise->fThreshold.store(C::Held(index, v), relaxed);
      return;
    case kZeptorNoiseAdjustLow:
      fNoise->fLowAdjust.store(C::Held(index, v), relaxed);
      return;
    case kZeptorNoiseAdjustMid:
      fNoise->fMidAdjust.store(C::Held(index, v), relaxed);
      return;
    case kZeptorNoiseAdjustHigh:
      fNoise->fHighAdjust.store(C::Held(index, v), relaxed);
      return;
    case kZeptorNoiseAttenuation:
      fNoise->fAttenuation.store(C::Held(index, v), relaxed);
      return;
    case kZeptorNoiseAttack:
      fNoise->fAttackTime.store(C::AttackMs(v), relaxed);
      return;
    case kZeptorNoiseDecay:
      fNoise->fDecayTime.store(C::DecayMs(v), relaxed);
      return;
    case kZeptorRumbleEnable:
      fRumbleOn = C::On(v);
      return;
    case kZeptorRumbleFreq:
      fRumble->setFrequency(C::Held(index, v));
      return;
    case kZeptorRumblePeak:
      fRumble->setPeak(C::Held(index, v));
      return;
    case kZeptorHumEnable:
      fHumOn = C::On(v);
      return;
    // Base and fine are remembered separately so that a change to either one retunes to their sum:
    // 60 with a fine value of -0.5 gives 59.5 Hz.
    case kZeptorHumFreq:
      fHumBase = C::Held(index, v);
      fHum->setFrequency(fHumBase + fHumFine);
      return;
    case kZeptorHumFreqFine:
      fHumFine = C::Held(index, v);
      fHum->setFrequency(fHumBase + fHumFine);
      return;
    case kZeptorHumSensitivity:
      fHum->setWidth(C::HumWidth(v));
      return;
    case kZeptorPopEnable:
      fPopOn = C::On(v);
      return;
    case kZeptorPopSensitivity:
      fPop->setSensitivity(C::Held(index, v));
      return;
    case kZeptorEnhancementEnable:
      fEnhancementOn = C::On(v);
      return;
    case kZeptorEnhancementTreble:
      fExciter->fHarmonics.store(C::TrebleHarmonics(v), relaxed);
      return;
    // Held applies the table's limits first, then Percent scales: 0.5 becomes 50.
    case kZeptorEnhancementBass:
      fBassMax->fHarmonics.store(C::Percent(C::Held(index, v)), relaxed);
      return;
    case kZeptorEnhancementStereo:
      fQuasiStereo->fAmount.store(C::Percent(C::Held(index, v)), relaxed);
      return;
  }
}

// The null checks allow a call before the first FormatChange, or after one without a usable rate,
// when no cores exist.
void ZeptorProPlugin::Reset() {
  if (fNoise) {
    fNoise->Reset();
  }
  if (fHum) {
    fHum->Reset();
  }
  if (fPop) {
    fPop->Reset();
  }
  if (fExciter) {
    fExciter->Reset();
  }
  if (fQuasiStereo) {
    fQuasiStereo->Reset();
  }
  if (fBassMax) {
    fBassMax->Reset();
  }
}

// Expects b to be at most kBlock, the cap ProcessFramesAdd applies. After each stage the swap
// makes src the newest result, so a skipped stage needs no copy and the output code can read src
// whichever stages ran.
void ZeptorProPlugin::ProcessBlock(const float* in, float* out, long b) {
  const bool stereoIn = fNbInChannels[0] == 2;
  const bool stereoOut = fNbOutChannels[0] == 2;
  float* src = fWorkA.data();
  float* dst = fWorkB.data();
  // The stages work on interleaved stereo, so a mono sample is written to both channels.
  if (stereoIn) {
    std::copy(in, in + 2 * b, src);
  } else {
    for (long i = 0; i < b; ++i) {
      src[2 * i] = in[i];
      src[2 * i + 1] = in[i];
    }
  }
  const int frames = static_cast<int>(b);
  if (fRumbleOn) {
    fRumble->Process(src, dst, 2, b);
    std::swap(src, dst);
  }
  if (fHumOn) {
    fHum->Process(src, dst, 2, b);
    std::swap(src, dst);
  }
  if (fPopOn) {
    fPop->Process(src, dst, 2, b);
    std::swap(src, dst);
  }
  fNoise->ProcessStereo(src, dst, frames);
  std::swap(src, dst);
  // Enhancement follows noise reduction, so the harmonics it adds are not themselves treated as
  // noise. Its three cores share one switch and run in a fixed order.
  if (fEnhancementOn) {
    fExciter->ProcessStereo(src, dst, frames);
    std::swap(src, dst);
    fBassMax->ProcessStereo(src, dst, frames);
    std::swap(src, dst);
    fQuasiStereo->ProcessStereo(src, dst, frames);
    std::swap(src, dst);
  }
  // The result is added to what out already holds, so the caller must supply initialised samples.
  // Mono output takes the average: 0.4 and 0.2 add 0.3.
  if (stereoOut) {
    for (long i = 0; i < 2 * b; ++i) {
      out[i] += src[i];
    }
  } else {
    for (long i = 0; i < b; ++i) {
      out[i] += 0.5f * (src[2 * i] + src[2 * i + 1]);
    }
  }
}

void ZeptorProPlugin::ProcessFramesAdd(long n) {
  // Returning here leaves the output buffer as it was, which amounts to adding silence.
  if (n <= 0 || !fCoresBuilt) {
    return;
  }
  // A channel count other than 2 advances by one float per frame, matching the mono branches in
  // ProcessBlock.
  const long inStep = fNbInChannels[0] == 2 ? 2 : 1;
  const long outStep = fNbOutChannels[0] == 2 ? 2 : 1;
  const float* in = fInBufferPtr[0];
  float* out = fOutBufferPtr[0];
  // Pending changes are collected per block, so one made during a long call takes effect at the
  // next block boundary. The last block takes the remainder: an n of kBlock + 10 ends with 10
  // frames.
  for (long done = 0; done < n;) {
    const long b = std::min(kBlock, n - done);
    ApplyPendingParams();
    ProcessBlock(in, out, b);
    in += b * inStep;
    out += b * outStep;
    done += b;
  }
}

ZeptorVanillaPluginClass::ZeptorVanillaPluginClass() : BuiltinEffectClass(kVanillaDescription) {}

void* ZeptorVanillaPluginClass::CreateView(void* object) const {
  return CreateLayoutView(kLayoutName, *this, object);
}

// Uses the same description that the ZeptorProPlugin constructor hands to its base.
ZeptorProPluginClass::ZeptorProPluginClass() : BuiltinEffectClass(kProDescription) {}

void* ZeptorProPluginClass::CreateView(void* object) const {
  return CreateLayoutView(kLayoutName, *this, object);
}
