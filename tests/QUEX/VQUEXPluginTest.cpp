/*
 * Checks how a plug-in mixes input and processed signal when bypass changes between blocks, and
 * that bypass and parameters can change from another thread. The fixture wires a gain plug-in to
 * its own buffers, runs blocks through ProtectedProcessFramesOverwrite and compares them with the
 * ramp computed in Expected. A block's result depends on the bypass state of the block before as
 * well as the present one, so several tests run a block first to settle it. The tests at the end
 * build their own plug-in and buffers.
 */
#include "Source/QUEX/VQUEXPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "QUEX/QUEXTestPlugins.h"

namespace {

using quex_test::GainPlugin;
using quex_test::TestPluginClass;

constexpr long kFrames = 8;

// A gain of -1 makes the processed signal the negated input, so dry and processed differ
// in every sample and a crossfade shows in each frame.
class VQUEXPluginBypassTest : public ::testing::Test {
 protected:
  void SetUp() override { Prepare(1); }

  // Builds a fresh plug-in, so bypass history and call count start again; a test may call it after
  // SetUp to change the channel count.
  void Prepare(int channels) {
    fChannels = channels;
    fIn.resize(static_cast<std::size_t>(kFrames * channels));
    for (std::size_t i = 0; i < fIn.size(); ++i) {
      fIn[i] = static_cast<float>(i + 1);
    }
    fOut.assign(fIn.size(), 0.0f);
    fPlugin = std::make_unique<GainPlugin>(&fClass);
    // Taken once both vectors have their final size. Later assigns keep that size, so the
    // plug-in's pointers stay good.
    fPlugin->fInBufferPtr[0] = fIn.data();
    fPlugin->fOutBufferPtr[0] = fOut.data();
    fPlugin->fNbInChannels[0] = channels;
    fPlugin->fNbOutChannels[0] = channels;
    fPlugin->fMaxFramesPerCall = kFrames;
    fPlugin->fSampleRate = 48000.0f;
    ASSERT_TRUE(fPlugin->FormatChange());
    fPlugin->SetParamValue(0, -1.0f);
  }

  void RunBlock() { fPlugin->ProtectedProcessFramesOverwrite(kFrames); }

  // out = in × g + processed × (1 − g), g from g0 by step per frame, in single precision.
  std::vector<float> Expected(float g0, float step) const {
    std::vector<float> expected(fIn.size());
    float g = g0;
    // From g0 = 1 and step = -1/8, frame 3 of a mono block has g = 0.625, and its sample 4 becomes
    // 4 × 0.625 - 4 × 0.375 = 1.
    for (long frame = 0; frame < kFrames; ++frame) {
      for (int c = 0; c < fChannels; ++c) {
        const std::size_t i = static_cast<std::size_t>(frame * fChannels + c);
        expected[i] = fIn[i] * g + (-fIn[i]) * (1.0f - g);
      }
      // Steps once per frame, after its channels. The last frame uses g0 + 7 × step, so the block
      // stops one step short of the end value.
      g += step;
    }
    return expected;
  }

