/*
 * Pins the behaviour of a string class that is built from UTF-8 text, UTF-16 units or raw file
 * name bytes and read back as UTF-8. Most cases push text in through one of these ways, change it
 * by appending or assigning, and compare the bytes that come out. The rest cover two helpers that
 * fill fixed char buffers, one cutting text to size and one writing a GUID.
 */
#include "Zz/ZzString.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <atomic>
#include <random>
#include <set>
#include <thread>
#include <string>

namespace {

TEST(ZzString, EqualityIsExactAndCaseSensitive) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"Track 1", "Track 1", true},
      {"Track 1", "track 1", false},
      {"", "", true},
      {"abc", "abc ", false},
      {"caf\xC3\xA9", "caf\xC3\xA9", true},
      // Precomposed and decomposed e-acute differ: the comparison is exact.
      {"caf\xC3\xA9", "cafe\xCC\x81", false},
  };
  for (const Case& c : cases) {
    const ZzString a(c.a);
    const ZzString b(c.b);
    EXPECT_EQ(a == b, c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(a != b, !c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(a.isEqual(c.b), c.equal) << c.a << " / " << c.b;
  }
}

TEST(ZzString, LengthCountsUTF16UnitsAndUTF8RoundTrips) {
  struct Case {
    const char* utf8;
    long length;
  };
  // Length differs from the byte count: the third row has five bytes but three units, and the last
  // has two units for the symbol plus five for " clef".
  const Case cases[] = {
      {"", 0},
      {"hello", 5},
      {"\xC3\xA9t\xC3\xA9", 3},
      {"\xE2\x82\xAC", 1},
      // U+1D11E, a musical symbol outside the basic plane, takes a surrogate pair.
      {"\xF0\x9D\x84\x9E clef", 7},
  };
  for (const Case& c : cases) {
    const ZzString s(c.utf8);
    EXPECT_EQ(s.getLength(), c.length) << c.utf8;
    EXPECT_STREQ(s.getUTF8String(), c.utf8);
  }
}

TEST(ZzString, AppendingPastThirtyTwoCharactersKeepsEverything) {
  ZzString s;
  std::string expected;
  // The ninth append takes the text from 32 to 36 characters. Checking inside the loop shows which
  // step lost text.
  for (int i = 0; i < 20; ++i) {
    s += ZzString("abcd");
    expected += "abcd";
    ASSERT_STREQ(s.getUTF8String(), expected.c_str()) << i;
  }
  EXPECT_EQ(s.getLength(), 80);
}

TEST(ZzString, CachedUTF8FollowsChanges) {
  ZzString s("Audio");
  const char* first = s.getUTF8String();
  EXPECT_STREQ(first, "Audio");
  // This compares addresses, not text: a second read with no change between must return the same
  // buffer.
  EXPECT_EQ(s.getUTF8String(), first);
  s += ZzString(" Track");
  EXPECT_STREQ(s.getUTF8String(), "Audio Track");
  s = ZzString("Video");
  EXPECT_STREQ(s.getUTF8String(), "Video");
  ZzString& alias = s;
  // Source and target are one object here, so an assignment that emptied its target first would
  // lose "Video".
  s = alias;
  EXPECT_STREQ(s.getUTF8String(), "Video");
  s += s;
  EXPECT_STREQ(s.getUTF8String(), "VideoVideo");
}

TEST(ZzString, PlusJoinsWithoutChangingEitherSide) {
  const ZzString folder("/home/user/");
  const ZzString name("Take 1.aif");
  const ZzString path = folder + name;
  EXPECT_STREQ(path.getUTF8String(), "/home/user/Take 1.aif");
  EXPECT_STREQ(folder.getUTF8String(), "/home/user/");
  EXPECT_STREQ(name.getUTF8String(), "Take 1.aif");
}

TEST(ZzString, CopiesAreIndependent) {
  ZzString original("one");
  ZzString copy(original);
  copy += ZzString("two");
  EXPECT_STREQ(original.getUTF8String(), "one");
  EXPECT_STREQ(copy.getUTF8String(), "onetwo");
  ZzString moved(std::move(copy));
  EXPECT_STREQ(moved.getUTF8String(), "onetwo");
}

TEST(ZzString, FileNamesThatAreNotUTF8RoundTripByteForByte) {
  const char* names[] = {
      "/tmp/caf\xE9.aif",      // Latin-1 e-acute
      "/tmp/\xFF\xFE",         // bytes that never start a sequence
      "/tmp/\xC0\xAF",         // an overlong slash
      "/tmp/\xED\xA0\x80.wav", // an encoded surrogate
      "/tmp/\xE2\x82",         // a cut sequence at the end
  };
  for (const char* name : names) {
    // Replacing an undecodable byte would yield a name that no longer matches the file on disk.
    const ZzString s = ZzString::CreateFromFSRepresentation(name);
    EXPECT_STREQ(s.getUTF8String(), name);
    EXPECT_TRUE(s.isEqual(name));
  }
  EXPECT_STREQ(ZzString(static_cast<const char*>(nullptr)).getUTF8String(), "");
}

TEST(ZzString, RandomByteStringsRoundTrip) {
  std::mt19937 generator(1234);
  // Zero is left out because c_str() would end the text at it.
  std::uniform_int_distribution<int> byte(1, 255);
  std::uniform_int_distribution<int> length(0, 40);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(static_cast<size_t>(length(generator)), ' ');
    for (char& b : bytes)
      b = static_cast<char>(byte(generator));
    ASSERT_EQ(ZzString(bytes.c_str()).getStdString(), bytes) << round;
  }
}

