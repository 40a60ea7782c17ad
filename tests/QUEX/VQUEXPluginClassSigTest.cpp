#include "Source/QUEX/VQUEXPluginClassSig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> BytesOf(const VQUEXPluginClassSig& sig) {
  std::vector<uint8_t> bytes(sizeof(sig));
  std::memcpy(bytes.data(), &sig, sizeof(sig));
  return bytes;
}

TEST(VQUEXPluginClassSigTest, FromNamesLaysOutKindVersionNamesAndZeroReserve) {
  const VQUEXPluginClassSig sig = VQUEXPluginClassSig::FromNames("Maker", "Echo");
  EXPECT_EQ(sig.kind, 0);
  EXPECT_EQ(sig.version, 0x00010000u);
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
