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
  const std::string a = fFolder.File("A/Song.ZOK"), gone = fFolder.File("Gone/Song.ZOK"),
                    other = fFolder.File("Other.diviriz");
  const std::vector<std::string> none;
  const struct {
    std::string stored;
    std::vector<std::string> oldFolders;
    std::string opened;
  } cases[] = {
      {"tone.wav", none, fOpened + "/tone.wav"},
      {"Recovered Recordings/take.wav", none, fOpened + "/Recovered Recordings/take.wav"},
      {fOpened + "/tone.wav", none, fOpened + "/tone.wav"},
      // Stored absolute by an archive written before files were stored relative, below the
      // folder it was saved in: the package has since been moved (its old place is gone) or
      // copied (the original is still there); either way this package's file.
      {gone + "/tone.wav", {gone}, fOpened + "/tone.wav"},
      {a + "/tone.wav", {a}, fOpened + "/tone.wav"},
      {a + "/Recovered Recordings/take.wav", {gone, a}, fOpened + "/Recovered Recordings/take.wav"},
      // Another package's file is the user's reference to it, used where it lies, also when
      // this package holds a file of the same name, and also in an old archive.
      {a + "/tone.wav", none, a + "/tone.wav"},
      {a + "/Recovered Recordings/take.wav", {gone}, a + "/Recovered Recordings/take.wav"},
      {other + "/tone.wav", none, other + "/tone.wav"},
      {other + "/only-there.wav", {other}, other + "/only-there.wav"},
      {gone + "/missing.wav", {gone}, gone + "/missing.wav"},
      // Outside every package, or this package under another name of its chain.
      {fFolder.File("media/outside.wav"), none, fFolder.File("media/outside.wav")},
      {fFolder.File("Song.ZOK 2/beside.wav"), none, fFolder.File("Song.ZOK 2/beside.wav")},
      {fFolder.File("via/B/Song.ZOK/tone.wav"), none, fFolder.File("via/B/Song.ZOK/tone.wav")},
      // `..` leads out of the package whatever the text: the outside file, by its own path.
      {"../../media/outside.wav", none, fFolder.File("media/outside.wav")},
      {"Recovered Recordings/../../../media/outside.wav", none, fFolder.File("media/outside.wav")},
      {"Recovered Recordings/../tone.wav", none, fOpened + "/tone.wav"},
      {fOpened + "/../../media/outside.wav", none, fOpened + "/../../media/outside.wav"},
      // An old folder's `..` is not a file of it: a package that does not exist leads to
      // nothing of this one.
      {"/x/T.ZOK/..", {"/x/T.ZOK"}, "/x/T.ZOK/.."},
      {gone + "/../Song.ZOK/tone.wav", {gone}, gone + "/../Song.ZOK/tone.wav"},
      {"", none, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(VostOpenedPathInPackage(c.stored, fOpened, c.oldFolders), c.opened);
  }
  EXPECT_EQ(VostOpenedPathInPackage("tone.wav", ""), "tone.wav");
}

// Text alone never puts a path in a folder: "." and ".." are not names of it.
TEST_F(VostFolderMoveTest, APathWithDotsIsNotInsideAFolderByItsText) {
  const struct {
    std::string path, folder, inside, moved;
  } cases[] = {
      {"/p/Pkg.ZOK/a/b", "/p/Pkg.ZOK", "a/b", "/q/Pkg.ZOK/a/b"},
      {"/p/Pkg.ZOK/../x", "/p/Pkg.ZOK", "", "/p/Pkg.ZOK/../x"},
      {"/p/Pkg.ZOK/a/../../x", "/p/Pkg.ZOK/", "", "/p/Pkg.ZOK/a/../../x"},
      {"/p/Pkg.ZOK/./a", "/p/Pkg.ZOK", "", "/p/Pkg.ZOK/./a"},
      {"/p/Pkg.ZOK/a..b", "/p/Pkg.ZOK", "a..b", "/q/Pkg.ZOK/a..b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(VostPathInsideFolder(c.path, c.folder), c.inside);
    EXPECT_EQ(VostPathInMovedFolder(c.path, "/p/Pkg.ZOK", "/q/Pkg.ZOK"), c.moved);
  }
  EXPECT_EQ(VostStoredPathInPackage(fOpened + "/../tone.wav", fOpened), fOpened + "/../tone.wav");
  EXPECT_EQ(VostStoredPathInPackage(fOpened + "/Recovered Recordings/../tone.wav", fOpened), "tone.wav");
}

TEST_F(VostFolderMoveTest, ThePackagesAbsoluteLinksToItsOwnFilesAreMadeRelative) {
  const std::string gone = fFolder.File("Gone/Song.ZOK"), a = fFolder.File("A/Song.ZOK");
  const std::vector<std::string> old{gone, a};
  const struct {
    const char* name;
    std::string target, after;
    bool relinked;
  } cases[] = {
      {"moved.wav", gone + "/Recovered Recordings/take.wav", "Recovered Recordings/take.wav", true},
      {"copied.wav", a + "/Recovered Recordings/take.wav", "Recovered Recordings/take.wav", true},
      {"own.wav", fOpened + "/tone.wav", "tone.wav", true},
      {"outside.wav", fFolder.File("media/outside.wav"), fFolder.File("media/outside.wav"), false},
      {"relative.wav", "tone.wav", "tone.wav", false},
      // Below an old folder but nothing of this package: left as it is.
      {"missing.wav", gone + "/missing.wav", gone + "/missing.wav", false},
      {"up.wav", gone + "/../Song.ZOK/tone.wav", gone + "/../Song.ZOK/tone.wav", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string link = fOpened + "/" + c.name;
    ASSERT_EQ(::symlink(c.target.c_str(), link.c_str()), 0);
    EXPECT_EQ(VostRelinkInsidePackage(link, fOpened, old), c.relinked);
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), c.after);
    EXPECT_FALSE(std::filesystem::exists(link + ".relinking"));
  }
  // A link in a sub-folder leads up to the package first; a plain file is left alone.
  const std::string deep = fOpened + "/Recovered Recordings/deep.wav";
  ASSERT_EQ(::symlink((a + "/tone.wav").c_str(), deep.c_str()), 0);
  EXPECT_TRUE(VostRelinkInsidePackage(deep, fOpened, old));
  EXPECT_EQ(std::filesystem::read_symlink(deep).string(), "../tone.wav");
  EXPECT_TRUE(std::filesystem::is_regular_file(deep));
  EXPECT_FALSE(VostRelinkInsidePackage(fOpened + "/tone.wav", fOpened, old));
}

