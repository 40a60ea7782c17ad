/*
 * Checks the application services used by media import: the alerts they raise, the preferences
 * they answer from and the symbolic links they make in a project folder. A RecordingDialogs object
 * installs itself as the dialog presenter when built, so it has to exist before the call whose
 * alert is examined in fAlerts. The link tests share a fixture that makes a project folder and a
 * media folder; they create a target file, have the service link it, then read the link back as
 * stored text or as a resolved path.
 */
#include "Source/Vost/_ME/MEApplicationServices.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "MEImport/MEImportTestSupport.h"
#include "Source/QUEX/VQUEXPluginClassSig.h"
#include "Zz/ZzException.h"
#include "Zz/ZzString.h"
#include "support/TestFolder.h"

using namespace import_test;

namespace {

TEST(MEApplicationServicesTest, MissingPluginAlertNamesThePluginItsMakerAndVersion) {
  struct Case {
    uint32_t version;
    const char* shown;
  };
  // The version holds the major number in its upper 16 bits and the minor in its lower 16:
  // 0x00020003 splits into 2 and 3 and is shown as "2.3". 0xFFFF0001 must give 65535, so the upper
  // half has to be read as unsigned.
  const Case cases[] = {{0x00010000, "1.0"}, {0x00020003, "2.3"}, {0xFFFF0001, "65535.1"}};
  for (const Case& c : cases) {
    VQUEXPluginClassSig sig = VQUEXPluginClassSig::FromNames("Maker Inc.", "Echo");
    sig.version = c.version;
    // Built anew for each case, so fAlerts starts empty and the size check below can demand
    // exactly one alert.
    RecordingDialogs dialogs;
    MEApplicationServices services;
    services.ComplainAboutMissingAudioPlugin(sig);
    ASSERT_EQ(dialogs.fAlerts.size(), 1u);
    EXPECT_EQ(dialogs.fAlerts[0].title, "Error");
    EXPECT_EQ(dialogs.fAlerts[0].button, "OK");
    EXPECT_EQ(dialogs.fAlerts[0].message,
              std::string("The following audio plugin cannot be loaded : 'Echo' by 'Maker Inc.' (version ") + c.shown +
                  "). All instances of this plugin will be turned into pass-through containers.");
  }
}

TEST(MEApplicationServicesTest, MissingPluginAlertStopsAtTheEndOfUnterminatedNames) {
  VQUEXPluginClassSig sig;
  // Filling the whole field leaves no terminating zero, so the message must be bounded by the
  // field's size. The closing quote in the expected text makes a 33rd character fail the search.
  std::memset(sig.pluginName, 'n', sizeof sig.pluginName);
  std::memset(sig.manufacturer, 'm', sizeof sig.manufacturer);
  const std::string text = MEApplicationServices::MissingPluginMessage(sig);
  EXPECT_NE(text.find("'" + std::string(32, 'n') + "' by '" + std::string(32, 'm') + "'"), std::string::npos);
}

TEST(MEApplicationServicesTest, ProgressDialogOperationsShowNothing) {
  RecordingDialogs dialogs;
  MEApplicationServices services;
  void* dialog = services.CreateProgressBarDlg("Import");
  // The null handle is then passed to the other two progress calls, which have to accept it.
  EXPECT_EQ(dialog, nullptr);
  services.SetProgressBarFraction(dialog, 0.5f);
  services.EndProgressBar(dialog);
  EXPECT_TRUE(dialogs.fAlerts.empty());
}

TEST(MEApplicationServicesTest, WarningIsAnAlertTitledWarningWithOk) {
  RecordingDialogs dialogs;
  MEApplicationServices services;
  services.WarningMessageBox("careful");
  ASSERT_EQ(dialogs.fAlerts.size(), 1u);
  EXPECT_EQ(dialogs.fAlerts[0].title, "Warning");
  EXPECT_EQ(dialogs.fAlerts[0].message, "careful");
  EXPECT_EQ(dialogs.fAlerts[0].button, "OK");
}

TEST(MEApplicationServicesTest, PreferencesAnswerTheirQueries) {
  // The controller pointer is just a recognisable value: it is compared and not dereferenced here.
  MEApplicationServices services(reinterpret_cast<void*>(0x1234));
  int transition = 0;
  MEApplicationPreferences preferences;
  preferences.stillClipDefaultDuration = 3.5f;
  preferences.referenceExternalFiles = true;
  preferences.defaultTransitionDesc = &transition;
  preferences.automaticTransitionParameters = false;
  services.SetPreferences(preferences);
  EXPECT_EQ(services.GetApplicationController(), reinterpret_cast<void*>(0x1234));
  EXPECT_FLOAT_EQ(services.GetStillClipDuration(), 3.5f);
  EXPECT_TRUE(services.IsReferencingExternalFiles());
  EXPECT_EQ(services.GetDefaultTransition(), &transition);
  // This query is the inverse of automaticTransitionParameters, hence true while that preference
  // is false.
  EXPECT_TRUE(services.KeepDefaultTransitionParameters());
  preferences.automaticTransitionParameters = true;
  services.SetPreferences(preferences);
  EXPECT_FALSE(services.KeepDefaultTransitionParameters());
}

// The project and media folders lie side by side in one temporary folder, so a link made in the
// wrong place does not get mixed up with the target or the package.
class AliasFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::filesystem::create_directory(fProject);
    std::filesystem::create_directory(fMedia);
  }
  std::string MakeTarget(const std::string& name) {
    const std::string path = fMedia + "/" + name;
    TestFolder::WriteBytes(path, std::vector<uint8_t>{1, 2, 3});
    return path;
  }
  std::string Link(const std::string& target) {
    ZzString alias;
    const ZzString targetPath(target.c_str());
    // The service takes ZzString pointers and writes the path of the new link into alias. An
    // exception it throws passes through to the calling test.
    fServices.CreateAliasFileInProjectPackage(&alias, &targetPath, fProject);
    return alias.getStdString();
  }

  // Must stay declared before fProject and fMedia, because their initialisers call fFolder.Path()
  // and members are initialised in declaration order.
  TestFolder fFolder{"alias"};
  std::string fProject = fFolder.Path() + "/Song.ZOK";
  std::string fMedia = fFolder.Path() + "/media";
  MEApplicationServices fServices;
};

