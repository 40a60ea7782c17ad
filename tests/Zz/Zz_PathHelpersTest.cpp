/*
 * Checks helpers that take paths apart and build new ones, then the lookup of the log and program
 * folders, and last the conversion of numbers to and from text in other bases. Many path helpers
 * work in a char buffer whose full size the caller passes, and report an index, a success flag or
 * kZzPathTruncated; others take and return ZzString. Tables of input and expected output drive
 * most tests. The log folder tests change environment variables of the whole process, so their
 * fixture saves and restores them.
 */
#include "Zz/Zz_PathHelpers.h"

#include "support/TestFolder.h"
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct SplitCase {
  const char* path;
  const char* name;
  // Index just after the last slash, or 0 without one. For "/dir/" it equals the length of the
  // path and the name is empty.
  int nameStart;
  const char* directory;
  const char* title;
  const char* extension;
  // Index of the last dot or slash, whichever comes later, or -1 if there is neither. In "/a.b/c"
  // the slash at 4 ends the search, so the dot in the folder name doesn't count as an extension.
  int extensionIndex;
};

const SplitCase kSplitCases[] = {
    {"/a/b.tar.gz", "b.tar.gz", 3, "/a/", "b.tar", "gz", 8},
    {"/a.b/c", "c", 5, "/a.b/", "c", "", 4},
    {"clip.aif", "clip.aif", 0, "", "clip", "aif", 4},
    {"plain", "plain", 0, "", "plain", "", -1},
    {"/dir/", "", 5, "/dir/", "", "", 4},
    {"/x/.hidden", ".hidden", 3, "/x/", "", "hidden", 3},
    {"name.", "name.", 0, "", "name", "", 4},
    {"", "", 0, "", "", "", -1},
};

TEST(ZzPathHelpers, SplitsPathsIntoTheirParts) {
  for (const SplitCase& c : kSplitCases) {
    SCOPED_TRACE(c.path);
    // The calls share one buffer, so an empty result must be written too, or the text of the
    // previous call would remain.
    char buffer[64];
    EXPECT_EQ(ZzGetFileNameFromPath(buffer, sizeof buffer, c.path), c.nameStart);
    EXPECT_STREQ(buffer, c.name);
    EXPECT_TRUE(ZzGetDirectory(buffer, sizeof buffer, c.path));
    EXPECT_STREQ(buffer, c.directory);
    EXPECT_EQ(ZzGetFileTitleFromPath(buffer, sizeof buffer, c.path), c.nameStart);
    EXPECT_STREQ(buffer, c.title);
    EXPECT_EQ(ZzGetFileExtensionFromPath(buffer, sizeof buffer, c.path), c.extensionIndex);
    EXPECT_STREQ(buffer, c.extension);
  }
}

TEST(ZzPathHelpers, UpperCaseExtensionTouchesOnlyLetters) {
  char buffer[10];
  EXPECT_EQ(ZzGetUpperCaseFileExtensionFromPath(buffer, sizeof buffer, "/m/take.aIf2"), 7);
  EXPECT_STREQ(buffer, "AIF2");
}

// Buffers of the size the importers pass: the size includes the terminator, and a result
// that does not fit is refused whole rather than cut to another name.
TEST(ZzPathHelpers, ResultThatDoesNotFitIsRefusedNotCut) {
  // Five bytes hold four characters and the terminator: "AIFF" fits and "AIFFC" doesn't.
  char buffer[5];
  std::memset(buffer, 'Z', sizeof buffer);
  EXPECT_EQ(ZzGetUpperCaseFileExtensionFromPath(buffer, 5, "a.aiff"), 1);
  EXPECT_STREQ(buffer, "AIFF");
  EXPECT_EQ(ZzGetUpperCaseFileExtensionFromPath(buffer, 5, "a.aiffc"), kZzPathTruncated);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(ZzGetFileNameFromPath(buffer, 5, "/d/abcde"), kZzPathTruncated);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(ZzGetFileTitleFromPath(buffer, 5, "/d/abcde.x"), kZzPathTruncated);
  EXPECT_FALSE(ZzGetDirectory(buffer, 5, "/abcd/e"));
  EXPECT_STREQ(buffer, "");
  // "/ab/c" would need six bytes with its terminator, while "/a/b" below needs exactly five.
  EXPECT_FALSE(ZzAppendFileNameToPath(buffer, 5, "/ab", "c"));
  EXPECT_TRUE(ZzAppendFileNameToPath(buffer, 5, "/a", "b"));
  EXPECT_STREQ(buffer, "/a/b");

  // Nine bytes take "take.mov" with its terminator but not "take.aiff". Helpers that edit a path
  // in place leave it as it was when the result doesn't fit, whereas the splitting helpers above
  // empty their output.
  char path[9] = "take";
  EXPECT_FALSE(ZzAppendExtension(path, sizeof path, "aiff"));
  EXPECT_STREQ(path, "take");
  EXPECT_TRUE(ZzAppendExtension(path, sizeof path, "mov"));
  EXPECT_STREQ(path, "take.mov");
  EXPECT_FALSE(ZzGenerateAlternativePath(path, sizeof path));
  EXPECT_STREQ(path, "take.mov");
  EXPECT_FALSE(ZzAddIndexToFileName(path, sizeof path, 1));
  EXPECT_STREQ(path, "take.mov");
}

