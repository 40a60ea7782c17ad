// The file output the application registers, as the engine's video output wrapper lists it.
#include "App/MIVideoOutputs.h"

#include "Source/Vost/CVideoOutputComponent.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The 1-based index of the listed component named `name`, or 0.
int ListedIndex(const vout::CVideoOutputComponent& components, const std::string& name) {
  for (int i = 1; i <= components.GetComponentCount(); ++i)
    if (components.GetEntry(uint8_t(i)).name == name)
      return i;
  return 0;
}

TEST(MIVideoOutputs, TheEngineListsTheFileOutputWhileTheApplicationRuns) {
  TestFolder folder{"video-outputs"};
  const std::string path = folder.File("out.dv");
  {
    const MIVideoOutputs outputs(path);
    EXPECT_EQ(outputs.GetFileOutputPath(), path);
    const vout::CVideoOutputComponent components(true);
    const int index = ListedIndex(components, MIVideoOutputs::kFileOutputName);
    ASSERT_GT(index, 0);
    const vout::VideoOutputComponentEntry& entry = components.GetEntry(uint8_t(index));
    EXPECT_EQ(entry.subType, kQTVideoOutputFileSubType);
    // PAL and NTSC, in that order.
    ASSERT_EQ(entry.modeCount, 2);
    EXPECT_EQ(entry.modes[0].width, 720);
    EXPECT_EQ(entry.modes[0].height, 576);
    EXPECT_EQ(entry.modes[1].height, 480);
  }
  // Gone with the application: nothing is listed under its name any more.
  QTComponentDescription looking;
  looking.componentType = kQTVideoOutputComponentType;
  looking.componentSubType = kQTVideoOutputFileSubType;
  EXPECT_EQ(QTFindNextComponent(nullptr, looking), nullptr);
}

TEST(MIVideoOutputs, TheDefaultStreamFileIsNamedForTheApplication) {
  const std::string path = MIVideoOutputs::DefaultFileOutputPath();
  EXPECT_EQ(path.substr(path.rfind('/') + 1), "Strovane-AV Output.dv");
}

}  // namespace
