#include "OfflineProcessing/OfflineAudioProcessorFade.h"

#include <cmath>

#include "OfflineProcessing/OfflineAudioClipLoop.h"
#include "OfflineProcessing/OfflineAudioProcessorDialogs.h"
#include "OfflineProcessing/OfflineAudioProcessorGain.h"

namespace {

// 10 ^ x: the power in double precision, rounded to a float.
float PowerOfTen(float x) { return float(std::pow(10.0, double(x))); }

// The gain of the first frame, the per-frame step and the per-block step of one clip.
// Linear curves add their steps, logarithmic ones multiply by them.
struct FadeCurve {
  bool logarithmic;
  float start;
  float frameStep;
  float blockStep;

  void Advance(float& gain, float step) const {
    if (logarithmic) {
      gain *= step;
    } else {
      gain += step;
    }
  }
};

FadeCurve CurveFor(const OfflineAudioFadeParams& settings, bool fadeIn, VostTime frames) {
  const float N = float(frames);
  const float g0 = OfflineAudioProcessorGain::FactorFromDB(-settings.fAttenuationDB);
  if (settings.fFadeType == OfflineAudioFadeParams::kFadeLogarithmic) {
    const float a = (fadeIn ? settings.fAttenuationDB : -settings.fAttenuationDB) / 20.0f;
    return {true, fadeIn ? g0 : 1.0f, PowerOfTen(a / N), PowerOfTen(a * float(kOfflineBlockFrames) / N)};
  }
  const float d = (fadeIn ? 1.0f - g0 : g0 - 1.0f) / N;
  return {false, fadeIn ? g0 : 1.0f, d, d * float(kOfflineBlockFrames)};
}

bool RunFadeDialog(OfflineAudioProcessorParams* params, const char* title) {
  OfflineAudioProcessorDialogs* dialogs = OfflineAudioProcessorDialogs::Get();
  auto* fade = dynamic_cast<OfflineAudioFadeParams*>(params);
  if (dialogs == nullptr || fade == nullptr) return true;
  return dialogs->RunFadeDialog(title, &fade->fAttenuationDB, &fade->fFadeType);
}

VostErr PerformFade(OfflineAudioProcessorParams* params, bool fadeIn) {
  auto* fade = dynamic_cast<OfflineAudioFadeParams*>(params);
  if (fade == nullptr || !std::isfinite(fade->fAttenuationDB)) {
    params->SetProgress(1.0f);
    return OfflineErr(kVostAudioProcFailed);
  }
  return OfflineForEachClip(*params, [params, fade, fadeIn](const OfflineAudioClip& clip) {
    const FadeCurve curve = CurveFor(*fade, fadeIn, clip.frames);
    float blockGain = curve.start;
    return OfflineProcessClip(*params, clip, [&](float* block, VostTime n) {
      float gain = blockGain;
      for (VostTime f = 0; f < n; ++f) {
        for (long c = 0; c < clip.channels; ++c) block[f * clip.channels + c] *= gain;
        curve.Advance(gain, curve.frameStep);
      }
      curve.Advance(blockGain, curve.blockStep);
    });
  });
}

}  // namespace

std::unique_ptr<OfflineAudioProcessorParams> OfflineAudioProcessorFadeIn::CreateDefaultParams() {
  return std::make_unique<OfflineAudioProcessorFadeInParams>();
}

bool OfflineAudioProcessorFadeIn::DisplayAudioProcessorConfiguration(OfflineAudioProcessorParams* params) {
  return RunFadeDialog(params, "Fade In");
}

VostErr OfflineAudioProcessorFadeIn::PerformAudioProcessing(OfflineAudioProcessorParams* params) {
  return PerformFade(params, true);
}

std::unique_ptr<OfflineAudioProcessorParams> OfflineAudioProcessorFadeOut::CreateDefaultParams() {
  return std::make_unique<OfflineAudioProcessorFadeOutParams>();
}

bool OfflineAudioProcessorFadeOut::DisplayAudioProcessorConfiguration(OfflineAudioProcessorParams* params) {
  return RunFadeDialog(params, "Fade Out");
}

VostErr OfflineAudioProcessorFadeOut::PerformAudioProcessing(OfflineAudioProcessorParams* params) {
  return PerformFade(params, false);
}