struct EditCase {
  const char* path;
  const char* expected;
};

TEST(ZzPathHelpers, RemovesExtensionOnlyFromTheLastComponent) {
  // A dot at index 0 of the whole path is kept, as in ".profile", while in "/a/.profile" the text
  // is cut from the dot on.
  const EditCase cases[] = {
      {"/a.b/c", "/a.b/c"},     {"/a/c.txt", "/a/c"},   {"c.txt", "c"},
      {".profile", ".profile"}, {"/a/.profile", "/a/"}, {"a.b.c", "a.b"},
  };
  for (const EditCase& c : cases) {
    char path[64];
    std::strcpy(path, c.path);
    ZzRemoveFileExtensionFromPath(path, sizeof path);
    EXPECT_STREQ(path, c.expected) << c.path;
  }
}

TEST(ZzPathHelpers, AppendsFileNameWithOneSlash) {
  char path[64];
  ASSERT_TRUE(ZzAppendFileNameToPath(path, sizeof path, "/a", "b.mov"));
  EXPECT_STREQ(path, "/a/b.mov");
  ASSERT_TRUE(ZzAppendFileNameToPath(path, sizeof path, "/a/", "b.mov"));
  EXPECT_STREQ(path, "/a/b.mov");
  // The folder may be the output buffer itself.
  std::strcpy(path, "/state/");
  // Emptying the output before reading the folder would lose "/state/" here, as both are the same
  // memory.
  ASSERT_TRUE(ZzAppendFileNameToPath(path, sizeof path, path, "Strovane-AV.txt"));
  EXPECT_STREQ(path, "/state/Strovane-AV.txt");
}

struct ExtensionCase {
  const char* path;
  const char* ext;
  const char* expected;
};

TEST(ZzPathHelpers, AppendsExtensionUnlessPresent) {
  // The dot is written once, whether it comes from the path, the extension or neither. The
  // comparison respects case, so "a.MOV" still gets ".mov", and a different extension stays in
  // front of the new one.
  const ExtensionCase cases[] = {
      {"a.mov", "mov", "a.mov"}, {"a", ".mov", "a.mov"},        {"a", "mov", "a.mov"},
      {"a.", "mov", "a.mov"},    {"a.MOV", "mov", "a.MOV.mov"}, {"a.aif", "mov", "a.aif.mov"},
  };
  for (const ExtensionCase& c : cases) {
    char path[64];
    std::strcpy(path, c.path);
    ASSERT_TRUE(ZzAppendExtension(path, sizeof path, c.ext));
    EXPECT_STREQ(path, c.expected) << c.path << " + " << c.ext;
  }
}

TEST(ZzPathHelpers, GeneratesTheNextAlternativeName) {
  // Digits after an underscore at the end of the title are a counter that goes up by one; a title
  // without it gets "_2". An underscore with nothing after it counts as zero and becomes "_1".
  // Where the counter can't go up within an int, as with 2147483647, it is left as part of the
  // name and "_2" is added.
  const EditCase cases[] = {
      {"take.mov", "take_2.mov"},
      {"take_2.mov", "take_3.mov"},
      {"take_9.mov", "take_10.mov"},
      {"take9.mov", "take9_2.mov"},
      {"/p.ZOK/MovieFile", "/p.ZOK/MovieFile_2"},
      {"/p/v1.2.mov", "/p/v1.2_2.mov"},
      {"take_", "take_1"},
      {"_7", "_8"},
      {"7", "7_2"},
      {"/p/take_2147483647.mov", "/p/take_2147483647_2.mov"},
      {"/p/take_99999999999999999999999.mov", "/p/take_99999999999999999999999_2.mov"},
  };
  for (const EditCase& c : cases) {
    char path[128];
    std::strcpy(path, c.path);
    ASSERT_TRUE(ZzGenerateAlternativePath(path, sizeof path)) << c.path;
    EXPECT_STREQ(path, c.expected) << c.path;
  }
}

