// The preferences as start-up and shut-down use them, over a real settings file: stored
// values are what the engine starts with, corrections made at start-up are written back at
// shut-down, and the engine's services follow the preferences while it runs.
#include "App/MIShellPreferences.h"

#include <gtest/gtest.h>

#include <fstream>

#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/MI/Shell/MIUserDefaults.h"
#include "Source/Vost/_ME/MEApplicationServices.h"
#include "support/TestFolder.h"

namespace {

TEST(MIShellPreferencesTest, StoredDeviceAndBufferSizeComeInAndCorrectionsGoBackToTheFile) {
  TestFolder folder("strovane-prefs");
  const QString file = QString::fromStdString(folder.File("Strovane-AV.conf"));
  {
    MIUserDefaults stored(file);
    stored.write("audioOutputDeviceStringCode", std::string("usb:Interface"));
    stored.write("audioOutputDeviceBufferNbFrames", 100LL);
    stored.write("undoStackDepth", 3LL);
    ASSERT_TRUE(stored.synchronize());
  }
  MIPreferences model;
  MIUserDefaults defaults(file);
  MIShellPreferences preferences(model, defaults);
  EXPECT_EQ(preferences.audioOutputDeviceStringCode().getStdString(), "usb:Interface");
  EXPECT_EQ(preferences.audioOutputDeviceBufferNbFrames(), 100u);
  // Keys never stored answer their factory values.
  EXPECT_EQ(model.gridVSpacing(), 110);

  MEApplicationServices services;
  preferences.applyTo(services);
  EXPECT_NE(services.GetDefaultTransition(), nullptr);
  preferences.setAudioOutputDeviceStringCode(ZzString("QuorvaldWazHere_DefOutput"));
  preferences.setAudioOutputDeviceBufferNbFrames(256);
  preferences.releaseEngine(services);

  const MIDocumentOptions before = MIDivirizDocument::options();
  preferences.applyDocumentOptions();
  EXPECT_EQ(MIDivirizDocument::options().undoStackDepth, 3);
  MIDivirizDocument::setOptions(before);

  preferences.saveToUserSettings();
  MIUserDefaults reread(file);
  EXPECT_EQ(std::get<std::string>(*reread.read("audioOutputDeviceStringCode", MIDefaultKind::kString)),
            "QuorvaldWazHere_DefOutput");
  EXPECT_EQ(std::get<long long>(*reread.read("audioOutputDeviceBufferNbFrames", MIDefaultKind::kInteger)), 256);
}

} // namespace