TEST(ZzString, SurrogateHalvesJoinedByAppendingFormOneCharacter) {
  // The halves D834 and DD1E combine to U+1D11E. The length stays at four units, while the UTF-8
  // text takes 1 + 4 + 1 bytes.
  ZzString high(std::u16string{u'x', static_cast<char16_t>(0xD834)});
  const ZzString low(std::u16string{static_cast<char16_t>(0xDD1E), u'y'});
  high += low;
  EXPECT_EQ(high.getLength(), 4);
  EXPECT_STREQ(high.getUTF8String(), "x\xF0\x9D\x84\x9Ey");
}

// Readers of a shared document read its names at the same time.
TEST(ZzString, ConcurrentReadersOfOneString) {
  // Nothing asks for the UTF-8 text before the threads start, so the first request comes from
  // them, possibly from both at once.
  const ZzString name("Lead vocal \xE2\x80\x93 take 3");
  std::atomic<bool> allSame{true};
  auto reader = [&] {
    for (int i = 0; i < 1000; ++i) {
      if (std::strcmp(name.getUTF8String(), "Lead vocal \xE2\x80\x93 take 3") != 0)
        allSame = false;
    }
  };
  std::thread a(reader);
  std::thread b(reader);
  a.join();
  b.join();
  EXPECT_TRUE(allSame);
}

TEST(ZzString, LoneSurrogatesWriteTheReplacementCharacter) {
  const ZzString s(std::u16string{u'a', static_cast<char16_t>(0xD834), u'b'});
  // The literal is split because "b" is a hex digit and would otherwise join the escape before it.
  EXPECT_STREQ(s.getUTF8String(), "a\xEF\xBF\xBD" "b");
}

TEST(ZzString, CopyStr64CutsAtSixtyThreeAndTerminates) {
  char field[64];
  // Filling with a nonzero byte makes a missing terminator show.
  std::memset(field, 'x', sizeof field);
  const std::string longName(100, 'n');
  ZzCopyStr64(field, longName.c_str());
  EXPECT_EQ(std::strlen(field), 63u);
  ZzCopyStr64(field, "Reverb");
  EXPECT_STREQ(field, "Reverb");
  ZzCopyStr64(field, "");
  EXPECT_STREQ(field, "");
}

TEST(ZzString, GUIDTextsAreWellFormedAndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    char text[37];
    std::memset(text, 'x', sizeof text);
    ZzFill37StringWithGUID(text, sizeof text);
    ASSERT_EQ(std::strlen(text), 36u);
    for (int k = 0; k < 36; ++k) {
      // Dashes split the 36 characters into groups of 8, 4, 4, 4 and 12.
      if (k == 8 || k == 13 || k == 18 || k == 23)
        EXPECT_EQ(text[k], '-');
      else
        EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(text[k])) && !std::islower(text[k]))
            << text;
    }
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 50u);
}

} // namespace
