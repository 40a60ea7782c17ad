/*
 * Paths, URLs, file references, colon-separated HFS paths, Pascal strings and Finder information
 * are converted back and forth, and the results compared. Many of the helpers come in a path form
 * and a URL form, and the tests pin down where the two differ, as with long paths or files that
 * are no alias. Conversions that cannot be exact are expected to fail and not to give an
 * approximate result. The tests that touch the disk work inside the fixture's folder, while the
 * text and URL ones need no files.
 */
#include "PlatformUtilities/ZxCarbonUtilities.h"

#include "Platform/Files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

class ZxCarbonUtilitiesTest : public ::testing::Test {
 protected:
  TestFolder fFolder;
};

TEST_F(ZxCarbonUtilitiesTest, ReferencesOnlyForExistingItems) {
  FSRef ref;
  EXPECT_FALSE(ZxCarbonUtilitiesPaths::getFSRef(fFolder.File("missing"), &ref));
  EXPECT_FALSE(ZxCarbonUtilities::getFSRef(ZxURL::fileURLWithPath(fFolder.File("missing")), &ref));
  EXPECT_FALSE(ZxCarbonUtilities::getFSRef(*ZxURL::URLWithString("https://example.invalid/x"), &ref));
  WriteText(fFolder.File("here"), "x");
  ASSERT_TRUE(ZxCarbonUtilitiesPaths::getFSRef(fFolder.File("here"), &ref));
  EXPECT_EQ(ZxCarbonUtilitiesPaths::stringWithFSRef(&ref), fFolder.File("here"));
  FSSpec spec;
  ASSERT_TRUE(ZxCarbonUtilitiesPaths::getFSSpec(fFolder.File("here"), &spec));
  EXPECT_EQ(spec.name, "here");
  const std::optional<ZxURL> url = ZxCarbonUtilities::URLWithFSRef(&ref);
  ASSERT_TRUE(url);
  EXPECT_EQ(url->path(), fFolder.File("here"));
}

TEST_F(ZxCarbonUtilitiesTest, PathOfMoreThan1023BytesGivesNothing) {
  std::string deep = fFolder.Path();
  // Each round adds 201 bytes, a slash and a 200-byte name, because a single name may not exceed
  // 255 bytes on common file systems. The folder is created level by level, since create_directory
  // makes only the last one.
  while (deep.size() < 1100) {
    deep += "/" + std::string(200, 'd');
    fs::create_directory(deep);
  }
  FSRef ref;
  ASSERT_TRUE(ZxCarbonUtilitiesPaths::getFSRef(deep, &ref));
  // The string form gives up on the long path, while the URL form of the same reference still
  // works.
  EXPECT_FALSE(ZxCarbonUtilitiesPaths::stringWithFSRef(&ref).has_value());
  EXPECT_TRUE(ZxCarbonUtilities::URLWithFSRef(&ref).has_value());
}

