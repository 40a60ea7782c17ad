// Paths of a document package's own files: stored relative to the package, opened in the
// package the archive was read from, also from archives that stored them absolute before the
// package was moved or copied, and the package's own links made relative.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "Source/Vost/Archive/VostFolderMove.h"
#include "support/TestFolder.h"

namespace {

class VostFolderMoveTest : public ::testing::Test {
 protected:
  VostFolderMoveTest() {
    for (const char* folder : {"A/Song.ZOK/Recovered Recordings", "B/Song.ZOK/Recovered Recordings", "media",
                               "Other.diviriz", "Song.ZOK 2"})
      std::filesystem::create_directories(fFolder.File(folder));
    for (const char* file : {"A/Song.ZOK/tone.wav", "B/Song.ZOK/tone.wav", "B/Song.ZOK/Recovered Recordings/take.wav",
                             "A/Song.ZOK/Recovered Recordings/take.wav", "media/outside.wav",
                             "Other.diviriz/only-there.wav", "Song.ZOK 2/beside.wav"})
      TestFolder::WriteBytes(fFolder.File(file), std::vector<uint8_t>{1});
    std::filesystem::create_directory_symlink(fFolder.Path(), fFolder.File("via"));
  }

  TestFolder fFolder{"folder-move"};
  std::string fOpened = fFolder.File("B/Song.ZOK");
};

TEST_F(VostFolderMoveTest, FilesInsideThePackageAreStoredRelativeToItAndOthersAsTheyAre) {
  const std::string via = fFolder.File("via/B/Song.ZOK");
  const struct {
    std::string path, folder, stored;
  } cases[] = {
      {fOpened + "/tone.wav", fOpened, "tone.wav"},
      {fOpened + "/Recovered Recordings/take.wav", fOpened + "/", "Recovered Recordings/take.wav"},
      // Under the folder's resolved name, or a name through a link, it is the same file.
      {fOpened + "/tone.wav", via, "tone.wav"},
      {via + "/Recovered Recordings/take.wav", fOpened, "Recovered Recordings/take.wav"},
      // A folder whose name only begins with the package's is another folder.
      {fFolder.File("Song.ZOK 2/beside.wav"), fFolder.File("Song.ZOK"), fFolder.File("Song.ZOK 2/beside.wav")},
      {fFolder.File("media/outside.wav"), fOpened, fFolder.File("media/outside.wav")},
      {fFolder.File("A/Song.ZOK/tone.wav"), fOpened, fFolder.File("A/Song.ZOK/tone.wav")},
      {fOpened, fOpened, fOpened},
      {fOpened + "/tone.wav", "", fOpened + "/tone.wav"},
      {"", fOpened, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " in " + c.folder);
    EXPECT_EQ(VostStoredPathInPackage(c.path, c.folder), c.stored);
  }
}

TEST_F(VostFolderMoveTest, StoredPathsOpenInThePackageTheArchiveIsReadFrom) {
  const std::string a = fFolder.File("A/Song.ZOK"), gone = fFolder.File("Gone/Song.ZOK");
  const struct {
    std::string stored, opened;
  } cases[] = {
      {"tone.wav", fOpened + "/tone.wav"},
      {"Recovered Recordings/take.wav", fOpened + "/Recovered Recordings/take.wav"},
      {fOpened + "/tone.wav", fOpened + "/tone.wav"},
      // Stored absolute by an older save: the package has since been moved (its old place is
      // gone) or copied (the original is still there); either way this package's file.
      {gone + "/tone.wav", fOpened + "/tone.wav"},
      {a + "/tone.wav", fOpened + "/tone.wav"},
      {a + "/Recovered Recordings/take.wav", fOpened + "/Recovered Recordings/take.wav"},
      {fFolder.File("Other.diviriz/tone.wav"), fOpened + "/tone.wav"},
      // A file that this package does not have is another package's, used where it lies.
      {fFolder.File("Other.diviriz/only-there.wav"), fFolder.File("Other.diviriz/only-there.wav")},
      {gone + "/missing.wav", gone + "/missing.wav"},
      // Outside every package, or this package under another name of its chain.
      {fFolder.File("media/outside.wav"), fFolder.File("media/outside.wav")},
      {fFolder.File("Song.ZOK 2/beside.wav"), fFolder.File("Song.ZOK 2/beside.wav")},
      {fFolder.File("via/B/Song.ZOK/tone.wav"), fFolder.File("via/B/Song.ZOK/tone.wav")},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(VostOpenedPathInPackage(c.stored, fOpened), c.opened);
  }
  EXPECT_EQ(VostOpenedPathInPackage("tone.wav", ""), "tone.wav");
}

TEST_F(VostFolderMoveTest, ThePackagesAbsoluteLinksToItsOwnFilesAreMadeRelative) {
  const struct {
    const char* name;
    std::string target, after;
    bool relinked;
  } cases[] = {
      {"moved.wav", fFolder.File("Gone/Song.ZOK/Recovered Recordings/take.wav"), "Recovered Recordings/take.wav", true},
      {"copied.wav", fFolder.File("A/Song.ZOK/Recovered Recordings/take.wav"), "Recovered Recordings/take.wav", true},
      {"own.wav", fOpened + "/tone.wav", "tone.wav", true},
      {"outside.wav", fFolder.File("media/outside.wav"), fFolder.File("media/outside.wav"), false},
      {"relative.wav", "tone.wav", "tone.wav", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string link = fOpened + "/" + c.name;
    ASSERT_EQ(::symlink(c.target.c_str(), link.c_str()), 0);
    EXPECT_EQ(VostRelinkInsidePackage(link, fOpened), c.relinked);
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), c.after);
    EXPECT_FALSE(std::filesystem::exists(link + ".relinking"));
  }
  // A link in a sub-folder leads up to the package first; a plain file is left alone.
  const std::string deep = fOpened + "/Recovered Recordings/deep.wav";
  ASSERT_EQ(::symlink((fFolder.File("A/Song.ZOK/tone.wav")).c_str(), deep.c_str()), 0);
  EXPECT_TRUE(VostRelinkInsidePackage(deep, fOpened));
  EXPECT_EQ(std::filesystem::read_symlink(deep).string(), "../tone.wav");
  EXPECT_TRUE(std::filesystem::is_regular_file(deep));
  EXPECT_FALSE(VostRelinkInsidePackage(fOpened + "/tone.wav", fOpened));
}

}  // namespace
