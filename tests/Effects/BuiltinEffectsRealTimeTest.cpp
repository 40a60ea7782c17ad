// Processing runs on the audio thread, so it must not allocate. Counted by replacing the
// global allocation functions; the sanitizers replace them themselves, so this check lives
// in the release tree only.
#include <gtest/gtest.h>

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

#include <cstdlib>
#include <new>

#include "Effects/BuiltinEffectsSet.h"
#include "Effects/EffectTestSupport.h"
#include "Effects/Dummy.h"

// The replacements below pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
thread_local bool tCounting = false;
thread_local long tAllocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  if (tCounting) {
    ++tAllocations;
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    return p;
  }
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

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

#endif