TEST_F(ZxCarbonUtilitiesTest, HFSStylePathsRoundTrip) {
  fs::create_directory(fFolder.File("my:folder"));
  // The two styles swap separators, so a colon inside a POSIX name becomes a slash: "my:folder"
  // turns into "my/folder". The colon at the end marks a folder.
  const std::string hfs = ZxCarbonUtilitiesPaths::fileSystemPathHFSStyle(fFolder.File("my:folder"));
  EXPECT_EQ(hfs.substr(0, 5), "Root:");
  EXPECT_EQ(hfs.back(), ':');
  EXPECT_NE(hfs.find(":my/folder:"), std::string::npos);
  EXPECT_EQ(ZxCarbonUtilitiesPaths::pathFromFileSystemPathHFSStyle(hfs), fFolder.File("my:folder"));
  const ZxURL url = ZxCarbonUtilities::URLWithFileSystemPathHFSStyle(hfs);
  EXPECT_TRUE(url.hasDirectoryPath());
  EXPECT_EQ(url.path(), fFolder.File("my:folder"));

  struct Case {
    const char* hfs;
    std::optional<std::string> posix;
  };
  // "Root" is the volume that stands for "/", and a colon at the end is dropped. Another volume,
  // an empty part and ".." are refused; taken literally, the last row would have become "/../etc".
  const Case cases[] = {
      {"Root:", "/"},
      {"Root:a:b", "/a/b"},
      {"Root:a:b:", "/a/b"},
      {"Other:a", std::nullopt},
      {"Root:a::b", std::nullopt},
      {"Root:..:etc", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ZxCarbonUtilitiesPaths::pathFromFileSystemPathHFSStyle(c.hfs), c.posix) << c.hfs;
}

TEST_F(ZxCarbonUtilitiesTest, ResolvingAPlainFileDiffersBetweenPathAndURL) {
  WriteText(fFolder.File("plain"), "x");
  // The path form hands back its input when there is nothing to resolve, even for a missing file.
  // The URL form gives nothing, so a caller can tell a plain file from an alias.
  EXPECT_EQ(ZxCarbonUtilitiesPaths::resolveAliasFile(fFolder.File("plain")), fFolder.File("plain"));
  EXPECT_EQ(ZxCarbonUtilitiesPaths::resolveAliasFile(fFolder.File("missing")), fFolder.File("missing"));
  EXPECT_FALSE(ZxCarbonUtilities::resolveAliasFile(ZxURL::fileURLWithPath(fFolder.File("plain"))).has_value());
}

TEST_F(ZxCarbonUtilitiesTest, FinderInformationOfFilesOnly) {
  WriteText(fFolder.File("file"), "x");
  const ZxURL file = ZxURL::fileURLWithPath(fFolder.File("file"));
  const ZxURL folder = ZxURL::fileURLWithPath(fFolder.Path(), true);
  std::uint16_t flags = 1;
  EXPECT_FALSE(ZxCarbonUtilities::finderInfoFlags(folder, &flags, nullptr, nullptr));
  EXPECT_FALSE(ZxCarbonUtilitiesInfoFlags::hasCustomIcon(folder));
  EXPECT_FALSE(ZxCarbonUtilities::setFinderLocation(folder, {1, 1}));

  ASSERT_TRUE(ZxCarbonUtilities::setFinderInfoFlags(file, 0x0100, 0xFFFF, 0x54455854, 0x74747874));
  // The second call must keep the bit set by the first: 0x0100 and 0x8400 together give 0x8500.
  // Type and creator are simply replaced.
  ASSERT_TRUE(ZxCarbonUtilities::setFinderInfoFlags(file, 0x8400, 0x8400, 0x61647270, 0x4D414353));
  OSType type = 0;
  OSType creator = 0;
  ASSERT_TRUE(ZxCarbonUtilities::finderInfoFlags(file, &flags, &type, &creator));
  EXPECT_EQ(flags, 0x8500);
  EXPECT_EQ(type, 0x61647270u);
  EXPECT_EQ(creator, 0x4D414353u);
  EXPECT_TRUE(ZxCarbonUtilitiesInfoFlags::hasCustomIcon(file));

  ASSERT_TRUE(ZxCarbonUtilities::setFinderLocation(file, {10.9, -3.7}));
  const ZxPoint point = ZxCarbonUtilities::finderLocation(file);
  // Coordinates are cut toward zero, so -3.7 becomes -3, where rounding down would give -4.
  EXPECT_EQ(point.x, 10);
  EXPECT_EQ(point.y, -3);
  EXPECT_EQ(ZxCarbonUtilities::finderLocation(folder).x, 0);
}

TEST(ZxCarbonUtilitiesPascal, MacRomanPascalStrings) {
  std::uint8_t buffer[256];
  // A Pascal string starts with one length byte, so 255 characters is the limit and fills the
  // 256-byte buffer exactly.
  EXPECT_FALSE(ZxCarbonUtilitiesPaths::pascalString(std::string(300, 'x'), buffer, sizeof buffer));
  EXPECT_TRUE(ZxCarbonUtilitiesPaths::pascalString(std::string(255, 'x'), buffer, sizeof buffer));
  EXPECT_EQ(buffer[0], 255);
  std::uint8_t small[4];
  // Four characters need five bytes with the length byte, one more than the buffer has.
  EXPECT_FALSE(ZxCarbonUtilitiesPaths::pascalString("four", small, sizeof small));
  // Japanese characters have no Mac Roman form, and the next string ends in the middle of a UTF-8
  // sequence.
  EXPECT_FALSE(ZxCarbonUtilitiesPaths::pascalString("\xE6\x97\xA5\xE6\x9C\xAC", buffer, sizeof buffer));
  EXPECT_FALSE(ZxCarbonUtilitiesPaths::pascalString("bad \xC3", buffer, sizeof buffer));

  const std::string accented = "Caf\xC3\xA9 \xE2\x80\x94 \xC3\x85ngstr\xC3\xB6m \xE2\x84\xA2";
  ASSERT_TRUE(ZxCarbonUtilitiesPaths::pascalString(accented, buffer, sizeof buffer));
  // Lengths count Mac Roman bytes, one per character: 4 + 1 + 1 + 1 + 8 + 1 + 1 = 17, although the
  // UTF-8 text is longer.
  EXPECT_EQ(buffer[0], 17);
  EXPECT_EQ(buffer[4], 0x8E);  // é
  EXPECT_EQ(ZxCarbonUtilitiesPaths::stringWithPascalString(buffer), accented);
}

TEST(ZxCarbonUtilitiesText, TrimWhitespace) {
  EXPECT_EQ(ZxCarbonUtilitiesPaths::trimWhitespace("  \t name \n"), "name");
  EXPECT_EQ(ZxCarbonUtilitiesPaths::trimWhitespace(" \n "), "");
  // White space inside the text stays.
  EXPECT_EQ(ZxCarbonUtilitiesPaths::trimWhitespace("a b"), "a b");
}

TEST(ZxURLTest, FileURLsRoundTripThroughTheirText) {
  const ZxURL url = ZxURL::fileURLWithPath("/a b/%c/\xC3\xA9");
  EXPECT_EQ(url.absoluteString(), "file:///a%20b/%25c/%C3%A9");
  EXPECT_EQ(ZxURL::URLWithString(url.absoluteString()), url);
  // The trailing slash leaves the path but is remembered as hasDirectoryPath(). "localhost" counts
  // as this machine; another host name is refused.
  EXPECT_EQ(ZxURL::URLWithString("file://localhost/x/")->path(), "/x");
  EXPECT_TRUE(ZxURL::URLWithString("file://localhost/x/")->hasDirectoryPath());
  EXPECT_FALSE(ZxURL::URLWithString("file://server/x").has_value());
  // A decoded zero byte would end a C path early, and "%zz" is no hexadecimal pair.
  EXPECT_FALSE(ZxURL::URLWithString("file:///x%00y").has_value());
  EXPECT_FALSE(ZxURL::URLWithString("file:///x%zz").has_value());
  EXPECT_FALSE(ZxURL::URLWithString("no scheme").has_value());
  EXPECT_FALSE(ZxURL::URLWithString("http://h/p")->isFileURL());
  EXPECT_EQ(ZxURL::fileURLWithPath("/a/b/c").URLByDeletingLastPathComponent().path(), "/a/b");
  // Dot parts are folded away: ".." cancels "a" and "." vanishes.
  EXPECT_EQ(ZxURL::fileURLWithPath("/a/../b/./c").path(), "/b/c");
}
