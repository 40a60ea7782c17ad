// The new-document road's rules: formats, properties from the sheet or the preferences,
// recent entries that open their own paths, a package made by the one road that may replace
// an old one, and the first top-level container.

#include "Source/MI/Model/MINewDocument.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "MIModelTestSupport.h"
#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostTLC.h"
#include "support/TestFolder.h"

using namespace mi_test;
namespace fs = std::filesystem;

namespace {

// Checks the rules for making a new document, first as plain functions and then on disk. The
// format, property and recent-entry tests call their functions directly, with FakePreferences
// standing in for stored settings so that what is written to them can be read back. The package
// tests hand MICreateNewDocumentPackage a create step that records what it finds at the target
// path, then either fails or replaces the package and leaves its model in the fixture. The
// container test works on that model, so it has to create the package first.
class FakePreferences : public MINewDocumentPreferences {
public:
  bool askNewDocProperties() const override { return fAsk; }
  void setAskNewDocProperties(bool ask) override { fAsk = ask; }
  int defaultRenderFormat() const override { return fFormat; }
  void setDefaultRenderFormat(int code) override { fFormat = code; }
  int defaultSignatureNum() const override { return 3; }
  int defaultSignatureDen() const override { return 8; }
  int defaultTempo() const override { return 96; }

  bool fAsk = true;
  int fFormat = 1;
};

TEST(MINewDocumentRules, FormatTableMapsItemsAndCodes) {
  // The index is the popup item and the value its format code: item 1 is code 4, and code 4 leads
  // back to item 1. No code appears twice, so the mapping can be checked in both directions.
  const int codes[] = {0, 4, 1, 5, 3, 2};
  for (int item = 0; item < kMIVideoFormatCount; ++item) {
    EXPECT_EQ(MIFormatCodeForPopupItem(item), codes[item]);
    EXPECT_EQ(MIPopupItemForFormatCode(codes[item]), item);
  }
  // The six entries end at 5, so 6 and -1 lie just outside and give -1 instead of falling back to
  // some format.
  EXPECT_EQ(MIFormatCodeForPopupItem(6), -1);
  EXPECT_EQ(MIFormatCodeForPopupItem(-1), -1);
  EXPECT_EQ(MIPopupItemForFormatCode(6), -1);
  EXPECT_STREQ(MIVideoFormatTable()[2].sizeText, "720 x 480 pixels");
  EXPECT_STREQ(MIVideoFormatTable()[2].rateText, "29.97 fps");
}

TEST(MINewDocumentRules, PropertiesComeFromTheSheetOrThePreferences) {
  struct Case {
    bool ask, dontAskAgain;
    MINewDocumentProperties properties;
    bool askAfter;
    int defaultFormatAfter;
  };
  const MINewDocumentSheet sheet{4, 140, 7, 8, false};  // item 4 is the 24 fps code 3
  // While asking is on, the sheet decides, and ticking dontAskAgain also turns asking off and
  // stores the sheet's format, so the default goes from 1 to 3. While asking is off, the sheet is
  // ignored, its tick included, and the preferences give 1, 96 and 3/8.
  const Case cases[] = {
      {true, false, {3, 140, 7, 8}, true, 1},
      {true, true, {3, 140, 7, 8}, false, 3},
      {false, false, {1, 96, 3, 8}, false, 1},
      {false, true, {1, 96, 3, 8}, false, 1},
  };
  for (const Case& c : cases) {
    // Gathering may write to the preferences, so each case starts with its own; a format stored by
    // one would otherwise show up in the next.
    FakePreferences preferences;
    preferences.fAsk = c.ask;
    MINewDocumentSheet shown = sheet;
    shown.dontAskAgain = c.dontAskAgain;
    EXPECT_EQ(MIGatherNewDocumentProperties(preferences, shown), c.properties) << c.ask << c.dontAskAgain;
    EXPECT_EQ(preferences.fAsk, c.askAfter);
    EXPECT_EQ(preferences.fFormat, c.defaultFormatAfter);
  }
}

TEST(MINewDocumentRules, EqualRecentTitlesStillOpenTheirOwnPaths) {
  const std::vector<std::string> paths = {"/home/a/Projects/X.ZOK", "/home/b/Projects/X.ZOK",
                                          "/home/a/Other/Y.ZOK"};
  const std::vector<MIRecentEntry> entries = MIRecentDocumentEntries(paths);
  ASSERT_EQ(entries.size(), 3u);
  // Both X files lie in a folder called Projects, so only the full folder tells them apart; Y has
  // no namesake and gets the short form.
  EXPECT_EQ(entries[0], (MIRecentEntry{"X - /home/a/Projects", paths[0]}));
  EXPECT_EQ(entries[1], (MIRecentEntry{"X - /home/b/Projects", paths[1]}));
  EXPECT_EQ(entries[2], (MIRecentEntry{"Y - .../Other", paths[2]}));
  EXPECT_TRUE(MIRecentDocumentEntries({}).empty());
}

class MINewPackageTest : public vost_test::EngineFixture {
protected:
  MINewPackageTest() {
    MIRegisterModelClasses();
    fSteps.create = [this](const std::string& base, std::string* reason) {
      fCreatedBase = base;
      // Taken before anything is removed, so it shows what was at the path when this step was
      // entered.
      fFoundAtCreate = Inode("Song.ZOK");
      if (fFailCreate) {
        *reason = "no room";
        return false;
      }
      // The user agreed to replace what is there; the real road builds beside it and swaps.
      std::error_code ignored;
      fs::remove_all(base + ".ZOK", ignored);
      fModel = MIDocumentModel::initWithDocument(nullptr, base, 0);
      if (!fModel) {
        *reason = "the package folder could not be made";
        return false;
      }
      // A stream makes the file but not its folder, so this write relies on the model having made
      // Song.ZOK just before.
      std::ofstream(fFolder.File("Song.ZOK/Archive")) << "new";
      return true;
    };
  }