  // Declared before fPlugin, so it is destroyed after the plug-in that points to it.
  TestPluginClass fClass{"Tests", "Gain"};
  std::unique_ptr<GainPlugin> fPlugin;
  std::vector<float> fIn;
  std::vector<float> fOut;
  int fChannels = 1;
};

struct BypassCase {
  const char* name;
  std::optional<bool> warmUpBypass;  // one block run before, to settle the previous state
  // Set one after another with no block between, so only the last one counts against the settled
  // state.
  std::vector<bool> togglesBeforeBlock;
  float g0;
  // The change of g over a whole block; the test divides it by kFrames to get the step.
  float stepTimesFrames;
  // Whether the plug-in's own processing runs for the block; bypass held on skips it.
  bool processes;
};

const BypassCase kBypassCases[] = {
    {"first block after construction fades in from dry", std::nullopt, {}, 1.0f, -1.0f, true},
    {"switching on fades processed to dry", false, {true}, 0.0f, 1.0f, true},
    {"switching off fades dry to processed", true, {false}, 1.0f, -1.0f, true},
    {"on and off between two blocks leaves no fade", false, {true, false}, 0.0f, 0.0f, true},
    {"off and on while held leaves the input as it is", true, {false, true}, 1.0f, 0.0f, false},
    {"held on copies the input", true, {}, 1.0f, 0.0f, false},
    {"held off gives the processed signal", false, {}, 0.0f, 0.0f, true},
};

TEST_F(VQUEXPluginBypassTest, EachBypassTransitionGivesItsBlock) {
  for (const BypassCase& c : kBypassCases) {
    SCOPED_TRACE(c.name);
    Prepare(1);
    // Asks whether a value is present, not whether it is true: a warm-up with bypass off runs too.
    if (c.warmUpBypass) {
      fPlugin->SetByPass(*c.warmUpBypass);
      RunBlock();
    }
    for (bool byPass : c.togglesBeforeBlock) {
      fPlugin->SetByPass(byPass);
    }
    // The warm-up block may have processed, so only the difference counts.
    const int callsBefore = fPlugin->fProcessCalls;
    // Stale output from the previous block must not leak into the result.
    fOut.assign(fOut.size(), std::numeric_limits<float>::quiet_NaN());
    RunBlock();

    EXPECT_EQ(fPlugin->fProcessCalls - callsBefore, c.processes ? 1 : 0);
    const std::vector<float> expected = Expected(c.g0, c.stepTimesFrames / static_cast<float>(kFrames));
    for (std::size_t i = 0; i < fOut.size(); ++i) {
      EXPECT_FLOAT_EQ(fOut[i], expected[i]) << "sample " << i;
    }
  }
}

TEST_F(VQUEXPluginBypassTest, SwitchingOnStartsProcessedAndEndsSevenEighthsDry) {
  RunBlock();
  fPlugin->SetByPass(true);
  RunBlock();
  EXPECT_FLOAT_EQ(fOut.front(), -fIn.front());
  const float last = fIn.back();
  // For the last sample, 8, this is 7 - 1 = 6.
  EXPECT_NEAR(fOut.back(), last * 7.0f / 8.0f - last / 8.0f, 1e-5f);
  RunBlock();
  EXPECT_EQ(fOut, fIn);
}

TEST_F(VQUEXPluginBypassTest, FreshInstanceStartsDryAndEndsOneEighthDry) {
  RunBlock();
  EXPECT_FLOAT_EQ(fOut.front(), fIn.front());
  const float last = fIn.back();
  EXPECT_NEAR(fOut.back(), last / 8.0f - last * 7.0f / 8.0f, 1e-5f);
}

TEST_F(VQUEXPluginBypassTest, StereoChannelsShareOneRampPerFrame) {
  Prepare(2);
  RunBlock();
  // g drops only after both channels of a frame: samples 3 and 4 both use 0.875 and become 2.25
  // and 3.
  const std::vector<float> expected = Expected(1.0f, -1.0f / static_cast<float>(kFrames));
  for (std::size_t i = 0; i < fOut.size(); ++i) {
    EXPECT_FLOAT_EQ(fOut[i], expected[i]) << "sample " << i;
  }
}

TEST_F(VQUEXPluginBypassTest, AddPathProcessesEvenWhenBypassed) {
  fPlugin->SetByPass(true);
  fOut.assign(fOut.size(), 10.0f);
  fPlugin->ProtectedProcessFramesAdd(kFrames);
  EXPECT_EQ(fPlugin->fProcessCalls, 1);
  for (std::size_t i = 0; i < fOut.size(); ++i) {
    // The first sample is 10 - 1 = 9: the processed signal is added whole, with no fade although
    // the instance is fresh.
    EXPECT_FLOAT_EQ(fOut[i], 10.0f - fIn[i]);
  }
}

TEST_F(VQUEXPluginBypassTest, OverwriteReplacesWhatTheOutputHeld) {
  fOut.assign(fOut.size(), 123.0f);
  // Called without the protected wrapper, so the fade of a fresh instance does not apply and the
  // first sample is -1 at once.
  fPlugin->ProcessFramesOverwrite(kFrames);
  for (std::size_t i = 0; i < fOut.size(); ++i) {
    EXPECT_FLOAT_EQ(fOut[i], -fIn[i]);
  }
}

TEST_F(VQUEXPluginBypassTest, EmptyBlockKeepsAPendingChangeForTheNextBlock) {
  RunBlock();
  fPlugin->SetByPass(true);
  fOut.assign(fOut.size(), 5.0f);
  // If an empty block used up the change, the next one would start from dry, at 1 instead of -1.
  fPlugin->ProtectedProcessFramesOverwrite(0);
  EXPECT_EQ(fOut, std::vector<float>(fOut.size(), 5.0f));
  RunBlock();
  EXPECT_FLOAT_EQ(fOut.front(), -fIn.front());
}

TEST_F(VQUEXPluginBypassTest, IncrParamValueAddsToTheCurrentValue) {
  fPlugin->IncrParamValue(0, 0.25f);
  EXPECT_FLOAT_EQ(fPlugin->GetParamValue(0), -0.75f);
}

TEST(VQUEXPluginTest, ConstructionLeavesFramesUnsetAndBypassOff) {
  TestPluginClass pluginClass("Tests", "Gain");
  GainPlugin plugin(&pluginClass);
  EXPECT_EQ(plugin.fMaxFramesPerCall, -1);
  EXPECT_FALSE(plugin.GetByPass());
  EXPECT_EQ(plugin.GetPluginClass(), &pluginClass);
}

// A bus with no matching input fades on the complementary ramp: out × (1 − g).
TEST(VQUEXPluginTest, OutputOnlyBusFadesOnTheComplementaryRamp) {
  TestPluginClass pluginClass("Tests", "Split", {}, 2);
  GainPlugin plugin(&pluginClass);
  std::vector<float> in(4, 2.0f);
  std::vector<float> out(4, 0.0f);
  std::vector<float> extra(4, 1.0f);
  plugin.fInBufferPtr[0] = in.data();
  plugin.fOutBufferPtr[0] = out.data();
  plugin.fOutBufferPtr[1] = extra.data();
  plugin.fNbInChannels[0] = plugin.fNbOutChannels[0] = 1;
  plugin.fNbOutChannels[1] = 1;
  // g runs 0, 0.25, 0.5, 0.75. The first bus gets 2 × g because its processed signal is 0; the
  // second has no input to mix in and keeps 1 × (1 - g).
  plugin.CrossfadeInputOutput(4, 0.0f, 0.25f);
  EXPECT_EQ(out, (std::vector<float>{0.0f, 0.5f, 1.0f, 1.5f}));
  EXPECT_EQ(extra, (std::vector<float>{1.0f, 0.75f, 0.5f, 0.25f}));
}

// Run under the thread sanitizer: the interface thread flips bypass and the gain while
// the rendering thread processes; every sample stays between dry and processed.
TEST(VQUEXPluginTest, BypassAndParametersChangeWhileProcessing) {
  TestPluginClass pluginClass("Tests", "Gain");
  GainPlugin plugin(&pluginClass);
  std::vector<float> in(64, 1.0f);
  std::vector<float> out(64, 0.0f);
  plugin.fInBufferPtr[0] = in.data();
  plugin.fOutBufferPtr[0] = out.data();
  plugin.fNbInChannels[0] = plugin.fNbOutChannels[0] = 1;
  plugin.fMaxFramesPerCall = 64;
  std::atomic<bool> done{false};
  std::thread interface([&] {
    // The two remainders run out of step, so over six rounds each bypass state meets both gains.
    for (int i = 0; !done.load(); ++i) {
      plugin.SetByPass(i % 3 == 0);
      plugin.SetParamValue(0, (i % 2 == 0) ? 0.0f : 1.0f);
    }
  });
  bool bounded = true;
  for (int block = 0; block < 2000; ++block) {
    plugin.ProtectedProcessFramesOverwrite(64);
    for (float sample : out) {
      // With input 1 and gains 0 and 1, dry and processed both lie between 0 and 1, and so does a
      // mix of them; the slack takes up rounding.
      bounded = bounded && sample >= -1e-6f && sample <= 1.0f + 1e-6f;
    }
  }
  // Has to come before join, since the interface loop ends only on this flag.
  done.store(true);
  interface.join();
  EXPECT_TRUE(bounded);
}

}  // namespace