TEST_F(AliasFileTest, LinkIsMadeInsideTheProjectFolderAndResolvesToTheTarget) {
  const std::string target = MakeTarget("a.aif");
  const std::string link = Link(target);
  EXPECT_EQ(link, fProject + "/a.aif");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(MEApplicationServices::ResolveAlias(link.c_str()), target);
  // Nothing is made beside the project folder.
  EXPECT_FALSE(std::filesystem::exists(fFolder.Path() + "/a.aif"));
}

TEST_F(AliasFileTest, TakenNamesGiveTheNextFreeAlternative) {
  const std::string target = MakeTarget("a.aif");
  // With a plain file holding a.aif, numbering starts at 2 and goes before the extension. The
  // first link takes a_2.aif, so the second has to move on to a_3.aif.
  TestFolder::WriteBytes(fProject + "/a.aif", std::vector<uint8_t>{9});
  EXPECT_EQ(Link(target), fProject + "/a_2.aif");
  EXPECT_EQ(Link(target), fProject + "/a_3.aif");
  EXPECT_EQ(TestFolder::ReadBytes(fProject + "/a.aif"), std::vector<uint8_t>{9});
  EXPECT_EQ(MEApplicationServices::ResolveAlias((fProject + "/a_3.aif").c_str()), target);
}

TEST_F(AliasFileTest, ADanglingLinkAtTheNameIsNeverReplaced) {
  const std::string target = MakeTarget("b.wav");
  // A check that follows links would report this name as free, since the link's target does not
  // exist. The service has to look at the directory entry itself.
  ASSERT_EQ(::symlink("/nonexistent/elsewhere", (fProject + "/b.wav").c_str()), 0);
  EXPECT_EQ(Link(target), fProject + "/b_2.wav");
  EXPECT_EQ(std::filesystem::read_symlink(fProject + "/b.wav").string(), "/nonexistent/elsewhere");
}

TEST_F(AliasFileTest, NamesWithQuotesNewlinesAndCommandTextAreTakenAsData) {
  // If a name reached a shell, the third one would create a file called pwned. The checks after
  // the loop look for it in the current, media and project folders.
  const std::string names[] = {"it's \"loud\".wav", "a b\nc.aif", "$(touch pwned).wav", "`id`;rm -rf x.wav"};
  for (const std::string& name : names) {
    const std::string target = MakeTarget(name);
    const std::string link = Link(target);
    EXPECT_EQ(link, fProject + "/" + name);
    EXPECT_EQ(MEApplicationServices::ResolveAlias(link.c_str()), target);
  }
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  EXPECT_FALSE(std::filesystem::exists(fMedia + "/pwned"));
  EXPECT_FALSE(std::filesystem::exists(fProject + "/pwned"));
}

TEST_F(AliasFileTest, RelativeTargetsAreStoredAbsolute) {
  const std::string target = MakeTarget("rel.wav");
  const std::filesystem::path before = std::filesystem::current_path();
  // The current folder belongs to the whole process, so it is put back before the result is
  // checked. "rel.wav" can only be found from fMedia, which means the service must make the path
  // absolute during the call.
  std::filesystem::current_path(fMedia);
  const std::string link = Link("rel.wav");
  std::filesystem::current_path(before);
  EXPECT_EQ(MEApplicationServices::ResolveAlias(link.c_str()), target);
}

