/*
 * Multiplies the frames of a clip range by a gain that moves along a curve from the first frame to
 * the last. CurveFor turns the attenuation, the curve type and the direction into a start gain and
 * its steps, and PerformFade applies them block by block. The running gain is carried from one
 * block to the next, so the blocks of a clip must come in order. The two fade classes differ in
 * their parameter type, dialog title and direction flag.
 */
#include "OfflineProcessing/OfflineAudioProcessorFade.h"

#include <cmath>

#include "OfflineProcessing/OfflineAudioClipLoop.h"
#include "OfflineProcessing/OfflineAudioProcessorDialogs.h"
#include "OfflineProcessing/OfflineAudioProcessorGain.h"

namespace {

// The gain of the first frame, the per-frame step and the per-block step of one clip.
// Linear curves add their steps, logarithmic ones multiply by them. Steps and running
// gains are kept in double precision: single-precision steps drift by parts in 10^3 over a
// block of 32768 frames, and the gain would then jump back at every block start.
struct FadeCurve {
  bool logarithmic;
  double start;
  double frameStep;
  double blockStep;

  void Advance(double& gain, double step) const {
    if (logarithmic) {
      gain *= step;
    } else {
      gain += step;
    }
  }
};

FadeCurve CurveFor(const OfflineAudioFadeParams& settings, bool fadeIn, VostTime frames) {
  const double N = double(frames);
  // The quiet end of the fade: an attenuation of 60 dB gives 10 ^ -3 = 0.001.
  const double g0 = OfflineAudioProcessorGain::FactorFromDB(-settings.fAttenuationDB);
  const double block = double(kOfflineBlockFrames);
  if (settings.fFadeType == OfflineAudioFadeParams::kFadeLogarithmic) {
    // The power of ten covered by the whole range. A 60 dB fade in has a = 3: it starts at 0.001
    // and would reach 0.001 * 10 ^ 3 = 1 after N steps, so the last frame is one step below full
    // level.
    const double a = double(fadeIn ? settings.fAttenuationDB : -settings.fAttenuationDB) / 20.0;
    return {true, fadeIn ? g0 : 1.0, std::pow(10.0, a / N), std::pow(10.0, a * block / N)};
  }
  // A fade out to 0.001 over 4 frames steps by -0.24975 and gives 1, 0.75025, 0.5005 and 0.25075;
  // the value 0.001 itself would belong to the frame after the range.
  const double d = (fadeIn ? 1.0 - g0 : g0 - 1.0) / N;
  return {false, fadeIn ? g0 : 1.0, d, d * block};
}

bool RunFadeDialog(OfflineAudioProcessorParams* params, const char* title) {
  OfflineAudioProcessorDialogs* dialogs = OfflineAudioProcessorDialogs::Get();
  auto* fade = dynamic_cast<OfflineAudioFadeParams*>(params);
  if (dialogs == nullptr || fade == nullptr) return true;
  // The dialog writes straight into the parameters, so they hold the entered values after Cancel
  // as well.
  return dialogs->RunFadeDialog(title, &fade->fAttenuationDB, &fade->fFadeType);
}

VostErr PerformFade(OfflineAudioProcessorParams* params, bool fadeIn) {
  auto* fade = dynamic_cast<OfflineAudioFadeParams*>(params);
  // The loop over the clips is not reached on this path, so the progress is completed here.
  if (fade == nullptr || !std::isfinite(fade->fAttenuationDB)) {
    params->SetProgress(1.0f);
    return OfflineErr(kVostAudioProcFailed);
  }
  return OfflineForEachClip(*params, [params, fade, fadeIn](const OfflineAudioClip& clip) {
    // The steps depend on the length of the clip range, so a short and a long range both run
    // through the whole curve.
    const FadeCurve curve = CurveFor(*fade, fadeIn, clip.frames);
    double blockGain = curve.start;
    return OfflineProcessClip(*params, clip, [&](float* block, VostTime n) {
      // The frames advance a copy, so rounding gathered inside a block ends with that block.
      double gain = blockGain;
      for (VostTime f = 0; f < n; ++f) {
        const float g = float(gain);
        for (long c = 0; c < clip.channels; ++c) block[f * clip.channels + c] *= g;
        curve.Advance(gain, curve.frameStep);
      }
      // This step is made for a block of kOfflineBlockFrames frames; after the last block of a
      // clip its result is not used again.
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
