// Spectral Distortion: how the effect feeds its core and routes the channels.
#include <gtest/gtest.h>

#include <cmath>

#include "DSP/DSPM/DSPMSpecMax.h"
#include "Effects/EffectReference.h"
#include "Effects/SpecMax.h"

namespace {

using namespace EffectTest;

// The core alone, fed in blocks of at most 512 frames, as the effect should feed it.
std::vector<float> CoreAlone(const std::vector<float>& in, int channels, float rate,
                             const float (&p)[5]) {
  // A new core for each call, so every reference starts with no memory of earlier input.
  DSPMSpecMax core;
  core.Init(rate, 10);
  core.fDriveGain = p[0];
  core.fDriveSlope = p[1];
  core.fPostSlope = p[2];
  core.fPostGain = p[3];
  // Mix is the wet share in percent: 70 leaves a dry proportion of 0.3.
  core.fDryProportion = 1.0f - 0.01f * p[4];
  const long frames = static_cast<long>(in.size()) / channels;
  std::vector<float> out(in.size());
  // 6000 frames make eleven blocks of 512 and one of 368. The effect is rendered in calls of 1300,
  // whose boundaries fall elsewhere, so exact equality also needs a core whose output does not
  // depend on where its input is cut.
  for (long start = 0; start < frames; start += 512) {
    const int m = static_cast<int>(std::min(512L, frames - start));
    if (channels == 2) {
      core.ProcessStereo(in.data() + 2 * start, out.data() + 2 * start, m);
    } else {
      core.ProcessMono(in.data() + start, out.data() + start, m);
    }
  }
  return out;
}

TEST(SpectralDistortion, RoutesEachChannelLayoutThroughTheCore) {
  const SpecMaxPluginClass pluginClass;
  const float p[5] = {20, 3, -2, -10, 70};
  const auto stereo = WhiteNoise(2 * 6000, 81);
  const auto mono = WhiteNoise(6000, 82);
  std::vector<float> summed(6000);
  for (long i = 0; i < 6000; ++i) {
    // The channels are averaged, not added. The comparison below is exact, so the effect's own
    // downmix has to round to the same values.
    summed[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
  }
  // Each layout gets its own instance, because the core keeps memory between calls and would carry
  // the tail of one layout into the next.
  const auto make = [&] { return MakeWithValues(pluginClass, 48000.0f, {p[0], p[1], p[2], p[3], p[4]}, 1300); };
  {
    auto plugin = make();
    EXPECT_EQ(Render(*plugin, stereo, 2, 2, 1300), CoreAlone(stereo, 2, 48000.0f, p));
  }
  {
    auto plugin = make();
    EXPECT_EQ(Render(*plugin, mono, 1, 1, 1300), CoreAlone(mono, 1, 48000.0f, p));
  }
  {
    auto plugin = make();
    EXPECT_EQ(Render(*plugin, stereo, 2, 1, 1300), CoreAlone(summed, 1, 48000.0f, p));
  }
  {
    auto plugin = make();
    const auto out = Render(*plugin, mono, 1, 2, 1300);
    const auto core = CoreAlone(mono, 1, 48000.0f, p);
    for (long i = 0; i < 6000; ++i) {
      ASSERT_EQ(out[2 * i], core[i]);
      ASSERT_EQ(out[2 * i + 1], core[i]);
    }
  }
}

TEST(SpectralDistortion, MixSetsTheCoresDryShare) {
  const SpecMaxPluginClass pluginClass;
  // Mix values outside 0 to 100 act as the nearest limit: 250 gives a dry share of 0 and -20 gives
  // 1.
  const struct {
    float mix, dry;
  } cases[] = {{100, 0}, {0, 1}, {50, 0.5f}, {250, 0}, {-20, 1}};
  for (const auto& c : cases) {
    auto plugin = MakeWithValues(pluginClass, 48000.0f, {0, 0, 0, 0, c.mix}, 512);
    // A call with no frames still hands the cache to the core.
    plugin->ProcessFramesAdd(0);
    const auto* core = static_cast<SpecMaxPlugin&>(*plugin).Core();
    EXPECT_FLOAT_EQ(core->fDryProportion.load(), c.dry) << c.mix;
  }
}

TEST(SpectralDistortion, SecondFormatChangeStartsTheCoreFromSilence) {
  const SpecMaxPluginClass pluginClass;
  auto used = MakeWithValues(pluginClass, 48000.0f, {20, 0, 0, 0, 100}, 512);
  auto fresh = MakeWithValues(pluginClass, 48000.0f, {20, 0, 0, 0, 100}, 512);
  Render(*used, WhiteNoise(2 * 5000, 83), 2, 2, 512);
  // One instance has 5000 frames of noise behind it and the other has none, so exact equality on
  // the next input means nothing of that noise survives the call.
  used->FormatChange();
  const auto in = WhiteNoise(2 * 4096, 84);
  EXPECT_EQ(Render(*used, in, 2, 2, 512), Render(*fresh, in, 2, 2, 512));
}

TEST(SpectralDistortion, NewInstanceHasItsOwnCacheValuesAndResetsWithoutACore) {
  const SpecMaxPluginClass pluginClass;
  std::unique_ptr<VQUEXPlugin> plugin(pluginClass.CreatePlugin());
  // Called straight after creation, before any format is set, so Reset has to cope with having no
  // core yet.
  plugin->Reset();
  const float expected[] = {0, 0, 0, 0, 100};
  for (long i = 0; i < 5; ++i) {
    EXPECT_EQ(plugin->GetParamValue(i), expected[i]) << i;
  }
}

TEST(SpectralDistortion, ResetClearsTheOverlapMemory) {
  const SpecMaxPluginClass pluginClass;
  auto plugin = MakeWithValues(pluginClass, 48000.0f, {20, 0, 0, 0, 100}, 512);
  Render(*plugin, WhiteNoise(2 * 5000, 85), 2, 2, 512);
  plugin->Reset();
  // At mix 100 there is no dry share and the new input is silent, so a sample other than zero
  // could only be left over from the noise.
  for (float s : Render(*plugin, std::vector<float>(2 * 4096, 0.0f), 2, 2, 512)) {
    ASSERT_EQ(s, 0.0f);
  }
}

}  // namespace

namespace {

// Every corner of the gain and slope ranges, on noise with silent stretches: steep slopes
// at their limits drive the spectrum's ends by hundreds of decibels, which must saturate
// rather than overflow into infinities and NaN.
TEST(SpectralDistortion, ExtremeGainsAndSlopesStayFinite) {
  const SpecMaxPluginClass pluginClass;
  auto input = WhiteNoise(8192 * 2, 21);
  // The offsets count samples, not frames: with two channels, frames 2048 to 4095 are silent and
  // noise lies on both sides.
  std::fill(input.begin() + 4096, input.begin() + 8192, 0.0f);
  for (int corner = 0; corner < 16; ++corner) {
    auto plugin = MakeInstance(pluginClass, 48000.0f, 512);
    for (long param = 0; param < 4; ++param) {
      // Each bit of corner picks the limit of one parameter: corner 5 is binary 0101, so
      // parameters 0 and 2 go to 100 while 1 and 3 go to -100.
      plugin->SetParamValue(param, (corner >> param) & 1 ? 100.0f : -100.0f);
    }
    plugin->SetParamValue(4, 100.0f);
    ASSERT_TRUE(AllFinite(Render(*plugin, input, 2, 2, 512))) << "corner " << corner;
  }
}

}  // namespace