// A link to another package's file is the user's reference: without an old folder that
// names that package it stays, also where this package holds a file of the same name, and
// a link never comes to lead to itself.
TEST_F(VostFolderMoveTest, ALinkToAnotherPackagesFileStaysTheUsers) {
  const std::string a = fFolder.File("A/Song.ZOK");
  const struct {
    const char* name;
    std::string target;
    std::vector<std::string> oldFolders;
  } cases[] = {
      // B holds its own take under the same name.
      {"take.wav", a + "/Recovered Recordings/take.wav", {}},
      {"tone.wav.link", a + "/tone.wav", {}},
      // The link's own name below the old folder: this package's name for it is the link.
      {"foo.wav", a + "/foo.wav", {a}},
      {"self.wav", a + "/self.wav", {}},
  };
  TestFolder::WriteBytes(a + "/foo.wav", std::vector<uint8_t>{7});
  TestFolder::WriteBytes(a + "/self.wav", std::vector<uint8_t>{8});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string link = fOpened + "/" + c.name;
    ASSERT_EQ(::symlink(c.target.c_str(), link.c_str()), 0);
    EXPECT_FALSE(VostRelinkInsidePackage(link, fOpened, c.oldFolders));
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), c.target);
    EXPECT_EQ(VostOpenedPathInPackage(c.target, fOpened, {}), c.target);
  }
  EXPECT_EQ(VostOldPackageFolderOfLink(a + "/foo.wav", fOpened), a);
  EXPECT_EQ(VostOldPackageFolderOfLink(fOpened + "/foo.wav", fOpened), "");
  EXPECT_EQ(VostOldPackageFolderOfLink(fFolder.File("media/foo.wav"), fOpened), "");
  EXPECT_EQ(VostOldPackageFolderOfLink(a + "/../foo.wav", fOpened), "");
  EXPECT_EQ(VostOldPackageFolderOfLink("foo.wav", fOpened), "");
}

// A package that names, through `..` or a link of its own, a link of the user's outside it
// (a sound-table entry "../../home/Music/current.wav", or "Up/..." with "Up -> .."): the
// outside link is only read, never made again, and nothing is made beside it.
TEST_F(VostFolderMoveTest, AHostilePackageNeverRelinksAnOutsideLink) {
  std::filesystem::create_directories(fFolder.File("home/Music"));
  std::filesystem::create_directories(fOpened + "/Deep");
  const std::string outside = fFolder.File("home/Music/current.wav");
  const std::string userTarget = fFolder.File("A/Song.ZOK/tone.wav");
  ASSERT_EQ(::symlink(userTarget.c_str(), outside.c_str()), 0);
  std::filesystem::create_directory_symlink("..", fOpened + "/Up");
  std::filesystem::create_directory_symlink("../../..", fOpened + "/Deep/Top");
  for (const std::string& stored : {std::string("../../home/Music/current.wav"), std::string("Up/../home/Music/current.wav"),
                                    std::string("Deep/Top/home/Music/current.wav"), std::string("Deep/../../../home/Music/current.wav")}) {
    SCOPED_TRACE(stored);
    const std::string opened = VostOpenedPathInPackage(stored, fOpened, {fFolder.File("A/Song.ZOK")});
    const PlatformFolderPath place = VostResolvePathInPackage(stored, fOpened);
    EXPECT_TRUE(place.inside.empty());
    EXPECT_FALSE(place.targetInside);
    EXPECT_EQ(std::filesystem::canonical(std::filesystem::path(opened).parent_path()),
              std::filesystem::canonical(fFolder.File("home/Music")));
    for (const std::string& link : {opened, fOpened + "/" + stored})
      EXPECT_FALSE(VostRelinkInsidePackage(link, fOpened, {fFolder.File("A/Song.ZOK")}));
    EXPECT_EQ(std::filesystem::read_symlink(outside).string(), userTarget);
    EXPECT_FALSE(std::filesystem::exists(outside + ".relinking"));
  }
}
}  // namespace
