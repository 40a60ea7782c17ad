/*
 * Pins down the byte layout, the matching rule and the archived form of a plug-in class signature.
 * FromNames builds a signature, which the first group compares byte for byte or changes field by
 * field before asking IsCompatibleWithArchivedPluginSig. That call is made on the class present
 * now and takes the saved signature as its argument, so the two sides are not interchangeable. The
 * second group sends signatures through ArchiveOf and ReadArchive and checks the bytes in between.
 */
#include "Source/QUEX/VQUEXPluginClassSig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "QUEX/QUEXArchiveBytes.h"

namespace {

// Copies the whole object, so a comparison also covers the bytes after a name's terminator, which
// a string comparison would pass over.
std::vector<uint8_t> BytesOf(const VQUEXPluginClassSig& sig) {
  std::vector<uint8_t> bytes(sizeof(sig));
  std::memcpy(bytes.data(), &sig, sizeof(sig));
  return bytes;
}

TEST(VQUEXPluginClassSigTest, FromNamesLaysOutKindVersionNamesAndZeroReserve) {
  const VQUEXPluginClassSig sig = VQUEXPluginClassSig::FromNames("Maker", "Echo");
  EXPECT_EQ(sig.kind, 0);
  EXPECT_EQ(sig.version, 0x00010000u);
  // The 104 bytes are kind at 0, version at 4, two 32-byte names at 8 and 40, and 32 reserved
  // bytes at 72. Starting from zeros requires the unused tail of both names to be zero too.
  std::vector<uint8_t> expected(104, 0);
  const uint32_t version = 0x00010000;
  std::memcpy(&expected[4], &version, 4);
  std::memcpy(&expected[8], "Maker", 5);
  std::memcpy(&expected[40], "Echo", 4);
  EXPECT_EQ(BytesOf(sig), expected);
}

TEST(VQUEXPluginClassSigTest, LongNamesKeepTheirFirst31BytesAndATerminator) {
  const std::string longName(40, 'x');
  const VQUEXPluginClassSig sig = VQUEXPluginClassSig::FromNames(longName.c_str(), longName.c_str());
  EXPECT_EQ(std::string(sig.manufacturer), std::string(31, 'x'));
  EXPECT_EQ(std::string(sig.pluginName), std::string(31, 'x'));
  EXPECT_EQ(sig.pluginName[31], '\0');
}

TEST(VQUEXPluginClassSigTest, NamesSharingTheFirst31BytesCannotBeTold) {
  const std::string stem(31, 'n');
  // 'A' and 'B' stand at index 31, where the terminator goes, so both names are cut to the same 31
  // bytes.
  const VQUEXPluginClassSig a = VQUEXPluginClassSig::FromNames("M", (stem + "A").c_str());
  const VQUEXPluginClassSig b = VQUEXPluginClassSig::FromNames("M", (stem + "B-longer").c_str());
  EXPECT_EQ(BytesOf(a), BytesOf(b));
  EXPECT_TRUE(a.IsCompatibleWithArchivedPluginSig(b));
}

struct CompatibilityCase {
  const char* name;
  std::function<void(VQUEXPluginClassSig&)> changeArchived;
  bool compatible;
};

TEST(VQUEXPluginClassSigTest, CompatibilityFollowsKindVersionNamesAndReserve) {
  // The present version is 0x00010000, so 0x0000FFFF passes and 0x00010001 fails. Taken as a
  // signed number, 0x80000000 would be negative and pass as older; the unsigned comparison refuses
  // it.
  const std::vector<CompatibilityCase> cases = {
      {"identical", [](VQUEXPluginClassSig&) {}, true},
      {"archived by an older version", [](VQUEXPluginClassSig& s) { s.version = 0x0000FFFF; }, true},
      {"archived by a newer version", [](VQUEXPluginClassSig& s) { s.version = 0x00010001; }, false},
      {"version compared unsigned", [](VQUEXPluginClassSig& s) { s.version = 0x80000000u; }, false},
      {"other kind", [](VQUEXPluginClassSig& s) { s.kind = 1; }, false},
      {"other manufacturer", [](VQUEXPluginClassSig& s) { s.manufacturer[0] = 'm'; }, false},
      {"other plug-in name", [](VQUEXPluginClassSig& s) { s.pluginName[1] = 'C'; }, false},
      {"garbage after the terminator",
       [](VQUEXPluginClassSig& s) {
         s.manufacturer[20] = 'z';
         s.pluginName[30] = 'z';
       },
       true},
      {"reserved byte set", [](VQUEXPluginClassSig& s) { s.reserved[31] = 1; }, false},
      {"unterminated name", [](VQUEXPluginClassSig& s) { std::memset(s.pluginName, 'E', 32); }, false},
  };
  const VQUEXPluginClassSig present = VQUEXPluginClassSig::FromNames("Maker", "Echo");
  for (const CompatibilityCase& c : cases) {
    VQUEXPluginClassSig archived = present;
    c.changeArchived(archived);
    EXPECT_EQ(present.IsCompatibleWithArchivedPluginSig(archived), c.compatible) << c.name;
  }
}

TEST(VQUEXPluginClassSigTest, AnOlderClassRefusesWhatANewerOneSaved) {
  VQUEXPluginClassSig older = VQUEXPluginClassSig::FromNames("Maker", "Echo");
  older.version = 0x00009000;
  const VQUEXPluginClassSig newer = VQUEXPluginClassSig::FromNames("Maker", "Echo");
  EXPECT_TRUE(newer.IsCompatibleWithArchivedPluginSig(older));
  EXPECT_FALSE(older.IsCompatibleWithArchivedPluginSig(newer));
}

}  // namespace

