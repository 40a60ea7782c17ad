// The plug-in host's access to the document: from an interface object to its audio
// processor's plug-in and preset, and a plug-in editor's change marking the object and the
// document.
#include "Source/MI/Model/MIQUEXObjectAccess.h"

#include <gtest/gtest.h>

#include "MIModelTestSupport.h"
#include "Source/QUEX/QUEXRuroVudoriPreset.h"

using namespace mi_test;

namespace {

using MIQUEXObjectAccessTest = ModelTree;

TEST_F(MIQUEXObjectAccessTest, AProcessorsPluginAndPresetAreReachedFromItsInterfaceObject) {
  int documentChanges = 0;
  const MIObject* changed = nullptr;
  MIQUEXObjectAccess access([&](MIObject* object) {
    ++documentChanges;
    changed = object;
  });
  MIObject* group = AddGroup("Group", fRoot.get(), 0, 100);
  MIObject* processor = AddGroup("Gain 1", group, 0, 100);
  processor->WSObject()->InstallAudioPlugin(&fPluginClass);

  TVostWSObj* ws = access.GetWSObject(processor);
  ASSERT_EQ(ws, processor->WSObject());
  EXPECT_NE(access.GetPlugin(ws), nullptr);
  EXPECT_EQ(access.GetPlugin(ws), ws->GetRealTimePlugin());
  EXPECT_EQ(access.GetPlugin(group->WSObject()), nullptr);
  EXPECT_EQ(access.GetWSObject(nullptr), nullptr);

  QUEXRuroVudoriPreset* replacement = fPluginClass.CreatePresetFromFactoryPreset(0);
  access.SetPluginPreset(ws, replacement);
  EXPECT_EQ(access.GetPluginPreset(ws), replacement);
  // A preset for no object is not kept and not leaked.
  access.SetPluginPreset(nullptr, fPluginClass.CreatePresetFromFactoryPreset(0));

  group->cleanModifiedFlag();
  processor->cleanModifiedFlag();
  access.MarkModified(processor);
  EXPECT_TRUE(processor->hasBeenModified());
  EXPECT_TRUE(group->hasBeenModified());
  access.UpdateDocumentChangeCount(processor);
  EXPECT_EQ(documentChanges, 1);
  // Counted in the edited object's document.
  EXPECT_EQ(changed, processor);

  // With no document open, a change has nowhere to be counted.
  MIQUEXObjectAccess withoutDocument;
  withoutDocument.UpdateDocumentChangeCount(processor);
}

} // namespace
