// A bad parameter index stops the program naming the effect's own parameter count, for the
// delay and dynamics effects.
#include <gtest/gtest.h>

#include <memory>

#include "Effects/GranDelay.h"
#include "Effects/Limiter.h"
#include "Effects/MultiDelay.h"
#include "Effects/SingleDelay.h"
#include "Effects/StereoDyn.h"

namespace {

// Feeds an out-of-range index to the three parameter entry points of each effect and expects the
// program to die with an assertion naming that effect's own count constant. The template builds
// the expected text from the constant's name, so one body serves every class.
template <class PluginClass>
void ExpectIndexAssertion(const char* constant) {
  const PluginClass pluginClass;
  const std::string text = std::string("param >= 0 && param < ") + constant;
  std::unique_ptr<VQUEXPlugin> plugin(pluginClass.CreatePlugin());
  QUEXParamInfo info{};
  const long count = pluginClass.GetNbParams();
  // EXPECT_DEATH runs the call in a child process, so this one lives on to try the next. The count
  // itself is the first invalid index.
  EXPECT_DEATH(pluginClass.GetParamInfo(&info, count), text) << constant;
  EXPECT_DEATH(plugin->SetParamValue(-1, 0.0f), text) << constant;
  EXPECT_DEATH(plugin->GetParamValue(count), text) << constant;
}

TEST(DelayDynamicsIndexDeathTest, BadIndexNamesTheEffectsParameterCount) {
  ExpectIndexAssertion<SingleDelayPluginClass>("kSingleDelay_Params");
  ExpectIndexAssertion<MultiDelayPluginClass>("kMultiDelay_Params");
  ExpectIndexAssertion<GranDelayPluginClass>("kGranDelay_Params");
  ExpectIndexAssertion<LimiterPluginClass>("kLimiter_Params");
  ExpectIndexAssertion<NoisegatePluginClass>("kNoisegate_Params");
  ExpectIndexAssertion<StereoDynPluginClass>("kStereoDyn_Params");
}

}  // namespace
