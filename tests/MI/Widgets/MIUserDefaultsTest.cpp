// The preferences kept in a real settings file in a temporary folder (never the user's):
// the keys as written, a round trip, and what a hand-edited file restores to.
#include "Source/MI/Shell/MIUserDefaults.h"

#include <QByteArray>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>

#include "App/QtWidgetTestSupport.h"
#include "support/TestFolder.h"

namespace {

class MIUserDefaultsTest : public QtWidgetTest {
protected:
  QString Path() const { return QString::fromStdString(fFolder.File("Strovane-AV.conf")); }

  std::string FileText() const {
    std::ifstream in(fFolder.File("Strovane-AV.conf"));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Restores preferences from the file over the registered factory values.
  static void Restore(MIPreferences& prefs, const QString& path) {
    MIUserDefaults defaults(path);
    MIDefaultsTable table;
    MIPreferences::addDefaultValuesToDictionary(table);
    defaults.registerDefaults(table);
    prefs.restoreFromUserSettings(defaults);
  }

  TestFolder fFolder{"userdefaults"};
};

TEST_F(MIUserDefaultsTest, TheFileLivesInTheConfigurationFolderOfTheMoment) {
  const char* before = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = before != nullptr ? before : "";
  setenv("XDG_CONFIG_HOME", fFolder.Path().c_str(), 1);
  EXPECT_EQ(MIUserDefaults::defaultFilePath(), QString::fromStdString(fFolder.Path() + "/Strovane-AV/Strovane-AV.conf"));
  if (before != nullptr)
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

// With nothing stored the factory values answer and nothing is written; a save writes every
// key under its own name, readable in the file.
TEST_F(MIUserDefaultsTest, AnEmptyFileRestoresTheFactoryValuesAndASaveWritesEveryKey) {
  MIPreferences prefs;
  prefs.setSnapOptionsMask(1);
  Restore(prefs, Path());
  EXPECT_EQ(prefs.snapOptionsMask(), 22u);
  EXPECT_EQ(prefs.workspaceBGColor(), (MIRGBAColor{0.686f, 0.737f, 0.808f, 1.0f}));
  EXPECT_EQ(prefs.getDefaultTransition(), MIPreferences::createDefaultTransition());
  EXPECT_FALSE(QFile::exists(Path()));

  {
    MIUserDefaults defaults(Path());
    prefs.saveToUserSettings(defaults);
    ASSERT_TRUE(defaults.synchronize());
  }
  const std::string text = FileText();
  const std::vector<uint8_t> golden = MIPreferences::createDefaultTransition();
  const std::string base64 =
      QByteArray(reinterpret_cast<const char*>(golden.data()), qsizetype(golden.size())).toBase64().toStdString();
  for (const std::string& line : {
           std::string("snapOptionsMask=22"), std::string("gridVSpacingIndex=2"), std::string("undoStackDepth=65536"),
           std::string("MIWorkspaceBackgroundColor=0.686, 0.737, 0.808, 1"),
           std::string("audioOutputDeviceStringCode=QuorvaldWazHere_DefOutput"),
           std::string("askNewDocProperties=1"), std::string("TCFixed=true"), std::string("TCSpeed=0.2"),
           std::string("SCDuration=2"), std::string("HighQualityPlayback=false"),
           // Base64 holds "/" and "=", so the value is quoted.
           std::string("defaultTransition=\"") + base64 + "\""}) {
    EXPECT_NE(text.find(line + "\n"), std::string::npos) << line << "\n" << text;
  }
}

TEST_F(MIUserDefaultsTest, EveryValueComesBackThroughTheFile) {
  MIPreferences prefs;
  prefs.setGridVSpacing(0);
  prefs.setUndoStackDepth(-1);
  prefs.setWorkspaceBGColor({0.1f, 0.2f, 0.3f, 0.4f});
  // Commas and equals signs are text like any other.
  prefs.setAudioOutputDeviceStringCode("alsa: hw:1,0 = USB");
  prefs.setAskNewDocProperties(false);
  prefs.setTextClipScrollSpeed(0.3f);
  prefs.setIsHighQuality(true);
  prefs.setDefaultTransition([] {
    std::vector<uint8_t> data = MIPreferences::createDefaultTransition();
    data[data.size() - 20] = 7;  // 'data' from 0.0 to 7.0
    return data;
  }());
  {
    MIUserDefaults defaults(Path());
    prefs.saveToUserSettings(defaults);
  }
  MIPreferences back;
  Restore(back, Path());
  EXPECT_EQ(back.gridVSpacing(), 27);
  EXPECT_EQ(back.undoStackDepth(), -1);
  EXPECT_EQ(back.workspaceBGColor(), (MIRGBAColor{0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_EQ(back.audioOutputDeviceStringCode(), "alsa: hw:1,0 = USB");
  EXPECT_FALSE(back.askNewDocProperties());
  EXPECT_EQ(back.textClipScrollSpeed(), 0.3f);
  EXPECT_TRUE(back.isHighQuality());
  EXPECT_EQ(back.getDefaultTransition(), prefs.getDefaultTransition());
}

// A file edited by hand: what does not read as its type, or lies out of range, keeps the
// factory value or is brought into range; damaged transition data keeps the cross dissolve.
TEST_F(MIUserDefaultsTest, AHandEditedFileNeverGivesValuesOutOfRange) {
  std::vector<uint8_t> golden = MIPreferences::createDefaultTransition();
  const auto base64 = [](const std::vector<uint8_t>& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())).toBase64().toStdString();
  };
  std::vector<uint8_t> cut(golden.begin(), golden.end() - 9);
  std::vector<uint8_t> oversize(8192, 0x41);
  struct Case {
    std::string line;
    std::function<bool(const MIPreferences&)> check;
  } const cases[] = {
      {"snapOptionsMask=lots", [](auto& p) { return p.snapOptionsMask() == 22; }},
      {"snapOptionsMask=6", [](auto& p) { return p.snapOptionsMask() == 6; }},
      {"gridVSpacingIndex=9", [](auto& p) { return p.gridVSpacing() == 110; }},
      {"gridVSpacingIndex=-3", [](auto& p) { return p.gridVSpacing() == 110; }},
      {"tempo=99999999999999999999", [](auto& p) { return p.getDefaultTempo() == 120; }},
      {"askNewDocProperties=0", [](auto& p) { return !p.askNewDocProperties(); }},
      {"askNewDocProperties=false", [](auto& p) { return !p.askNewDocProperties(); }},
      {"TCFixed=NO", [](auto& p) { return !p.isFixedDuration(); }},
      {"TCFixed=perhaps", [](auto& p) { return p.isFixedDuration(); }},
      {"TCDuration=nan", [](auto& p) { return p.textClipDefaultDuration() == 5.0f; }},
      {"TCDuration=1e30", [](auto& p) { return p.textClipDefaultDuration() == 3599.9f; }},
      {"SCDuration=0", [](auto& p) { return p.stillClipDefaultDuration() == 0.1f; }},
      {"MIWorkspaceBackgroundColor=0.5, 0.5, 0.5", [](auto& p) { return p.workspaceBGColor().red == 0.686f; }},
      {"MIWorkspaceBackgroundColor=2, -1, 0.5, x", [](auto& p) { return p.workspaceBGColor().red == 0.686f; }},
      {"MIWorkspaceBackgroundColor=2, -1, 0.5, 1",
       [](auto& p) { return p.workspaceBGColor() == MIRGBAColor{1.0f, 0.0f, 0.5f, 1.0f}; }},
      {"defaultTransition=***not base64***",
       [](auto& p) { return p.getDefaultTransition() == MIPreferences::createDefaultTransition(); }},
      {"defaultTransition=" + base64(cut),
       [](auto& p) { return p.getDefaultTransition() == MIPreferences::createDefaultTransition(); }},
      {"defaultTransition=" + base64(oversize),
       [](auto& p) { return p.getDefaultTransition() == MIPreferences::createDefaultTransition(); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A file of its own each: the settings library keeps what it read of a file and reads
    // it again only once its time or size changed, which two quick edits need not do.
    const std::string name = "edited" + std::to_string(n++) + ".conf";
    std::ofstream(fFolder.File(name)) << "[General]\n" << c.line << "\n";
    MIPreferences prefs;
    Restore(prefs, QString::fromStdString(fFolder.File(name)));
    EXPECT_TRUE(c.check(prefs));
  }
}

}  // namespace
