/*
 * Checks reading, editing and writing of classic Mac resource forks. A 387-byte fixture is parsed,
 * searched and serialized back, then damaged by truncation or by overwriting chosen bytes, which
 * parse must answer with an empty optional. The offsets below describe that one fixture, so
 * changing it means working them out again. Other tests build a ResourceFile in memory, where
 * entries are keyed by type and id and serialize can refuse.
 */
#include "Platform/Files/ResourceFile.h"
#include "Platform/Files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr std::uint32_t kAliasResource = 0x616C6973;
constexpr std::uint32_t kStr = 0x53545220;

// Fills the four bytes from last to first, taking the low byte of value each time: 4000 (0x0FA0)
// becomes 00 00 0F A0. The vector isn't grown, so at + 3 must already lie inside it.
void PutBigU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 3; i >= 0; --i, value >>= 8) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value);
}

void PutU16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value >> 8);
  bytes[at + 1] = static_cast<std::uint8_t>(value);
}

// Offsets inside the fixture: the map starts at 281, its type list at 281 + 28.
constexpr std::size_t kMap = 281;
constexpr std::size_t kTypeList = kMap + 28;
// Skips the two-byte type count and two eight-byte type entries, 2 + 2 * 8 = 18, so it holds only
// while the fixture has two types. The first reference is then at 327, and a reference takes 12
// bytes.
constexpr std::size_t kFirstReference = kTypeList + 18;

}  // namespace

TEST(ResourceFile, FixtureParsesAndWritesBackByteForByte) {
  const std::vector<std::uint8_t> fixture = FilesFixture("resource-fork.rsrc");
  ASSERT_EQ(fixture.size(), 387u);
  std::optional<ResourceFile> file = ResourceFile::parse(fixture);
  ASSERT_TRUE(file);

  ASSERT_EQ(file->entries().size(), 3u);
  const ResourceEntry* alias = file->find(kAliasResource, 0);
  ASSERT_NE(alias, nullptr);
  EXPECT_EQ(alias->name, "created by ZxAlias");
  EXPECT_EQ(alias->data, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
  const ResourceEntry* unnamed = file->find(kAliasResource, 128);
  ASSERT_NE(unnamed, nullptr);
  EXPECT_FALSE(unnamed->hasName);
  const ResourceEntry* text = file->findNamed(kStr, "Caf\x8e");
  ASSERT_NE(text, nullptr);
  // Ids are signed 16-bit values; this one is stored as 0xBFB9.
  EXPECT_EQ(text->id, -16455);
  EXPECT_EQ(text->attributes, 0x20);
  EXPECT_EQ(file->types(), (std::vector<std::uint32_t>{kAliasResource, kStr}));

  EXPECT_EQ(file->serialize(), fixture);
}

TEST(ResourceFile, EmptyForkHasTheClassicEmptyMap) {
  const std::optional<std::vector<std::uint8_t>> bytes = ResourceFile().serialize();
  ASSERT_TRUE(bytes);
  ASSERT_EQ(bytes->size(), 256u + 30u);
  // With no types, 0 - 1 wraps to 0xFFFF in the two-byte field.
  EXPECT_EQ((*bytes)[256 + 28], 0xFF);  // type count minus one
  EXPECT_EQ((*bytes)[256 + 29], 0xFF);
  std::optional<ResourceFile> back = ResourceFile::parse(*bytes);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->entries().empty());
  EXPECT_TRUE(ResourceFile::parse({}).has_value());
}

TEST(ResourceFile, AddReplacesAndRemoveReports) {
  ResourceFile file;
  file.add({kAliasResource, 0, "a", true, 0, {1}});
  file.add({kAliasResource, 0, "b", true, 0, {2, 3}});
  ASSERT_EQ(file.entries().size(), 1u);
  EXPECT_EQ(file.find(kAliasResource, 0)->data, (std::vector<std::uint8_t>{2, 3}));
  EXPECT_TRUE(file.remove(kAliasResource, 0));
  EXPECT_FALSE(file.remove(kAliasResource, 0));
}

TEST(ResourceFile, EveryTruncationIsRefusedWithoutACrash) {
  const std::vector<std::uint8_t> fixture = FilesFixture("resource-fork.rsrc");
  // Starts at 1 because a fork of no bytes at all parses as an empty one.
  for (std::size_t length = 1; length < fixture.size(); ++length) {
    const std::vector<std::uint8_t> cut(fixture.begin(), fixture.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_FALSE(ResourceFile::parse(cut).has_value()) << "length " << length;
  }
}

TEST(ResourceFile, CorruptOffsetsAndCountsAreRefused) {
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> corrupt;
  };
  // The last name is a length byte and four characters, so size() - 5 hits its length.
  // kFirstReference + 12 is the second reference's id; set to 0, it collides with the alias
  // resource that already has id 0.
  const Case cases[] = {
      {"data offset past the end", [](auto& b) { PutBigU32(b, 0, 0x10000); }},
      {"map offset past the end", [](auto& b) { PutBigU32(b, 4, 0xFFFFFF00); }},
      {"data length past the end", [](auto& b) { PutBigU32(b, 8, 0x7FFFFFFF); }},
      {"map length past the end", [](auto& b) { PutBigU32(b, 12, 4000); }},
      {"type list offset past the map", [](auto& b) { PutU16(b, kMap + 24, 0xFFF0); }},
      {"name list offset past the map", [](auto& b) { PutU16(b, kMap + 26, 0xFFF0); }},
      {"huge type count", [](auto& b) { PutU16(b, kTypeList, 0x7FFF); }},
      {"huge reference count", [](auto& b) { PutU16(b, kTypeList + 6, 0xFFFE); }},
      {"reference list past the map", [](auto& b) { PutU16(b, kTypeList + 8, 0x7FFF); }},
      {"name offset past the name list", [](auto& b) { PutU16(b, kFirstReference + 2, 0x0400); }},
      {"resource data offset past the data", [](auto& b) { b[kFirstReference + 6] = 0x7F; }},
      {"resource length past the data", [](auto& b) { PutBigU32(b, 256, 0x00FFFFFF); }},
      {"over-long Pascal name", [](auto& b) { b[b.size() - 5] = 0xFF; }},
      {"duplicate id", [](auto& b) { PutU16(b, kFirstReference + 12, 0); }},
  };
  const std::vector<std::uint8_t> fixture = FilesFixture("resource-fork.rsrc");
  for (const Case& c : cases) {
    // A fresh copy for each case, so that a refusal comes from this one change and not from an
    // earlier one.
    std::vector<std::uint8_t> bytes = fixture;
    c.corrupt(bytes);
    EXPECT_FALSE(ResourceFile::parse(bytes).has_value()) << c.what;
  }
}

TEST(ResourceFile, WriterRefusesMoreNamesThanTheMapCanAddress) {
  ResourceFile file;
  // A name takes a length byte and 250 characters, so the one for id 262 would start at 262 * 251
  // = 65762, beyond what a 16-bit name offset can hold.
  for (std::int16_t id = 0; id < 300; ++id) file.add({kStr, id, std::string(250, 'n'), true, 0, {}});
  EXPECT_FALSE(file.serialize().has_value());
}
