/*
 * Measures fade curves by sending constant samples of 1.0 through the fade processors, so that
 * each output sample is the gain applied to it. Short fades are compared with values worked out by
 * hand, and long ones with the formula of the curve, above all where one processing block meets
 * the next. The other tests cover default settings, what the dialog writes back and the refusal of
 * an attenuation that is not a number.
 */
#include "OfflineProcessing/OfflineAudioProcessorFade.h"

#include <gtest/gtest.h>

#include <cmath>

#include "OfflineProcessing/OfflineScriptedDialogs.h"
#include "OfflineProcessing/OfflineTestIO.h"

namespace {

// The writer belongs to the local params, so its samples are copied out by the return before both
// go away.
std::vector<float> Fade(bool fadeIn, float attenuation, int32_t type, VostTime frames, long channels = 1) {
  OfflineAudioProcessor* processor = fadeIn ? static_cast<OfflineAudioProcessor*>(OfflineAudioProcessorFadeIn::GetInstance())
                                            : static_cast<OfflineAudioProcessor*>(OfflineAudioProcessorFadeOut::GetInstance());
  auto params = processor->CreateDefaultParams();
  // Both fades keep their settings in this common base, so one cast serves either direction.
  auto* fade = dynamic_cast<OfflineAudioFadeParams*>(params.get());
  fade->fAttenuationDB = attenuation;
  fade->fFadeType = type;
  OfflineTestPair pair = OfflineAdoptMemoryPair(*params, std::vector<float>(size_t(frames * channels), 1.0f), channels);
  EXPECT_TRUE(processor->PerformAudioProcessing(params.get()).IsOK());
  EXPECT_EQ(params->GetProgress(), 1.0f);
  return pair.writer->samples;
}

TEST(OfflineAudioProcessorFade, LinearFadeInOfFourFramesStartsAtTheAttenuation) {
  const std::vector<float> gains = Fade(true, 60.0f, OfflineAudioFadeParams::kFadeLinear, 4);
  // An attenuation of 60 dB is a gain of 10^(-60/20) = 0.001. Each of the four frames adds 0.999 /
  // 4 = 0.24975, so 1.0 would be reached at frame 4, one past the end.
  const std::vector<float> expected = {0.001f, 0.25075f, 0.5005f, 0.75025f};
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(gains[i], expected[i], 1e-6f) << i;
  EXPECT_EQ(gains[0], 0.001f);
}

TEST(OfflineAudioProcessorFade, LogarithmicFadeOutOfTwoFramesStartsAtFullLevel) {
  const std::vector<float> gains = Fade(false, 20.0f, OfflineAudioFadeParams::kFadeLogarithmic, 2);
  EXPECT_EQ(gains[0], 1.0f);
  // Halfway through a 20 dB fade the level is down by 10 dB: 10^(-0.5) = 0.316228. The full 20 dB
  // would fall on frame 2, which is outside the range.
  EXPECT_NEAR(gains[1], 0.316228f, 1e-6f);
}

TEST(OfflineAudioProcessorFade, AnUnknownFadeTypeIsLinearAndEveryChannelGetsTheFramesGain) {
  // Type 7 matches neither curve, and the result must equal the linear fade exactly, not just
  // closely.
  EXPECT_EQ(Fade(true, 60.0f, 7, 1000), Fade(true, 60.0f, OfflineAudioFadeParams::kFadeLinear, 1000));
  const std::vector<float> stereo = Fade(false, 30.0f, OfflineAudioFadeParams::kFadeLinear, 1000, 2);
  const std::vector<float> mono = Fade(false, 30.0f, OfflineAudioFadeParams::kFadeLinear, 1000);
  for (size_t f = 0; f < 1000; ++f) {
    // Samples are interleaved, so frame f sits at 2f and 2f + 1; a gain that advanced per sample
    // instead of per frame would fail here.
    ASSERT_EQ(stereo[2 * f], mono[f]);
    ASSERT_EQ(stereo[2 * f + 1], mono[f]);
  }
}

struct LongFade {
  const char* name;
  bool fadeIn;
  int32_t type;
};

class OfflineAudioProcessorLongFade : public ::testing::TestWithParam<LongFade> {};

// The gain restarts each block from a block gain: block k must start where the closed form
// is at frame 32768 k, not where the first block started. Within a block the gain is carried
// in double precision, so it stays within a part in 10^4 of the closed form.
TEST_P(OfflineAudioProcessorLongFade, FollowsTheClosedFormAcrossBlockBoundaries) {
  const LongFade& c = GetParam();
  // Three full blocks of 32768 frames and a last one of 1696.
  constexpr VostTime kFrames = 100000;
  // Here a is the fade's depth in powers of ten, 60 / 20 = 3, and g0 = 10^-3 is the gain at the
  // quiet end.
  const double A = 60.0, a = A / 20.0, g0 = 0.001;
  const std::vector<float> gains = Fade(c.fadeIn, float(A), c.type, kFrames);
  const auto closed = [&](double f) {
    const double x = f / double(kFrames);
    if (c.type == OfflineAudioFadeParams::kFadeLogarithmic) return c.fadeIn ? std::pow(10.0, a * (x - 1.0)) : std::pow(10.0, -a * x);
    return c.fadeIn ? g0 + (1.0 - g0) * x : 1.0 - (1.0 - g0) * x;
  };
  // The tolerance is relative: near the quiet end, at a gain of 0.001, it allows a difference of
  // just 1e-7.
  for (VostTime f = 0; f < kFrames; ++f) ASSERT_NEAR(gains[size_t(f)], closed(double(f)), 1e-4 * closed(double(f))) << f;
  for (VostTime edge : {32768, 65536}) {
    // The change across a block edge must be an ordinary one-frame step. For the linear curves
    // that is about 1e-5 with roughly 6e-7 allowed, which reveals a small jump that the looser
    // check above would let pass.
    const double step = closed(double(edge)) - closed(double(edge - 1));
    EXPECT_NEAR(double(gains[size_t(edge)]) - double(gains[size_t(edge - 1)]), step, std::fabs(step) * 0.05 + 1e-7)
        << edge;
  }
}

INSTANTIATE_TEST_SUITE_P(Curves, OfflineAudioProcessorLongFade,
                         ::testing::Values(LongFade{"LinearIn", true, OfflineAudioFadeParams::kFadeLinear},
                                           LongFade{"LinearOut", false, OfflineAudioFadeParams::kFadeLinear},
                                           LongFade{"LogIn", true, OfflineAudioFadeParams::kFadeLogarithmic},
                                           LongFade{"LogOut", false, OfflineAudioFadeParams::kFadeLogarithmic}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OfflineAudioProcessorFade, DefaultsAreSixtyDecibelsLinearAndTheDialogIsTitled) {
  auto params = OfflineAudioProcessorFadeOut::GetInstance()->CreateDefaultParams();
  auto* fade = dynamic_cast<OfflineAudioProcessorFadeOutParams*>(params.get());
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->fAttenuationDB, 60.0f);
  EXPECT_EQ(fade->fFadeType, OfflineAudioFadeParams::kFadeLinear);
  OfflineScriptedDialogs dialogs;
  // The dialog is declined, yet the values entered in it are still stored in the params; the false
  // result alone tells the caller not to proceed.
  dialogs.proceed = false;
  dialogs.attenuation = 12.0f;
  dialogs.fadeTypeAnswer = 1;
  EXPECT_FALSE(OfflineAudioProcessorFadeOut::GetInstance()->DisplayAudioProcessorConfiguration(params.get()));
  EXPECT_EQ(dialogs.lastTitle, "Fade Out");
  EXPECT_EQ(fade->fAttenuationDB, 12.0f);
  EXPECT_EQ(fade->fFadeType, 1);
  auto in = OfflineAudioProcessorFadeIn::GetInstance()->CreateDefaultParams();
  OfflineAudioProcessorFadeIn::GetInstance()->DisplayAudioProcessorConfiguration(in.get());
  EXPECT_EQ(dialogs.lastTitle, "Fade In");
}

TEST(OfflineAudioProcessorFade, ANonFiniteAttenuationIsRefused) {
  auto params = OfflineAudioProcessorFadeIn::GetInstance()->CreateDefaultParams();
  // No usable gain can come from NaN, so the processor must fail before the first write.
  dynamic_cast<OfflineAudioFadeParams*>(params.get())->fAttenuationDB = NAN;
  OfflineTestPair pair = OfflineAdoptMemoryPair(*params, {1.0f}, 1);
  EXPECT_EQ(OfflineAudioProcessorFadeIn::GetInstance()->PerformAudioProcessing(params.get()).code, kVostAudioProcFailed);
  EXPECT_TRUE(pair.writer->writes.empty());
}

}  // namespace