namespace {

using quex_test::ArchiveBytes;
using quex_test::ArchiveOf;
using quex_test::ReadArchive;

TEST(VQUEXPluginClassSigArchiveTest, ArchivedFormIsThe124BytesOfFiveTaggedValues) {
  const VQUEXPluginClassSig sig = VQUEXPluginClassSig::FromNames("Maker", "Echo");
  char manufacturer[32] = "Maker";
  char name[32] = "Echo";
  const uint8_t reserved[32] = {};
  ArchiveBytes expected;
  // Each value takes a 4-byte tag besides its own bytes: 5 × 4 + 4 + 4 + 3 × 32 = 124.
  expected.SInt32(0).UInt32(0x00010000).Raw(manufacturer, 32).Raw(name, 32).Raw(reserved, 32);
  bool written = false;
  const std::vector<uint8_t> bytes = ArchiveOf(sig, &written);
  EXPECT_TRUE(written);
  ASSERT_EQ(bytes.size(), 124u);
  EXPECT_EQ(bytes, expected.Bytes());
}

TEST(VQUEXPluginClassSigArchiveTest, ReadingGivesBackEveryByteAsWritten) {
  VQUEXPluginClassSig sig = VQUEXPluginClassSig::FromNames("Maker", "Echo");
  // These are values FromNames does not give, so a reader that refilled or normalised a field
  // would show up.
  sig.version = 0x00020003;
  sig.kind = -5;
  sig.reserved[17] = 0xAB;
  sig.pluginName[20] = 'q';  // after the terminator: kept, though not compared
  VQUEXPluginClassSig read;
  ReadArchive(read, ArchiveOf(sig));
  EXPECT_EQ(std::memcmp(&read, &sig, sizeof(sig)), 0);
}

TEST(VQUEXPluginClassSigArchiveTest, UnterminatedArchivedNameStaysUnterminatedAndMatchesNoClass) {
  char longName[32];
  std::memset(longName, 'N', sizeof(longName));
  const char maker[32] = "Maker";
  const uint8_t reserved[32] = {};
  ArchiveBytes bytes;
  bytes.SInt32(0).UInt32(0x00010000).Raw(maker, 32).Raw(longName, 32).Raw(reserved, 32);
  VQUEXPluginClassSig read;
  ReadArchive(read, bytes.Bytes());
  EXPECT_EQ(read.pluginName[31], 'N');
  // FromNames keeps 31 N's and a terminator, so the two names differ only in their last byte, N
  // against zero, and that is enough to refuse.
  const VQUEXPluginClassSig present = VQUEXPluginClassSig::FromNames("Maker", std::string(40, 'N').c_str());
  EXPECT_FALSE(present.IsCompatibleWithArchivedPluginSig(read));
}

TEST(VQUEXPluginClassSigArchiveTest, TruncatedArchiveFailsAndLeavesTheSignatureAlone) {
  std::vector<uint8_t> bytes = ArchiveOf(VQUEXPluginClassSig::FromNames("Other", "Thing"));
  // The first four values end at byte 88, so the cut falls inside the reserved bytes. Both names
  // of the other signature can be read by then, and the target must still keep its own.
  bytes.resize(100);
  VQUEXPluginClassSig sig = VQUEXPluginClassSig::FromNames("Maker", "Echo");
  EXPECT_THROW(ReadArchive(sig, bytes), VostArchiveReadError);
  EXPECT_STREQ(sig.manufacturer, "Maker");
  EXPECT_STREQ(sig.pluginName, "Echo");
}

}  // namespace