TEST(ZzPathHelpers, AddsIndexBeforeTheExtension) {
  char path[64] = "/m/clip.aif";
  ASSERT_TRUE(ZzAddIndexToFileName(path, sizeof path, 3));
  EXPECT_STREQ(path, "/m/clip_3.aif");
  std::strcpy(path, "clip.aif");
  ASSERT_TRUE(ZzAddIndexToFileNameUsingSeparator(path, sizeof path, 12, ' '));
  EXPECT_STREQ(path, "clip 12.aif");
}

TEST(ZzPathHelpers, ReplacesBadFileNameCharacters) {
  // This must be an array, since the helper writes into it. Each bad character is replaced by one
  // other, so the length stays 5.
  char name[] = "a*b/c";
  EXPECT_EQ(ZzRemoveBadFileNameCharacters(name), 5);
  EXPECT_STREQ(name, "axb-c");
}

TEST(ZzPathHelpers, FindsTheLastCharacter) {
  EXPECT_EQ(ZzFindCharacterIndexFromEnd("/a/b/c", '/'), 4);
  EXPECT_EQ(ZzFindCharacterIndexFromEnd("abc", '/'), -1);
}

TEST(ZzPathHelpers, StringPathComponents) {
  // A slash at the end is ignored here, so "/tmp/lock/" gives "lock". The buffer form of
  // ZzGetFileNameFromPath gives an empty name for such a path.
  const EditCase lastComponents[] = {
      {"/tmp/scratch.tiff", "scratch.tiff"},
      {"/tmp/lock/", "lock"},
      {"/", "/"},
      {"scratch", "scratch"},
      {"", ""},
  };
  for (const EditCase& c : lastComponents) {
    EXPECT_STREQ(ZzLastPathComponent(ZzString(c.path)).getUTF8String(), c.expected) << c.path;
    EXPECT_STREQ(ZzGetFileNameFromPath(ZzString(c.path)).getUTF8String(), c.expected) << c.path;
  }
  // The slashes before the removed component go with it, so "a//b" gives "a". The root is its own
  // parent, and a name without a slash has an empty one.
  const EditCase parents[] = {
      {"/tmp/scratch.tiff", "/tmp"}, {"/tmp/lock/", "/tmp"}, {"/tmp/", "/"}, {"/tmp", "/"}, {"/", "/"},
      {"scratch.tiff", ""},          {"a//b", "a"},
  };
  for (const EditCase& c : parents)
    EXPECT_STREQ(ZzDeleteLastPathComponent(ZzString(c.path)).getUTF8String(), c.expected) << c.path;
}

class ZzLogFolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Saving comes before the assertion because TearDown runs even when SetUp fails. With nothing
    // saved, it would unset variables that had a value.
    Save("HOME", &fHome);
    Save("XDG_STATE_HOME", &fState);
    ASSERT_FALSE(fRoot.Path().empty());
  }
  void TearDown() override {
    Restore("HOME", fHome);
    Restore("XDG_STATE_HOME", fState);
  }

  // An empty slot means the variable was not set, which differs from one set to empty text. The
  // value is copied, as a later setenv may invalidate the pointer from getenv.
  static void Save(const char* name, std::vector<std::string>* slot) {
    if (const char* value = std::getenv(name))
      slot->push_back(value);
  }
  static void Restore(const char* name, const std::vector<std::string>& slot) {
    if (slot.empty())
      unsetenv(name);
    else
      setenv(name, slot.front().c_str(), 1);
  }

  TestFolder fRoot{"zzlogfolder"};
  std::vector<std::string> fHome;
  std::vector<std::string> fState;
};

