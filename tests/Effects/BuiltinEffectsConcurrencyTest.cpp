// Parameters change on the interface thread while the audio thread processes: every
// registered effect takes them without a race (run under ThreadSanitizer) and without a
// non-finite sample.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "Effects/BuiltinEffectsSet.h"
#include "Effects/EffectTestSupport.h"

namespace {

// Two threads share one plugin: the test's thread runs 200 blocks while the editor thread keeps
// storing random values from the absolute ranges. The atomic flag is what ends the editor's loop,
// so it has to be set before the join, and the join has to come before the plugin goes out of
// scope.
TEST(BuiltinEffectsConcurrency, ParameterChangesDuringProcessingAreRaceFree) {
  const BuiltinEffectsSet set;
  constexpr long kBlock = 256;
  for (long c = 0; c < set.GetNbPluginClasses(); ++c) {
    const VQUEXPluginClass& pluginClass = *set.GetPluginClass(c);
    SCOPED_TRACE(pluginClass.GetPluginName());
    auto plugin = EffectTest::MakeInstance(pluginClass, 48000.0f, kBlock);
    std::vector<float> in = EffectTest::WhiteNoise(kBlock * 2, 17), out(kBlock * 2);
    plugin->fInBufferPtr[0] = in.data();
    plugin->fOutBufferPtr[0] = out.data();
    plugin->fNbInChannels[0] = plugin->fNbOutChannels[0] = 2;

    std::atomic<bool> done{false};
    std::thread editor([&] {
      std::mt19937 generator(3);
      while (!done.load(std::memory_order_acquire)) {
        const long index = static_cast<long>(generator() % pluginClass.GetNbParams());
        QUEXParamInfo info{};
        pluginClass.GetParamInfo(&info, index);
        std::uniform_real_distribution<float> value(info.absMinVal, info.absMaxVal);
        plugin->SetParamValue(index, value(generator));
      }
    });
    // Collected rather than asserted in the loop, because returning early would destroy a thread
    // that is still joinable and end the program.
    bool finite = true;
    for (int block = 0; block < 200; ++block) {
      // ProcessFramesAdd adds to the buffer, so without clearing, the blocks would pile up.
      std::fill(out.begin(), out.end(), 0.0f);
      plugin->ProcessFramesAdd(kBlock);
      finite = finite && EffectTest::AllFinite(out);
    }
    done.store(true, std::memory_order_release);
    editor.join();
    EXPECT_TRUE(finite);
  }
}

}  // namespace
