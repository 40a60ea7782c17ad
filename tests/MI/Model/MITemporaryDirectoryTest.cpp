// The private scratch folder and the unique names it is made with.

#include "Source/MI/Model/MITemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>

#include "support/TestFolder.h"

namespace fs = std::filesystem;

namespace {

// Accepts the 8-4-4-4-12 form only: 36 characters with dashes at indexes 8, 13, 18 and 23 and 0-9
// or A-F elsewhere, so a lower-case UUID fails.
bool IsUpperCaseUUID(const std::string& s) {
  if (s.size() != 36)
    return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    // One comparison catches both a missing dash at these four places and a stray dash at another.
    if (dash != (s[i] == '-'))
      return false;
    // isdigit is undefined for negative values, which a plain char can hold, hence the cast.
    if (!dash && !(std::isdigit(static_cast<unsigned char>(s[i])) || (s[i] >= 'A' && s[i] <= 'F')))
      return false;
  }
  return true;
}

TEST(MITemporaryDirectoryTest, UniqueStringsAreDistinctUpperCaseUUIDs) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string s = MIUniqueString();
    ASSERT_TRUE(IsUpperCaseUUID(s)) << s;
    // insert gives false in second when the string is already in the set, so a repeat ends the
    // test here.
    ASSERT_TRUE(seen.insert(s).second) << s;
  }
}

TEST(MITemporaryDirectoryTest, FoldersArePrivateDistinctAndGoWithTheirObject) {
  TestFolder parent("mi-temp");
  auto a = MITemporaryDirectory::temporaryDirectory(parent.Path());
  auto b = MITemporaryDirectory::temporaryDirectory(parent.Path() + "/");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a->path(), b->path());
  EXPECT_EQ(fs::path(a->path()).parent_path(), fs::path(parent.Path()));
  EXPECT_TRUE(IsUpperCaseUUID(fs::path(a->path()).filename().string()));
  struct stat info {};
  ASSERT_EQ(stat(a->path().c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also carries, leaving access for the owner
  // alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::is_empty(a->path()));

  // Copied first, because the object that path() is read from is gone after the reset.
  const std::string path = a->path();
  // A nested folder with a file in it makes the removal recursive: a plain rmdir fails on a folder
  // with content.
  fs::create_directory(path + "/inner");
  std::ofstream(path + "/inner/file") << "data";
  a.reset();
  EXPECT_FALSE(fs::exists(path));
}

TEST(MITemporaryDirectoryTest, AMovedFolderIsLeftAloneAndAnExistingDestinationRefused) {
  TestFolder parent("mi-temp");
  auto folder = MITemporaryDirectory::temporaryDirectory(parent.Path());
  ASSERT_NE(folder, nullptr);
  std::ofstream(folder->path() + "/file") << "data";

  // An existing destination, even an empty folder, is not replaced.
  fs::create_directory(parent.File("taken"));
  EXPECT_FALSE(folder->moveContentToPath(parent.File("taken")));
  EXPECT_TRUE(fs::exists(folder->path() + "/file"));

  EXPECT_TRUE(folder->moveContentToPath(parent.File("kept")));
  EXPECT_FALSE(fs::exists(folder->path()));
  // Destroying the object after a successful move must not delete the content at its new place.
  folder.reset();
  EXPECT_TRUE(fs::exists(parent.File("kept") + "/file"));
}

TEST(MITemporaryDirectoryTest, AParentThatIsNotAFolderGivesNoObject) {
  TestFolder parent("mi-temp");
  std::ofstream(parent.File("plain")) << "x";
  EXPECT_EQ(MITemporaryDirectory::temporaryDirectory(parent.File("plain")), nullptr);
  EXPECT_EQ(MITemporaryDirectory::temporaryDirectory(parent.File("missing")), nullptr);
}

}  // namespace
