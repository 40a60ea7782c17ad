// Dispersion: the channel adaptation around the spectral core, its blocks and its bounds.
#include <gtest/gtest.h>

#include <cmath>

#include "Effects/Dispersion.h"
#include "Effects/EffectTestSupport.h"

namespace {

// Renders noise or silence through Dispersion plug-ins and compares the result with shifted input,
// with a second instance or with a bound. Instance builds a plug-in from fClass and sets its four
// parameters, and EffectTest::Render then feeds it interleaved samples in blocks. State carries
// over between renders of one plug-in, so tests that compare two renders use a fresh instance for
// each, while the long feedback test and the clearing test rely on that carry-over.
class DispersionTest : public testing::Test {
 protected:
  std::unique_ptr<VQUEXPlugin> Instance(float high, float low, float feedback, float mix,
                                        float rate = 48000.0f, long maxFrames = 4096) {
    auto plugin = EffectTest::MakeInstance(fClass, rate, maxFrames, -1);
    // The position in this list is the parameter index, so the order must stay that of the
    // plug-in, with one value for each of the kDispersion_Params indices.
    const float values[] = {high, low, feedback, mix};
    for (long i = 0; i < kDispersion_Params; ++i) {
      plugin->SetParamValue(i, values[i]);
    }
    return plugin;
  }