TEST_F(ZzLogFolderTest, LogFolderFollowsStateHomeAndIsCreated) {
  // The value ends in a slash, and the expected folder shows that no second one is added.
  setenv("XDG_STATE_HOME", (fRoot.Path() + "/state/").c_str(), 1);
  const std::string folder = ZzGetLogFileFolder().getStdString();
  EXPECT_EQ(folder, fRoot.Path() + "/state/Strovane-AV/");
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // The mask drops the file type bits. The remaining mode gives access to the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(ZzLogFolderTest, LogFolderDefaultsUnderHomeWhenStateHomeIsUnsetOrRelative) {
  // HOME points into the private folder, so the default location doesn't touch the real home
  // directory.
  setenv("HOME", (fRoot.Path() + "/home").c_str(), 1);
  // The cast gives both entries one type, which the braced list needs. A relative value must act
  // like an unset one.
  for (const char* state : {static_cast<const char*>(nullptr), "relative/state"}) {
    if (state == nullptr)
      unsetenv("XDG_STATE_HOME");
    else
      setenv("XDG_STATE_HOME", state, 1);
    EXPECT_EQ(ZzGetLogFileFolder().getStdString(), fRoot.Path() + "/home/.local/state/Strovane-AV/");
  }
}

TEST(ZzPathHelpers, MainBundlePathIsTheProgramsFolder) {
  const std::string folder = ZzGetMainBundlePath().getStdString();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.front(), '/');
  // Unlike the log folder, this path comes without a slash at its end.
  EXPECT_NE(folder.back(), '/');
}

TEST(ZzBaseConversion, DigitsReadAndWriteWithTheWForO) {
  struct DigitCase {
    char digit;
    long value;
  };
  // The letter O would stand for 24, so W takes its place: both letters read as 24 and 24 is
  // written as W. The highest digit in base 32 is V for 31, so W isn't needed for a value of its
  // own.
  const DigitCase reads[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'A', 10}, {'o', 24}, {'O', 24},
                             {'w', 24}, {'W', 24}, {'z', 35}, {'-', -1}, {' ', -1}};
  for (const DigitCase& c : reads)
    EXPECT_EQ(ZzBaseConversionDigitToValue(c.digit), c.value) << c.digit;
  // Values outside 0 to 35 are written as '0'.
  const DigitCase writes[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'W', 24}, {'Z', 35}, {'0', 36}, {'0', -1}};
  for (const DigitCase& c : writes)
    EXPECT_EQ(ZzBaseConversionValueToDigit(c.value), c.digit) << c.value;
}

TEST(ZzBaseConversion, NumberTextRoundTripsInEveryBaseUpTo32) {
  // 24 gives the digit W, 31 is the last single digit in base 32 and 32 the first number with two.
  // The last value is the largest a long long holds.
  const long long values[] = {0, 1, 24, 31, 32, 1023, 123456789, 9223372036854775807LL};
  for (long base = 2; base <= kZzMaxNumberBase; ++base) {
    for (long long value : values) {
      const ZzString text = ZzConvertDecimalNumberToNumberString(value, base);
      long long back = -1;
      ASSERT_TRUE(ZzConvertNumberStringToDecimalNumber(&back, text, base)) << text.getUTF8String();
      EXPECT_EQ(back, value) << "base " << base << " text " << text.getUTF8String();
    }
  }
}

TEST(ZzBaseConversion, RefusesBadTextBadBasesAndOverflow) {
  struct ReadCase {
    const char* text;
    long base;
    bool ok;
    long long value;
  };
  const ReadCase cases[] = {
      {"ff", 16, true, 255},
      {"FF", 16, true, 255},
      {"w", 32, true, 24},
      {"10", 2, true, 2},
      {"2", 2, false, 0},
      {"1g", 16, false, 0},
      {"-1", 10, false, 0},
      {"", 10, true, 0},
      {"10", 33, false, 0},
      {"10", 36, false, 0},
      {"10", 1, false, 0},
      {"9223372036854775807", 10, true, 9223372036854775807LL},
      {"9223372036854775808", 10, false, 0},
      {"99999999999999999999", 10, false, 0},
      {"0000000000000000000000000000042", 10, true, 42},
      {"1000000000000000000000000000000000000000000000000000000000000000", 2, false, 0},
  };
  for (const ReadCase& c : cases) {
    // The start value shows that refused text still sets the result to 0. Empty text is accepted
    // as 0, and leading zeros don't count as overflow.
    long long value = 77;
    EXPECT_EQ(ZzConvertNumberStringToDecimalNumber(&value, ZzString(c.text), c.base), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  // Writing reports a negative number or a base above the maximum by returning empty text.
  EXPECT_STREQ(ZzConvertDecimalNumberToNumberString(-5, 10).getUTF8String(), "");
  EXPECT_STREQ(ZzConvertDecimalNumberToNumberString(5, 33).getUTF8String(), "");
  EXPECT_STREQ(ZzConvertDecimalNumberToNumberString(255, 16).getUTF8String(), "FF");
}

}  // namespace
