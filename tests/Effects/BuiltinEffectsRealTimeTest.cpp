// Processing runs on the audio thread, so it must not allocate: every allocation of the
// program is seen (support/AllocationWatch.h) and those of the counting thread counted.
#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <vector>

#include "Effects/BuiltinEffectsSet.h"
#include "Effects/EffectTestSupport.h"
#include "Effects/Dummy.h"

#define STROVANE_WATCH_ALLOCATIONS
#include "support/AllocationWatch.h"

namespace {
thread_local bool tCounting = false;
thread_local long tAllocations = 0;
}  // namespace

void WatchAllocation(void*, std::size_t) {
  if (tCounting)
    ++tAllocations;
}
void WatchRelease(void*, std::size_t) {}

namespace {

TEST(BuiltinEffectsRealTime, CountingCatchesAnAllocation) {
  tAllocations = 0;
  tCounting = true;
  // A direct call, which the compiler may not fold away as it may a new-expression.
  void* block = ::operator new(16);
  tCounting = false;
  ::operator delete(block);
  EXPECT_EQ(tAllocations, 1);
}

TEST(BuiltinEffectsRealTime, NoEffectAllocatesWhileProcessing) {
  const BuiltinEffectsSet set;
  const DummyPluginClass unlisted;
  std::vector<const VQUEXPluginClass*> classes = {&unlisted};
  for (long c = 0; c < set.GetNbPluginClasses(); ++c) {
    classes.push_back(set.GetPluginClass(c));
  }
  constexpr long kBlock = 256;
  for (const VQUEXPluginClass* each : classes) {
    const VQUEXPluginClass& pluginClass = *each;
    for (long preset = 0; preset < pluginClass.GetNbFactoryPresets(); ++preset) {
      auto plugin = EffectTest::MakeInstance(pluginClass, 48000.0f, kBlock, preset);
      std::vector<float> in = EffectTest::WhiteNoise(kBlock * 2, 9), out(kBlock * 2);
      plugin->fInBufferPtr[0] = in.data();
      plugin->fOutBufferPtr[0] = out.data();
      plugin->fNbInChannels[0] = plugin->fNbOutChannels[0] = 2;
      tAllocations = 0;
      tCounting = true;
      for (int block = 0; block < 64; ++block) {
        plugin->ProcessFramesAdd(kBlock);
        plugin->ProcessFramesOverwrite(kBlock);
      }
      tCounting = false;
      EXPECT_EQ(tAllocations, 0) << pluginClass.GetPluginName() << ", preset " << preset;
    }
  }
}

}  // namespace