  DispersionPluginClass fClass;
};

// Every bin delayed alike by a whole number of hops is a plain delay: the frames' own
// latency of 1024 samples plus 512 per hop. 32 ms at 48 kHz is exactly 3 hops.
TEST_F(DispersionTest, UniformSpectralDelayIsAPlainDelay) {
  // At 48 kHz, 32 ms is 1536 frames, or 3 * 512, so the expected shift is 1024 + 1536 = 2560
  // frames. The last case has mix 0 and still expects 1024: the dry signal must be held back to
  // line up with the spectral path.
  struct Case {
    float delayMs, mix;
    long frames;
  } const cases[] = {{0.0f, 100.0f, 1024}, {32.0f, 100.0f, 1024 + 3 * 512}, {32.0f, 0.0f, 1024}};
  const auto noise = EffectTest::WhiteNoise(2 * 8192, 61);
  for (const Case& c : cases) {
    auto plugin = Instance(c.delayMs, c.delayMs, 0.0f, c.mix);
    const auto out = EffectTest::Render(*plugin, noise, 2, 2, 512);
    for (size_t i = 0; i < out.size(); ++i) {
      // Samples are interleaved in pairs, so 2560 frames are 5120 samples. The signed type lets
      // the index go negative for the samples before the delay has passed, which must be silent.
      const long from = static_cast<long>(i) - 2 * c.frames;
      ASSERT_NEAR(out[i], from >= 0 ? noise[from] : 0.0f, 1e-5) << c.delayMs << " ms at " << i;
    }
  }
}

TEST_F(DispersionTest, MonoInputReachesBothOutputsAtFullLevel) {
  auto mono = Instance(0.0f, 100.0f, 30.0f, 60.0f);
  auto reference = Instance(0.0f, 100.0f, 30.0f, 60.0f);
  const auto noise = EffectTest::WhiteNoise(4096, 62);
  const auto both = EffectTest::Render(*mono, noise, 1, 2, 512);
  const auto single = EffectTest::Render(*reference, noise, 1, 1, 512);
  for (size_t i = 0; i < single.size(); ++i) {
    ASSERT_EQ(both[2 * i], single[i]);
    ASSERT_EQ(both[2 * i + 1], single[i]);
  }
}

TEST_F(DispersionTest, StereoInputIntoMonoIsAveragedFirst) {
  auto stereo = Instance(10.0f, 100.0f, 30.0f, 60.0f);
  auto averaged = Instance(10.0f, 100.0f, 30.0f, 60.0f);
  const auto noise = EffectTest::WhiteNoise(2 * 4096, 63);
  std::vector<float> mean(4096);
  for (size_t i = 0; i < mean.size(); ++i) {
    // The comparison below is exact, so averaging must come before the delay and feedback and
    // round as this expression does.
    mean[i] = (noise[2 * i] + noise[2 * i + 1]) * 0.5f;
  }
  EXPECT_EQ(EffectTest::Render(*stereo, noise, 2, 1, 4096),
            EffectTest::Render(*averaged, mean, 1, 1, 4096));
}

TEST_F(DispersionTest, OutputDoesNotDependOnTheBlockSize) {
  const auto noise = EffectTest::WhiteNoise(2 * 4096, 64);
  // The block size argument is ignored: each instance is prepared for 4096 frames, and only the
  // length of the calls varies.
  const auto make = [&](long) { return Instance(0.0f, 200.0f, 50.0f, 100.0f); };
  EXPECT_EQ(EffectTest::FirstBlockSizeThatDiffersFor(make, noise, 2, 2), 0);
}

TEST_F(DispersionTest, FeedbackBeyondTheRangeStaysFiniteForAMinute) {
  // "Chirp Sweep" at the top of its feedback range, and a value far beyond any range.
  for (float feedback : {100.0f, 200.0f, -1e30f}) {
    auto plugin = Instance(0.0f, 200.0f, feedback, 100.0f);
    const auto noise = EffectTest::WhiteNoise(2 * 48000, 65, 0.9f);
    float largest = 0.0f;
    // The same second of noise goes into one instance sixty times, so whatever the feedback builds
    // up is kept from pass to pass.
    for (int second = 0; second < 60; ++second) {
      for (float s : EffectTest::Render(*plugin, noise, 2, 2, 512)) {
        // This check has to precede std::max, which keeps its first argument when the second is
        // NaN and would let a NaN slip past the bound below.
        ASSERT_TRUE(std::isfinite(s)) << feedback << " after " << second << " s";
        largest = std::max(largest, std::fabs(s));
      }
    }
    EXPECT_LT(largest, 1e4f) << feedback;
  }
}

TEST_F(DispersionTest, FormatChangeAndResetStartFromAnEmptyLine) {
  const auto noise = EffectTest::WhiteNoise(2 * 4096, 66);
  const std::vector<float> silence(2 * 8192, 0.0f);
  auto plugin = Instance(0.0f, 500.0f, 90.0f, 100.0f);
  EffectTest::Render(*plugin, noise, 2, 2, 512);
  plugin->FormatChange();
  for (float s : EffectTest::Render(*plugin, silence, 2, 2, 512)) {
    ASSERT_EQ(s, 0.0f);
  }
  // The line is filled again so that Reset has something of its own to clear after FormatChange
  // has emptied it.
  EffectTest::Render(*plugin, noise, 2, 2, 512);
  plugin->Reset();
  for (float s : EffectTest::Render(*plugin, silence, 2, 2, 512)) {
    ASSERT_EQ(s, 0.0f);
  }
}

TEST_F(DispersionTest, WithoutFormatChangeNothingIsAdded) {
  std::unique_ptr<VQUEXPlugin> plugin(fClass.CreatePlugin());
  plugin->Reset();
  // The output starts at 0.25 because processing adds to the buffer: an untouched 0.25 shows that
  // nothing was added, and also that the buffer was not overwritten with zeros.
  std::vector<float> in(2 * 64, 0.5f), out(2 * 64, 0.25f);
  plugin->fInBufferPtr[0] = in.data();
  plugin->fOutBufferPtr[0] = out.data();
  plugin->fNbInChannels[0] = plugin->fNbOutChannels[0] = 2;
  plugin->ProcessFramesAdd(64);
  EXPECT_EQ(out, std::vector<float>(2 * 64, 0.25f));
}

TEST_F(DispersionTest, CallsLongerThanTheLargestFrameCountStayInsideTheWorkBuffers) {
  // Prepared for 16 frames but rendered with a block size of 2000, which is 125 times as long.
  auto plugin = Instance(0.0f, 100.0f, 0.0f, 100.0f, 48000.0f, 16);
  const auto noise = EffectTest::WhiteNoise(2 * 4096, 67);
  EXPECT_TRUE(EffectTest::AllFinite(EffectTest::Render(*plugin, noise, 2, 2, 2000)));
}

}  // namespace