// A file of the package itself (a recovered recording, say) is linked by its path in the
// package, so the link leads to the moved or copied package's own file; a file outside the
// package stays linked by its absolute path, which moving the package does not change.
TEST_F(AliasFileTest, AFileOfThePackageIsLinkedRelativelyAndAFileOutsideAbsolutely) {
  std::filesystem::create_directory(fProject + "/Recovered Recordings");
  TestFolder::WriteBytes(fProject + "/Recovered Recordings/take.wav", std::vector<uint8_t>{4, 5});
  // A second spelling of the same folder: a target reached through "via" is still a file of the
  // package and must be stored relatively too.
  std::filesystem::create_directory_symlink(fFolder.Path(), fFolder.Path() + "/via");
  const std::string outside = MakeTarget("outside.wav");
  struct Case {
    std::string target, link, stored;
  } cases[] = {
      {fProject + "/Recovered Recordings/take.wav", fProject + "/take.wav", "Recovered Recordings/take.wav"},
      {fFolder.Path() + "/via/Song.ZOK/Recovered Recordings/take.wav", fProject + "/take_2.wav",
       "Recovered Recordings/take.wav"},
      {outside, fProject + "/outside.wav", outside},
  };
  // The cases run in order in one project folder. The second links the same file as the first,
  // finds take.wav taken and gets take_2.wav.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const std::string link = Link(c.target);
    EXPECT_EQ(link, c.link);
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), c.stored);
  }
  // After the rename the old project path is gone, so an absolute link to the recording would
  // dangle. Reading 4, 5 shows that the relative links lead into the moved folder.
  std::filesystem::rename(fProject, fFolder.Path() + "/Moved.ZOK");
  EXPECT_EQ(TestFolder::ReadBytes(fFolder.Path() + "/Moved.ZOK/take.wav"), (std::vector<uint8_t>{4, 5}));
  EXPECT_EQ(TestFolder::ReadBytes(fFolder.Path() + "/Moved.ZOK/take_2.wav"), (std::vector<uint8_t>{4, 5}));
  EXPECT_EQ(TestFolder::ReadBytes(fFolder.Path() + "/Moved.ZOK/outside.wav"), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(AliasFileTest, NoUsableFolderOrNameThrowsInsteadOfAnsweringAPathThatDoesNotExist) {
  const std::string target = MakeTarget("c.wav");
  const ZzString targetPath(target.c_str());
  const std::string folders[] = {"", fFolder.Path() + "/missing-folder"};
  for (const std::string& folder : folders) {
    ZzString alias;
    try {
      fServices.CreateAliasFileInProjectPackage(&alias, &targetPath, folder);
      ADD_FAILURE() << "no failure for folder '" << folder << "'";
    } catch (ZzException* e) {
      // Exceptions are thrown as pointers, so the handler owns the object and deletes it. The cast
      // is needed to reach the error code, which the base type is not used for here.
      auto* vost = dynamic_cast<ZzExceptionVostErr*>(e);
      ASSERT_NE(vost, nullptr);
      EXPECT_EQ(vost->GetVostErr().code, kVostErrMediaHandlerCannotImport);
      delete e;
    }
  }
}

TEST_F(AliasFileTest, WithoutAProjectFolderTheCurrentDocumentsIsUsed) {
  class CurrentFolderServices : public MEApplicationServices {
  public:
    explicit CurrentFolderServices(std::string folder) : fFolderPath(std::move(folder)) {}
    std::string GetCurrentProjectFolderPath() const override { return fFolderPath; }
    std::string fFolderPath;
  };
  CurrentFolderServices services(fProject);
  const std::string target = MakeTarget("d.aiff");
  const ZzString targetPath(target.c_str());
  ZzString alias;
  // Without a folder argument the service asks the virtual GetCurrentProjectFolderPath, so the
  // override above decides where the link goes.
  services.CreateAliasFileInProjectPackage(&alias, &targetPath);
  EXPECT_EQ(alias.getStdString(), fProject + "/d.aiff");
}

TEST(MEApplicationServicesTest, ResolveAliasOfAPlainFileAnswersItsPath) {
  TestFolder folder("alias-plain");
  const std::string plain = folder.Path() + "/plain.wav";
  TestFolder::WriteBytes(plain, std::vector<uint8_t>{1});
  EXPECT_EQ(MEApplicationServices::ResolveAlias(plain.c_str()), plain);
  // A null path is answered with an empty string.
  EXPECT_EQ(MEApplicationServices::ResolveAlias(nullptr), "");
}

}  // namespace
