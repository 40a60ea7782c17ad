#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "DSP/DSPM/DSPMBassMax.h"
#include "DSP/DSPM/DSPMExciter.h"
#include "DSP/DSPM/DSPMFilterHum.h"
#include "DSP/DSPM/DSPMFilterRumble.h"
#include "DSP/DSPM/DSPMNoiseReduction.h"
#include "DSP/DSPM/DSPMPopRemoval.h"
#include "DSP/DSPM/DSPMQuasiStereo.h"
#include "Effects/BuiltinEffect.h"

// The noise-reduction plug-in: rumble, hum and pop removal, spectral noise reduction and
// an enhancement chain (exciter, bass maximizer, quasi-stereo), each a processing core of
// the DSP library run in a fixed order. Two classes ("Zeptor 1.6" and "Zeptor Pro") share
// the instance and the parameter table and differ in their presets and their editor.
//
// Threads: SetParamValue (interface thread) only stores the value and marks it pending;
// the audio thread hands pending values to the cores at the start of each block of at most
// 512 frames, so no core setting changes while a block is being processed.

inline constexpr long kZeptorPro_Params = 23;

enum ZeptorProParam : long {
  kZeptorUnused = 0,
  kZeptorNoiseEnable,
  kZeptorNoiseSignature,
  kZeptorNoiseThreshold,
  kZeptorNoiseAdjustLow,
  kZeptorNoiseAdjustMid,
  kZeptorNoiseAdjustHigh,
  kZeptorNoiseAttenuation,
  kZeptorNoiseAttack,
  kZeptorNoiseDecay,
  kZeptorRumbleEnable,
  kZeptorRumbleFreq,
  kZeptorRumblePeak,
  kZeptorHumEnable,
  kZeptorHumFreq,
  kZeptorHumFreqFine,
  kZeptorHumSensitivity,
  kZeptorPopEnable,
  kZeptorPopSensitivity,
  kZeptorEnhancementEnable,
  kZeptorEnhancementTreble,
  kZeptorEnhancementBass,
  kZeptorEnhancementStereo,
};

inline constexpr int kZeptorNoiseSignatureCount = 11;

// The option texts of "Noise Signature", in option order.
extern const char* const g_noiseSigNames[kZeptorNoiseSignatureCount];
// The descriptors, in parameter order; both classes answer these.
extern const QUEXParamInfo g_paramInfos[kZeptorPro_Params];

// The conversions from a parameter value to what its core receives. Values beyond the
// parameter's range (or NaN) are held to it first, so no core ever sees a setting it cannot
// work with.
struct ZeptorProConvert {
  // The option an integer part selects; anything outside the options (and NaN) selects 0.
  static int32_t Signature(float v);
  static float AttackMs(float v);
  static float DecayMs(float v);
  static float HumWidth(float sensitivity);
  static float TrebleHarmonics(float v);
  static float Percent(float v);
  // A switch is on for any value other than 0 (NaN is off).
  static bool On(float v);
  // v held to the parameter's absolute range; NaN becomes the parameter's default.
  static float Held(long index, float v);
};

class ZeptorProPlugin final : public BuiltinEffectPlugin<kZeptorPro_Params> {
 public:
  static constexpr long kBlock = DSPMNoiseReduction::kProcessBufferIs512Frames;
  static constexpr int kSpectrumOrder = 10;
  // With every stage off the chain delays the signal by this many frames (the noise
  // reducer's gathering block and its two half-overlapping spectra).
  static constexpr long kLatency = kBlock + (1L << kSpectrumOrder);

  explicit ZeptorProPlugin(const VQUEXPluginClass* pluginClass);
  ~ZeptorProPlugin() override;

  bool FormatChange() override;
  bool SetParamValue(long index, float value) override;
  void ProcessFramesAdd(long n) override;
  void Reset() override;

  // What the cores were last given; for tests and diagnostics, read on the thread that
  // processes.
  bool CoresBuilt() const { return fCoresBuilt; }
  bool RumbleOn() const { return fRumbleOn; }
  bool HumOn() const { return fHumOn; }
  bool PopOn() const { return fPopOn; }
  bool EnhancementOn() const { return fEnhancementOn; }
  const DSPMNoiseReduction* NoiseReduction() const { return fNoise.get(); }
  const DSPMFilterRumble* Rumble() const { return fRumble.get(); }
  DSPMFilterHum* Hum() const { return fHum.get(); }
  const DSPMPopRemoval* Pop() const { return fPop.get(); }
  const DSPMExciter* Exciter() const { return fExciter.get(); }
  const DSPMBassMax* BassMax() const { return fBassMax.get(); }
  const DSPMQuasiStereo* QuasiStereo() const { return fQuasiStereo.get(); }

 private:
  void SyncSubModulesFromParamCache();
  void ApplyPendingParams();
  void ApplyParam(long index, float value);
  void ProcessBlock(const float* in, float* out, long b);

  std::atomic<uint32_t> fPending{0};
  bool fCoresBuilt = false;
  bool fRumbleOn = false;
  bool fHumOn = false;
  bool fPopOn = false;
  bool fEnhancementOn = false;
  float fHumBase = 0.0f;
  float fHumFine = 0.0f;
  std::unique_ptr<DSPMNoiseReduction> fNoise;
  std::unique_ptr<DSPMFilterRumble> fRumble;
  std::unique_ptr<DSPMFilterHum> fHum;
  std::unique_ptr<DSPMPopRemoval> fPop;
  std::unique_ptr<DSPMExciter> fExciter;
  std::unique_ptr<DSPMBassMax> fBassMax;
  std::unique_ptr<DSPMQuasiStereo> fQuasiStereo;
  // One block of interleaved stereo each; every stage reads one and writes the other.
  std::array<float, 2 * kBlock> fWorkA{};
  std::array<float, 2 * kBlock> fWorkB{};
};

// The two classes differ in their name, their presets and the layout of their editor.
// Their editor lives in the interface layer, which installs a view factory that knows the
// layout; without one, CreateView answers null and the host opens the generic editor.
class ZeptorVanillaPluginClass final
    : public BuiltinEffectClass<ZeptorVanillaPluginClass, ZeptorProPlugin, kZeptorPro_Params> {
 public:
  static constexpr const char* kLayoutName = "MIZeptorVanilla";
  ZeptorVanillaPluginClass();
  void* CreateView(void* object) const override;
};

class ZeptorProPluginClass final
    : public BuiltinEffectClass<ZeptorProPluginClass, ZeptorProPlugin, kZeptorPro_Params> {
 public:
  static constexpr const char* kLayoutName = "MIZeptorPro";
  ZeptorProPluginClass();
  void* CreateView(void* object) const override;
};