  void MakeOldPackage() {
    fs::create_directories(fFolder.File("Song.ZOK"));
    std::ofstream(fFolder.File("Song.ZOK/Archive")) << "old";
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(fFolder.File(name));
    std::string text;
    std::getline(in, text);
    return text;
  }
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(fFolder.Path()))
      names.insert(entry.path().filename().string());
    return names;
  }
  // 0 when nothing is there.
  ino_t Inode(const std::string& name) const {
    struct stat info {};
    // The inode number tells the same folder from a new one made under the same name, which a
    // check of the path alone could not.
    return ::lstat(fFolder.File(name).c_str(), &info) == 0 ? info.st_ino : 0;
  }

  TestFolder fFolder{"mi-newdoc"};
  MINewDocumentSteps fSteps;
  FakeDocument fPort;
  // Members are destroyed in reverse order, so the model is released before the port and the
  // folder it was used with.
  VostObjCPtr<MIDocumentModel> fModel;
  std::string fCreatedBase;
  ino_t fFoundAtCreate = 0;
  bool fFailCreate = false;
};

// Only the road that builds the new package moves the old one, under its lock: the making
// step finds the package it replaces still at its path, and nothing else is left beside it.
TEST_F(MINewPackageTest, TheMakingStepFindsThePackageItReplacesInPlace) {
  MakeOldPackage();
  const ino_t old = Inode("Song.ZOK");
  EXPECT_EQ(MICreateNewDocumentPackage(fFolder.File("Song.ZOK"), fSteps), "");
  // The step receives the path without .ZOK and adds the extension itself.
  EXPECT_EQ(fCreatedBase, fFolder.File("Song"));
  EXPECT_EQ(fFoundAtCreate, old);
  EXPECT_EQ(Read("Song.ZOK/Archive"), "new");
  EXPECT_EQ(Entries(), (std::set<std::string>{"Song.ZOK"}));
  ASSERT_NE(fModel.get(), nullptr);
  EXPECT_NE(std::string(fModel->vostDocument()->GetProjectFolderPath()).find("Song.ZOK"), std::string::npos);
}

TEST_F(MINewPackageTest, AFailedCreationLeavesThePackageItWasToReplaceAsItWas) {
  fFailCreate = true;
  MakeOldPackage();
  const ino_t old = Inode("Song.ZOK");
  EXPECT_EQ(MICreateNewDocumentPackage(fFolder.File("Song.ZOK"), fSteps), "no room");
  // The same inode and the old text together show that the folder was neither made anew nor
  // rewritten.
  EXPECT_EQ(Inode("Song.ZOK"), old);
  EXPECT_EQ(Read("Song.ZOK/Archive"), "old");
  EXPECT_EQ(Entries(), (std::set<std::string>{"Song.ZOK"}));
  // Without an old package a failure leaves nothing behind.
  fs::remove_all(fFolder.File("Song.ZOK"));
  EXPECT_EQ(MICreateNewDocumentPackage(fFolder.File("Song.ZOK"), fSteps), "no room");
  EXPECT_TRUE(Entries().empty());
}

TEST_F(MINewPackageTest, ANewTopLevelContainerIsAThousandHighAndTheMinimalLength) {
  // Fatal on failure, because the lines below dereference fModel, which only a successful create
  // step sets.
  ASSERT_EQ(MICreateNewDocumentPackage(fFolder.File("Song.ZOK"), fSteps), "");
  MIObject* tlc = MIMakeNewTopLevelContainer(fModel.get(), &fPort);
  ASSERT_NE(tlc, nullptr);
  EXPECT_EQ(fModel->topLevelContainer(), tlc);
  EXPECT_EQ(tlc->WSObject(), fModel->vostDocument()->GetTLC());
  EXPECT_EQ(tlc->getHeight(), 1000);
  EXPECT_EQ(tlc->getLength(), 13'230'000);
  // The length has to agree on both sides, in the interface object and in the engine container it
  // mirrors.
  EXPECT_EQ(fModel->vostDocument()->GetTLC()->GetDuration(), 13'230'000);
  EXPECT_EQ(tlc->divirizDoc(), &fPort);
}

}  // namespace
